#pragma once

#include "platform/VideoFile.h"

#include <QImage>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

// The module "pictavo-codecs": the services that need FFmpeg or libheif.
namespace CodecModule {

// Defined inside the module only; the program reaches them through entry().
std::variant<std::unique_ptr<VideoFile>, VideoFile::Failure>
openVideoFile(int fd, const VideoFile::Settings& settings);
std::optional<QImage> loadHeif(const QString& path);

struct Entry {
    const char* version; // the build's version: a module of another build is refused
    std::variant<std::unique_ptr<VideoFile>, VideoFile::Failure> (*openVideoFile)(
        int fd, const VideoFile::Settings& settings);
    std::optional<QImage> (*loadHeif)(const QString& path);
};

// The module's entry, loaded once; or null with `error` set. Any thread.
const Entry* entry(QString* error);

} // namespace CodecModule
