#include "skinfont.h"

#include <fontconfig/fontconfig.h>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <algorithm>

namespace {

QStringList& SkinFamilies() {
  static QStringList families;
  return families;
}

// The family the system's font configuration gives for a name, as the toolkit's own matching
// would; the name itself when nothing matches.
QString SystemFamilyFor(const QString& family) {
  static QMutex mutex;
  static QHash<QString, QString> known;
  const QMutexLocker lock(&mutex);
  if (auto it = known.constFind(family); it != known.constEnd()) return *it;
  QString found = family;
  if (FcPattern* pattern = FcPatternCreate()) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      FcChar8* name = nullptr;
      if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
        found = QString::fromUtf8(reinterpret_cast<const char*>(name));
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  known.insert(family, found);
  return found;
}

}  // namespace

void PrepareSkinFonts() { SystemFamilyFor(TFontSpec{}.family); }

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
  static QHash<QString, int> sizes;
  const QString key = family + QLatin1Char('/') + QString::number(height) +
                      (bold ? QStringLiteral("/b") : QString());
  QFont font(family);
  if (!SkinFamilies().isEmpty()) {
    // A list of families skips the system's substitutions (Arial for its metric twin), so the
    // list starts with the family the system chooses for the name; the skin's own fonts follow.
    QStringList families{SystemFamilyFor(family)};
    for (const QString& own : SkinFamilies())
      if (own != families.front()) families.append(own);
    font.setFamilies(families);
  }
  font.setBold(bold);
  font.setUnderline(underline);
  font.setStyleStrategy(QFont::PreferDefault);
  auto it = sizes.constFind(key);
  if (it == sizes.constEnd()) {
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
    it = sizes.insert(key, px);
  }
  font.setPixelSize(*it);
  return font;
}
