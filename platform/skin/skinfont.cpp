#include "skinfont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QStringList>
#include <algorithm>

namespace {

QStringList& SkinFamilies() {
  static QStringList families;
  return families;
}

}  // namespace

bool UseSkinFont(const QString& fileName) {
  const int id = QFontDatabase::addApplicationFont(fileName);
  if (id < 0) return false;
  for (const QString& family : QFontDatabase::applicationFontFamilies(id))
    if (!SkinFamilies().contains(family)) SkinFamilies().append(family);
  // Otherwise every new edit lays out its empty text in the desktop's font first, which costs
  // that font's engine for nothing.
  QApplication::setFont(MakeFont(TFontSpec{}));
  return true;
}

QStringList SkinFontFamilies() { return SkinFamilies(); }

QFont FontByCellHeight(const QString& family, int height, bool bold, bool underline) {
  // Fonts are asked for again at every skin change; the search is done once per family and size.
  struct Found {
    int pixelSize = 0;
    QString resolved;  // the family the system gave for the name asked
  };
  static QHash<QString, Found> found;
  const QString key = family + QLatin1Char('/') + QString::number(height) +
                      (bold ? QStringLiteral("/b") : QString());
  QFont font(family);
  font.setBold(bold);
  font.setUnderline(underline);
  font.setStyleStrategy(QFont::PreferDefault);
  auto it = found.constFind(key);
  if (it == found.constEnd()) {
    // Every size measured loads a font engine, the dearest step of a start. Cells grow about in
    // proportion to the pixel size, so one measurement lands within a step of the answer, and
    // the steps around it are checked.
    const int most = std::max(1, height * 2);
    auto cell = [&](int px) {
      font.setPixelSize(px);
      return QFontMetrics(font).height();
    };
    int px = std::clamp(height * 7 / 8, 1, most);
    const int guess = cell(px);
    if (guess > 0) px = std::clamp(px * height / guess, 1, most);
    while (px > 1 && cell(px) > height) --px;
    while (px < most && cell(px + 1) <= height) ++px;
    font.setPixelSize(px);
    // The engine of that size is loaded by now; naming its family costs nothing more.
    it = found.insert(key, {px, SkinFamilies().isEmpty() ? QString() : QFontInfo(font).family()});
  }
  font.setPixelSize(it->pixelSize);
  if (!SkinFamilies().isEmpty() && !it->resolved.isEmpty()) {
    // A list of families skips the system's substitutions (Arial for its metric twin), so the
    // list starts with the family the system chose; the skin's own fonts follow it.
    QStringList families{it->resolved};
    for (const QString& own : SkinFamilies())
      if (own != it->resolved) families.append(own);
    font.setFamilies(families);
  }
  return font;
}
