#pragma once

#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

// The desktop's own keyboard-shortcut settings, where Wayland desktops let the user bind a key to
// a command. Pictavo can add its bindings there itself on GNOME. Blocking: call it off the main
// thread.
namespace DesktopShortcuts {

struct Binding {
    QString id;          // names the binding in the desktop's settings; letters and dashes
    QString name;        // what the desktop's settings show
    QStringList command; // the program and its arguments
    QString keys;        // GTK accelerator syntax: "<Ctrl><Shift>2"
};

// True where Pictavo can add bindings: a GNOME session with its media-keys settings.
bool canAdd();

// Adds each binding that is not there yet: one with the same id, the same command or the same
// keys is left as it is. The number added, or what went wrong.
std::variant<int, QString> add(const std::vector<Binding>& bindings);

} // namespace DesktopShortcuts
