#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

// A font as the skin and the controls give it: the height is that of the character cell
// (ascent plus descent) in pixels, not the em size.
struct TFontSpec {
  QString family = QStringLiteral("Arial");
  int height = 14;
  bool bold = false;
  bool underline = false;
  QColor color = Qt::black;
};

// A font the program carries for its own texts: every skin font falls back to it before the
// system's fonts, so the captions show alike on every desktop, even one without a font for their
// script, and the start does not map a large system font for a few characters. The skin's
// default font becomes the application's, which controls show until the skin gives them theirs.
// Needs the application object; false if the font could not be read.
bool UseSkinFont(const QString& fileName);
// Asks the system's font configuration now what the skin's fonts will need of it. Needs no
// toolkit and may run on any thread: best while the toolkit starts.
void PrepareSkinFonts();
// The families of the fonts given so, in order.
QStringList SkinFontFamilies();

// The font of that family whose cell is as high as asked: the largest pixel size whose cell does
// not exceed the height.
QFont FontByCellHeight(const QString& family, int height, bool bold = false,
                       bool underline = false);
inline QFont MakeFont(const TFontSpec& font) {
  return FontByCellHeight(font.family, font.height, font.bold, font.underline);
}
