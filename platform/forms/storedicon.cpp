/*
 * Builds a QIcon whose engine keeps only pairs of pixel size and PNG path, sorted by size, and
 * decodes a file each time a pixmap is asked for. Best picks the file for a requested size, and
 * both actualSize and pixmap go through it. paint draws whatever pixmap returns into its
 * rectangle, so painting also decodes afresh.
 */
#include "storedicon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace {

class TStoredIconEngine : public QIconEngine {
 public:
  explicit TStoredIconEngine(QList<std::pair<int, QString>> files) : files_(std::move(files)) {
    // Pairs sort by size first, so Best's first match is the smallest size large enough; with
    // duplicate sizes the path that sorts lower wins.
    std::sort(files_.begin(), files_.end());
  }

  QIconEngine* clone() const override { return new TStoredIconEngine(files_); }
  QString key() const override { return QStringLiteral("brenvik-stored-png"); }
  bool isNull() override { return files_.isEmpty(); }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const auto& file : files_) sizes << QSize(file.first, file.first);
    return sizes;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const auto* file = Best(size);
    const int side = file ? file->first : 0;
    // With files 16, 32 and 48: asking 40x40 picks 48 and reports 40x40; asking 64x64 picks 48 and
    // reports 48x48; asking 20x40 picks 48 and reports 20x40. With no files the result is 0x0.
    return QSize(side, side).boundedTo(size);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    const auto* file = Best(size);
    if (!file) return {};
    QImageReader reader(file->second, "PNG");
    // PNG it is: no other decoder is loaded to look at it.
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Pictures are only scaled down: a 48 file asked for 64x64 stays 48x48, and a 48x48 file asked
    // for 20x40 becomes 20x20.
    if (image.width() > size.width() || image.height() > size.height())
      image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(std::move(image));
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }

 private:
  // The smallest picture that fills the size, else the largest there is.
  const std::pair<int, QString>* Best(const QSize& size) const {
    if (files_.isEmpty()) return nullptr;
    // The longer side decides, so a non-square request picks a file that covers both sides.
    const int want = std::max(size.width(), size.height());
    for (const auto& file : files_)
      if (file.first >= want) return &file;
    return &files_.back();
  }

  QList<std::pair<int, QString>> files_;
};

}  // namespace

QIcon StoredIcon(QList<std::pair<int, QString>> pngBySize) {
  return QIcon(new TStoredIconEngine(std::move(pngBySize)));
}
