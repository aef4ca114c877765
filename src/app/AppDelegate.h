#pragma once

// The application's launch sequence: runs once the event loop is up.
class AppDelegate {
public:
    void applicationDidFinishLaunching();
    // Runs as the event loop ends: closes every window while the application object still exists.
    void applicationWillTerminate();
};
