#pragma once

class QWidget;

// The desktop's pointer and keyboard held by this program for a gesture whose clicks and keys
// must never reach another program's windows (the area selection). Main thread only. Where the
// window system has no grabs, or another program holds them, these do nothing.
namespace InputGrab {

// Takes both before any window of ours shows: until one does, presses and keys go nowhere.
void holdAll();

// Hands both to our windows once they show: a press over any of our windows reaches it as usual
// (anywhere else it goes nowhere), and keys go to `keyWindow`.
void handTo(QWidget* keyWindow);

// Lets go of both.
void release();

} // namespace InputGrab
