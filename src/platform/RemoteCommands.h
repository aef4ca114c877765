#pragma once

#include <QString>
#include <functional>

// Commands from scripts and from the desktop's own shortcut settings, over the session bus:
//   gdbus call --session --dest io.github.pictavo.Pictavo --object-path /io/github/pictavo/Pictavo
//              --method io.github.pictavo.Pictavo.Run capture-area
// Main thread.
namespace RemoteCommands {

inline constexpr const char* serviceName = "io.github.pictavo.Pictavo";
inline constexpr const char* objectPath = "/io/github/pictavo/Pictavo";

// Offers the Run(command) method on the session bus; `onCommand` gets each command's name on the
// main thread. False when there is no session bus or the name is taken.
bool publish(std::function<void(const QString& command)> onCommand);

} // namespace RemoteCommands
