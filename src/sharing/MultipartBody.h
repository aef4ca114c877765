#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The multipart/form-data body of an upload: an optional "folder" field, then the PNG as the
// "file" field.
namespace MultipartBody {

// "pictavo-" and a fresh upper-case UUID.
QByteArray newBoundary();

// Builds the body around the file's bytes, read straight into the one buffer that is sent, so a
// large capture is held in memory only once. Nothing when the file cannot be read.
std::optional<QByteArray> build(const QByteArray& boundary, const QString& filePath,
                                const std::optional<QString>& folder);

} // namespace MultipartBody
