#pragma once

// On a Wayland desktop whose shortcut settings Pictavo can fill in (GNOME), offers once, in a
// toast, to bind Pictavo's three hot keys there; they are added only when the user agrees.
namespace ShortcutOffer {

void offerOnce();

} // namespace ShortcutOffer
