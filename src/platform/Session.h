#pragma once

// Which kind of desktop session Pictavo runs in. On Wayland the window system gives programs
// neither the screen's pixels nor global grabs: those go through the desktop portals, and no X11
// call is made (an X server there is XWayland, which sees only its own windows).
namespace Session {

// True when the toolkit draws through Wayland; before the application object exists, when the
// environment names a Wayland session. Any thread.
bool isWayland();

} // namespace Session
