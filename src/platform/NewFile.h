#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

// Files written for the user that never replace one already there: the first free name of a
// sequence is taken atomically, so two writers at the same moment (two saves in one second, two
// Pictavo processes) always end up with two files.
namespace NewFile {

// The candidate paths in order: attempt 1, 2, 3 … All must lie in the same folder.
using Names = std::function<QString(int attempt)>;

// Writes `bytes` under the first candidate name that does not exist yet. The bytes go to a
// temporary file in the folder first, so a failure never leaves a half-written file under a
// user's name. The path written, or nothing on any failure (after which nothing is left behind).
// Any thread.
std::optional<QString> write(const QByteArray& bytes, const Names& names);

// A file that is written in place as it grows (a recording): created empty under the first
// candidate name that does not exist yet (exclusively, so never over another file) and opened for
// writing. The caller owns `fd` and closes it.
struct Created {
    int fd = -1;
    QString path;
};
// The file, or the errno of what failed (no folder, no permission, no free name …). Any thread.
std::variant<Created, int> create(const Names& names);

} // namespace NewFile
