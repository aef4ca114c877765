#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Starting Pictavo at login, the freedesktop way: an entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart) that every desktop reads.
namespace Autostart {

// The entry's path for this user.
QString entryPath();

// Writes the entry so that `program` (an absolute path) starts at login; an entry already there is
// replaced in one step, never left half-written. Nothing, or what went wrong.
std::optional<QString> enable(const QString& program);

// Removes the entry; no entry is no fault. Nothing, or what went wrong.
std::optional<QString> disable();

// The entry's text for `program`, or nothing when the path cannot be written into one.
std::optional<QByteArray> entryFor(const QString& program);

} // namespace Autostart
