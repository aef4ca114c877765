#pragma once

// The application's launch sequence: runs once the event loop is up.
class AppDelegate {
public:
    void applicationDidFinishLaunching();
};
