#pragma once

#include <QMargins>
#include <QPainter>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRegion>

// Draws a skin picture over a rectangle cut in nine: the corners as they are, the edges
// stretched along, the middle stretched both ways.
void DrawNinePatch(QPainter& painter, const QRect& target, const QPixmap& picture,
                   const QMargins& corners);

// The outline of a nine-cut picture drawn over a rectangle of `size` at (0, 0): the whole
// rectangle except the pixels of its corners that the picture leaves mostly see-through.
QRegion NinePatchOutline(const QSize& size, const QImage& picture, const QMargins& corners);
