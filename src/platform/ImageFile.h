#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

// Pictures read from files: PNG, JPEG, TIFF, GIF (its first frame), WebP, and HEIC/HEIF (photos
// from phones). Any thread.
namespace ImageFile {

// The file name patterns of the formats above, for a file chooser.
QStringList nameFilters();

// The picture in the file, or nothing when it is missing, unreadable or not a picture.
std::optional<QImage> load(const QString& path);

} // namespace ImageFile
