#pragma once

#include <QByteArray>
#include <QString>

// Small files the user controls, such as configuration, read without trusting what the path
// names: it may be a device, a FIFO or something huge.
namespace SmallFile {

enum class Status { ok, unreadable, notRegularFile, tooLarge };

struct Contents {
    Status status = Status::unreadable;
    QByteArray bytes; // the whole file when ok
};

// Reads the regular file at `path` (after symbolic links) when it holds at most `maxBytes`.
// Never blocks on a FIFO or device and never takes in more than maxBytes + 1 bytes, even from a
// file that grows while it is read.
Contents read(const QString& path, qint64 maxBytes);

} // namespace SmallFile
