#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

// PNG encoding of captures: 8-bit RGB when every pixel is opaque, RGBA otherwise; no extra
// chunks. Decoding stays with Qt.
namespace PngEncoder {

// The PNG bytes of `image`, or nothing for a null image or one too large to encode.
// Runs on the calling thread and may borrow a pool worker for part of the filtering.
std::optional<QByteArray> encode(const QImage& image);

// Encodes and writes `image` to `path` through a temporary file that is renamed into place, so a
// failure never leaves a truncated file behind. Returns false on any failure.
bool write(const QImage& image, const QString& path);

} // namespace PngEncoder
