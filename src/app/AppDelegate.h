#pragma once

#include <QStringList>
#include <memory>
#include <vector>

class HotKey;
class PortalGlobalShortcuts;
class StatusBarController;

// The application's launch sequence, and the composition root: it makes the tray controller and
// the hot keys and hands every command to the controller.
class AppDelegate {
public:
    // `commands` are tray command names from the command line, run once the launch is done.
    explicit AppDelegate(QStringList commands = {});
    ~AppDelegate();

    void applicationDidFinishLaunching();
    // Runs as the event loop ends: closes every window while the application object still exists.
    void applicationWillTerminate();

    // Commands from a later start of Pictavo or from D-Bus.
    void run(const QStringList& commands);

    StatusBarController* statusBar() const { return statusBar_.get(); }

private:
    void normalStart();
    void registerHotKeys();
    void sayHowToReachPictavoWithoutATray();

    QStringList commands_;
    std::unique_ptr<StatusBarController> statusBar_;
    std::vector<std::unique_ptr<HotKey>> hotKeys_;
    std::unique_ptr<PortalGlobalShortcuts> portalHotKeys_; // Wayland
};
