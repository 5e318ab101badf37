/*
 * Paints a picture stretched over a rectangle cut three by three by corner margins, and computes
 * the covered region: the rectangle less mostly transparent corner pixels, cut the same way.
 */
#include "skinpaint.h"

void DrawNinePatch(QPainter& painter, const QRect& target, const QPixmap& picture,
                   const QMargins& corners) {
  if (picture.isNull() || target.isEmpty()) return;
  const int l = corners.left(), t = corners.top(), r = corners.right(), b = corners.bottom();
  const int pw = picture.width(), ph = picture.height();
  const int tw = target.width(), th = target.height();
  const int x = target.x(), y = target.y();
  // For target width 100, l 10, r 20 and picture width 40: target columns start at x, x+10, x+80
  // with widths 10, 70, 20, and the 10-pixel source middle stretches to 70.
  const int xs[3] = {x, x + l, x + tw - r};
  const int ws[3] = {l, tw - l - r, r};
  const int ys[3] = {y, y + t, y + th - b};
  const int hs[3] = {t, th - t - b, b};
  const int sxs[3] = {0, l, pw - r};
  const int sws[3] = {l, pw - l - r, r};
  const int sys[3] = {0, t, ph - b};
  const int shs[3] = {t, ph - t - b, b};
  // A cell with a zero or negative side is skipped, as the middle of a target narrower than l plus
  // r is.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      if (ws[col] > 0 && hs[row] > 0 && sws[col] > 0 && shs[row] > 0)
        painter.drawPixmap(QRect(xs[col], ys[row], ws[col], hs[row]), picture,
                           QRect(sxs[col], sys[row], sws[col], shs[row]));
}

QRegion NinePatchOutline(const QSize& size, const QImage& picture, const QMargins& corners) {
  QRegion outline(QRect(QPoint(0, 0), size));
  if (picture.isNull() || !picture.hasAlphaChannel()) return outline;
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  const int l = corners.left(), t = corners.top(), r = corners.right(), b = corners.bottom();
  const int pw = image.width(), ph = image.height();
  // The corners are drawn as they are; the edges, stretched along, keep the rectangle's sides.
  struct Piece {
    QRect source;
    QPoint target;
  };
  const Piece pieces[] = {
      {QRect(0, 0, l, t), QPoint(0, 0)},
      {QRect(pw - r, 0, r, t), QPoint(size.width() - r, 0)},
      {QRect(0, ph - b, l, b), QPoint(0, size.height() - b)},
      {QRect(pw - r, ph - b, r, b), QPoint(size.width() - r, size.height() - b)},
  };
  // A pixel less than half covered lies outside.
  auto outside = [](QRgb pixel) { return qAlpha(pixel) < 128; };
  for (const Piece& piece : pieces) {
    // Clipping keeps margins larger than the picture inside its scan lines.
    const QRect source = piece.source.intersected(image.rect());
    for (int y = source.top(); y <= source.bottom(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = source.left(); x <= source.right();) {
        if (!outside(line[x])) {
          ++x;
          continue;
        }
        int end = x;
        while (end <= source.right() && outside(line[end])) ++end;
        // Each outside run goes as one row-high rectangle moved from source to target: picture
        // width 40, r 8 and size width 100 put source x 35 at 92 + 35 - 32 = 95.
        outline -= QRect(piece.target + QPoint(x, y) - piece.source.topLeft(), QSize(end - x, 1));
        x = end;
      }
    }
  }
  return outline;
}
