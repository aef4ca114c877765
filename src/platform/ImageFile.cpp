// Qt's image readers cover every format but HEIC/HEIF, which the codec module decodes.
#include "platform/ImageFile.h"

#include "platform/codecs/CodecModule.h"

#include <QFile>
#include <QImageReader>

namespace ImageFile {
namespace {

// HEIF files start with an ISO media "ftyp" box naming a HEIF brand.
bool looksLikeHeif(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = file.read(12);
    return head.size() == 12 && head.mid(4, 4) == "ftyp" &&
           QByteArrayList{"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"}
               .contains(head.mid(8, 4));
}

} // namespace

QStringList nameFilters() {
    return {QStringLiteral("*.png"),  QStringLiteral("*.jpg"),  QStringLiteral("*.jpeg"),
            QStringLiteral("*.tif"),  QStringLiteral("*.tiff"), QStringLiteral("*.gif"),
            QStringLiteral("*.webp"), QStringLiteral("*.heic"), QStringLiteral("*.heif")};
}

std::optional<QImage> load(const QString& path) {
    if (looksLikeHeif(path)) {
        const CodecModule::Entry* codecs = CodecModule::entry(nullptr);
        return codecs != nullptr ? codecs->loadHeif(path) : std::nullopt;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true); // photos carry their orientation in EXIF
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace ImageFile
