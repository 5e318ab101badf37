/*
 * Decodes a stored skin into named entries of text settings and PNG pictures.
 * TbsSkinData::LoadCompressed uncompresses the block, splits it into files, parses skin.ini into
 * TbsSkinEntry objects and gives each picture setting its bytes with the size read from the PNG
 * header. TbsSkinEntry::Picture decodes a picture only when first asked for, then keeps the
 * result.
 */
#include "skindata.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QStringList>

#include "platform/forms/ansi.h"
#include "platform/system/sysutils.h"

namespace {

// Settings whose key ends so name a picture file of the skin.
bool IsPictureKey(const QString& key) { return key.endsWith(QLatin1String("Picture")); }

// Exception takes narrow text: a message with no ANSI form is replaced by a generic one.
[[noreturn]] void Fail(const QString& message) {
  throw Exception(ToAnsi(message).value_or("Invalid skin"));
}

}  // namespace

QString TbsSkinEntry::Value(const QString& key, const QString& fallback) const {
  return values_.value(key, fallback);
}

int TbsSkinEntry::Int(const QString& key, int fallback) const {
  bool ok = false;
  const int value = values_.value(key).toInt(&ok);
  return ok ? value : fallback;
}

QColor TbsSkinEntry::Color(const QString& key, const QColor& fallback) const {
  // Needs exactly three comma-separated parts, each 0 to 255: "12, 34, 56" gives that colour,
  // while "12,34" or "256,0,0" gives the fallback.
  const QStringList parts = values_.value(key).split(QLatin1Char(','));
  if (parts.size() != 3) return fallback;
  int rgb[3];
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    rgb[i] = parts[i].trimmed().toInt(&ok);
    if (!ok || rgb[i] < 0 || rgb[i] > 255) return fallback;
  }
  return QColor(rgb[0], rgb[1], rgb[2]);
}

TFontSpec TbsSkinEntry::Font(const TFontSpec& fallback) const {
  TFontSpec font = fallback;
  font.family = Value(QStringLiteral("FontName"), fallback.family);
  font.height = Int(QStringLiteral("FontHeight"), fallback.height);
  // FontBold is numeric: any nonzero value means bold.
  font.bold = Int(QStringLiteral("FontBold"), fallback.bold ? 1 : 0) != 0;
  font.color = Color(QStringLiteral("FontColor"), fallback.color);
  return font;
}

QPixmap TbsSkinEntry::Picture(const QString& key) const {
  auto it = pictures_.find(key);
  if (it == pictures_.end()) return {};
  // The decoded slot is filled even when reading fails, so bad bytes stay a null picture and are
  // not read again; the stored bytes are dropped after the read.
  if (!it->decoded) {
    QBuffer buffer(&it->png);
    QImageReader reader(&buffer, "PNG");
    // Stored pictures are PNG: no other decoder is asked, nor loaded to be asked.
    reader.setAutoDetectImageFormat(false);
    it->decoded = QPixmap::fromImage(reader.read());
    it->png.clear();
  }
  return *it->decoded;
}

QSize TbsSkinEntry::PictureSize(const QString& key) const {
  auto it = pictures_.constFind(key);
  return it == pictures_.constEnd() ? QSize() : it->size;
}

void TbsSkinEntry::SetPicture(const QString& key, const QByteArray& png, const QSize& size) {
  pictures_.insert(key, {png, size, std::nullopt});
}

TbsCompressedStoredSkin::TbsCompressedStoredSkin(QObject* owner) : QObject(owner) {}

QByteArray TbsCompressedStoredSkin::CompressedData() const {
  if (resource_.isEmpty()) return {};
  QFile file(resource_);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

TbsSkinData::TbsSkinData(QObject* owner) : QObject(owner) {}
TbsSkinData::~TbsSkinData() = default;

void TbsSkinData::SetCompressedStoredSkin(TbsCompressedStoredSkin* stored) {
  stored_ = stored;
  LoadCompressed(stored ? stored->CompressedData() : QByteArray());
}

void TbsSkinData::LoadCompressed(const QByteArray& block) {
  // Clearing first means a later throw leaves only the entries parsed so far, an empty skin name
  // and no SkinChanged signal.
  entries_.clear();
  skinName_.clear();
  // An empty block gives an empty skin, and controls still get the signal to fall back to their
  // own settings.
  if (block.isEmpty()) {
    Q_EMIT SkinChanged();
    return;
  }
  // The block: a zlib-compressed archive of files, each a name line, a size line and the bytes.
  const QByteArray archive = qUncompress(block);
  if (archive.isEmpty()) Fail(QStringLiteral("The stored skin is damaged"));
  QHash<QString, QByteArray> files;
  // Example: "a.png\n3\nabc" gives name "a.png", size 3 and bytes "abc", and at then moves past
  // them to the next file.
  for (qsizetype at = 0; at < archive.size();) {
    const qsizetype nameEnd = archive.indexOf('\n', at);
    const qsizetype sizeEnd = nameEnd < 0 ? -1 : archive.indexOf('\n', nameEnd + 1);
    if (sizeEnd < 0) Fail(QStringLiteral("The stored skin is damaged"));
    const QString name = QString::fromUtf8(archive.mid(at, nameEnd - at));
    bool ok = false;
    const qsizetype size = archive.mid(nameEnd + 1, sizeEnd - nameEnd - 1).toLongLong(&ok);
    // Rejects a size running past the archive's end; a later file of the same name replaces the
    // earlier one.
    if (!ok || size < 0 || sizeEnd + 1 + size > archive.size())
      Fail(QStringLiteral("The stored skin is damaged"));
    files.insert(name, archive.mid(sizeEnd + 1, size));
    at = sizeEnd + 1 + size;
  }
  if (!files.contains(QStringLiteral("skin.ini")))
    Fail(QStringLiteral("The stored skin has no skin.ini"));

  TbsSkinEntry* entry = nullptr;
  const QStringList lines = QString::fromUtf8(files.value(QStringLiteral("skin.ini"))).split(u'\n');
  for (QString line : lines) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u';')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      const QString name = line.mid(1, line.size() - 2);
      // A repeated section name merges into the existing entry, where a repeated key overwrites
      // the earlier value.
      auto& slot = entries_[name];
      if (!slot) slot = std::make_unique<TbsSkinEntry>(name);
      entry = slot.get();
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    // Lines with no '=', an empty key, or before any section are skipped.
    if (eq <= 0 || !entry) continue;
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    entry->SetValue(key, value);
    if (IsPictureKey(key) && !value.isEmpty()) {
      // Only the header is read here; the picture is decoded when it is first drawn.
      QByteArray png = files.value(value);
      QBuffer buffer(&png);
      QImageReader header(&buffer, "PNG");
      header.setAutoDetectImageFormat(false);
      const QSize size = header.size();
      // A missing file gives empty bytes whose header has no valid size, so both cases fail here.
      if (!files.contains(value) || !size.isValid())
        Fail(QStringLiteral("The stored skin lacks the picture %1").arg(value));
      entry->SetPicture(key, png, size);
    }
  }
  // The skin's name comes from the Name setting of a [Skin] section and stays empty without one.
  if (const TbsSkinEntry* header = Entry(QStringLiteral("Skin"))) {
    skinName_ = header->Value(QStringLiteral("Name"));
  }
  Q_EMIT SkinChanged();
}

const TbsSkinEntry* TbsSkinData::Entry(const QString& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : it->second.get();
}
