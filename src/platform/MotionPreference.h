#pragma once

// Whether the desktop asks for reduced motion (GNOME's enable-animations off, KDE's animation
// speed set to instant). Read in the background once; false until known.
namespace MotionPreference {

// Starts reading the setting; cheap to call more than once.
void load();
bool reduced();

} // namespace MotionPreference
