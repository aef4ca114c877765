// Qt's image readers cover every format but HEIC/HEIF, which libheif decodes.
#include "platform/ImageFile.h"

#include <QFile>
#include <QImageReader>
#include <libheif/heif.h>

namespace ImageFile {
namespace {

// HEIF files start with an ISO media "ftyp" box naming a HEIF brand.
bool looksLikeHeif(const QString& path) {
    // Reads the first 12 bytes, which are the box size, "ftyp" and the major brand, and checks
    // only that brand; a file that cannot be opened or is shorter is handed to Qt's reader.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = file.read(12);
    return head.size() == 12 && head.mid(4, 4) == "ftyp" &&
           QByteArrayList{"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"}
               .contains(head.mid(8, 4));
}

// Each libheif step runs only if the one before it succeeded; whatever was obtained is released,
// and the context is always freed, so a failure at any step gives nothing.
std::optional<QImage> loadHeif(const QString& path) {
    heif_context* context = heif_context_alloc();
    std::optional<QImage> result;
    heif_image_handle* handle = nullptr;
    heif_image* decoded = nullptr;
    if (heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                          nullptr)
                .code == heif_error_Ok) {
        int stride = 0;
        const uint8_t* pixels =
            heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        const int width = heif_image_get_width(decoded, heif_channel_interleaved);
        const int height = heif_image_get_height(decoded, heif_channel_interleaved);
        if (pixels != nullptr && width > 0 && height > 0) {
            // A deep copy: the decoded planes go away with the image.
            QImage image = QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
            if (!image.isNull()) {
                result = std::move(image);
            }
        }
    }
    if (decoded != nullptr) {
        heif_image_release(decoded);
    }
    if (handle != nullptr) {
        heif_image_handle_release(handle);
    }
    heif_context_free(context);
    return result;
}

} // namespace

// These patterns only filter by extension; load picks the decoder from the file's contents.
QStringList nameFilters() {
    return {QStringLiteral("*.png"),  QStringLiteral("*.jpg"),  QStringLiteral("*.jpeg"),
            QStringLiteral("*.tif"),  QStringLiteral("*.tiff"), QStringLiteral("*.gif"),
            QStringLiteral("*.webp"), QStringLiteral("*.heic"), QStringLiteral("*.heif")};
}

std::optional<QImage> load(const QString& path) {
    // Any file whose header names a HEIF brand goes to libheif whatever its extension, including
    // AVIF.
    if (looksLikeHeif(path)) {
        return loadHeif(path);
    }
    QImageReader reader(path);
    reader.setAutoTransform(true); // photos carry their orientation in EXIF
    QImage image = reader.read();
    // Qt gives a null image for unreadable files and unknown formats, which becomes nothing here.
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace ImageFile
