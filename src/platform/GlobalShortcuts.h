#pragma once

#include <QtGlobal>
#include <functional>

// System-wide keyboard shortcuts: a press reaches Pictavo whichever program has the keyboard.
// Keys are named by the ANSI-layout virtual key codes the rest of Pictavo uses (19 is "2", 15 is
// "R", 5 is "G" …) and modifiers by the hot-key service bits: 0x100 is Ctrl, 0x200 Shift,
// 0x800 Alt and 0x1000 Super. Main thread only.
namespace GlobalShortcuts {

// The one handler every press of a registered shortcut goes to, with the shortcut's id. Called on
// the main thread from inside the window system's event dispatch.
using PressHandler = std::function<void(quint32 id)>;
void installPressHandler(PressHandler handler);

// Takes the key for the whole desktop under `id`. 0 on success, else a non-zero status from the
// window system (10 when another program holds the key, -1 when there is no window system to ask
// or the key is unknown); nothing is held after a failure.
int registerShortcut(quint32 id, quint32 virtualKeyCode, quint32 modifierBits);

// Lets go of the key registered under `id`, if any.
void unregisterShortcut(quint32 id);

} // namespace GlobalShortcuts
