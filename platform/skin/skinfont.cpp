#include "skinfont.h"

#include <QFontMetrics>
#include <QHash>
#include <algorithm>

QFont FontByCellHeight(const QString& family, int height, bool bold, bool underline) {
  // Fonts are asked for again at every skin change; the search is done once per family and size.
  static QHash<QString, int> sizes;
  const QString key = family + QLatin1Char('/') + QString::number(height) +
                      (bold ? QStringLiteral("/b") : QString());
  QFont font(family);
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
