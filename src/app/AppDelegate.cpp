/*
 * Decides how the process starts from the environment and working directory, then builds the tray
 * controller that every command ends up at. On a normal start it first claims the session's single
 * instance and quits if its commands were handed to a running Pictavo. It then either runs one of
 * the self-tests or registers hot keys, publishes the D-Bus commands, warns when there is no tray
 * and runs the command-line commands. All commands, whatever their source, pass through run() to
 * the controller's dispatch(), and applicationWillTerminate() tears the windows and hot keys down.
 */
#include "app/AppDelegate.h"

#include "app/CommandLine.h"
#include "app/EditorSelfTest.h"
#include "app/HotKey.h"
#include "app/LaunchRoad.h"
#include "app/RenderSelfTest.h"
#include "app/ShortcutOffer.h"
#include "app/StatusBarController.h"
#include "editor/EditorWindowController.h"
#include "platform/PortalGlobalShortcuts.h"
#include "platform/RemoteCommands.h"
#include "platform/Session.h"
#include "platform/SingleInstance.h"
#include "sharing/PinWindow.h"
#include "toasts/ToastCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QSystemTrayIcon>
#include <cstdio>

namespace {

// ANSI-layout virtual key codes.
constexpr quint32 kKey2 = 19, kKeyR = 15, kKeyG = 5;

} // namespace

// The commands are kept until normalStart() runs them once; the self-test roads never run them.
AppDelegate::AppDelegate(QStringList commands) : commands_(std::move(commands)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    const LaunchRoad road =
        chooseLaunchRoad(QProcessEnvironment::systemEnvironment(), QDir::currentPath());
    if (road.kind == LaunchRoad::Kind::normal) {
        // A second start hands its commands to the session's Pictavo before any window or
        // tray icon of its own appears.
        const SingleInstance::Claim claim = SingleInstance::claim(
            commands_, [this](const QStringList& commands) { run(commands); });
        // For example `pictavo --quit` gives {"quit"}: a count of 1 equals a size of 1, so this
        // process ends even if it won the claim, instead of starting only to quit. An empty list
        // is never onlyQuit.
        const bool onlyQuit =
            !commands_.isEmpty() && commands_.count(QStringLiteral("quit")) == commands_.size();
        if (claim == SingleInstance::Claim::handedOver || onlyQuit) {
            QCoreApplication::quit();
            return;
        }
    }
    // Made before the switch so that the self-tests have a controller, and so that run() stops
    // dropping commands, which it does while statusBar_ is null.
    statusBar_ = std::make_unique<StatusBarController>();
    switch (road.kind) {
    case LaunchRoad::Kind::editorSelfTest:
        // Returns without quitting: the editor self-test decides when the process ends.
        EditorSelfTest::run(road);
        return;
    case LaunchRoad::Kind::renderSelfTest:
        RenderSelfTest::run(road.outputPath);
        QCoreApplication::quit();
        return;
    case LaunchRoad::Kind::normal:
        normalStart();
        return;
    }
}

// Order: hot keys, then D-Bus, then the tray warning, then the queued commands. std::exchange
// empties commands_, so they run only once.
void AppDelegate::normalStart() {
    // X11 asks no permission for screen capture: there is nothing to request here.
    registerHotKeys();
    // D-Bus names are option names such as "capture-area", mapped to tray commands; a name that is
    // not in the table is ignored.
    RemoteCommands::publish([this](const QString& name) {
        if (const std::optional<QString> command = CommandLine::commandNamed(name)) {
            run({*command});
        }
    });
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        sayHowToReachPictavoWithoutATray();
    }
    run(std::exchange(commands_, {}));
}

void AppDelegate::registerHotKeys() {
    // The raw pointer is captured by every hot-key callback, so those callbacks rely on statusBar_
    // outliving them.
    StatusBarController* bar = statusBar_.get();
    // This branch returns early, so on Wayland hotKeys_ stays empty and only portalHotKeys_ is
    // set.
    if (Session::isWayland()) {
        // Wayland desktops keep global keys to themselves: the desktop's shortcuts portal where
        // it has one, else its own shortcut settings bind them to Pictavo's commands.
        portalHotKeys_ = std::make_unique<PortalGlobalShortcuts>([bar](const QString& id) {
            // These ids have to match the ids passed to bind() below; an id that matches none of
            // them does nothing.
            if (id == QLatin1String("capture-area")) {
                bar->captureArea();
            } else if (id == QLatin1String("record-video")) {
                bar->toggleScreenRecording();
            } else if (id == QLatin1String("record-gif")) {
                bar->toggleGIFRecording();
            }
        });
        // Each entry is an id, a description shown by the desktop and a preferred trigger.
        portalHotKeys_->bind(
            {{QStringLiteral("capture-area"), QStringLiteral("Capture an area"),
              QStringLiteral("CTRL+SHIFT+2")},
             {QStringLiteral("record-video"), QStringLiteral("Start or stop a screen recording"),
              QStringLiteral("CTRL+ALT+R")},
             {QStringLiteral("record-gif"), QStringLiteral("Start or stop a GIF recording"),
              QStringLiteral("CTRL+ALT+G")}},
            [](const std::optional<PortalGlobalShortcuts::Problem>& problem) {
                if (!problem) {
                    std::fputs("Pictavo: hot keys bound through the desktop's shortcuts portal\n",
                               stderr);
                    return;
                }
                // When the portal is unsupported, no description is printed: only the advice, and
                // then the one-time offer below. Any other problem prints its description first
                // and then the same advice.
                if (!problem->unsupported) {
                    std::fprintf(stderr, "Pictavo: %s\n", qPrintable(problem->description));
                }
                std::fputs("Pictavo: this Wayland desktop gives programs no global hot keys; "
                           "bind them in its keyboard settings: Ctrl+Shift+2 to 'pictavo "
                           "--capture-area', Ctrl+Alt+R to 'pictavo --record-video', Ctrl+Alt+G "
                           "to 'pictavo --record-gif' (sway: bindsym Ctrl+Shift+2 exec pictavo "
                           "--capture-area)\n",
                           stderr);
                std::fflush(stderr);
                if (problem->unsupported) {
                    ShortcutOffer::offerOnce();
                }
            });
        return;
    }
    // On X11 each binding is a HotKey that hotKeys_ owns; the modifier pairs follow the keys that
    // the Wayland advice names.
    hotKeys_.push_back(std::make_unique<HotKey>(kKey2, HotKey::shift | HotKey::command,
                                                [bar] { bar->captureArea(); }));
    hotKeys_.push_back(std::make_unique<HotKey>(kKeyR, HotKey::option | HotKey::command,
                                                [bar] { bar->toggleScreenRecording(); }));
    hotKeys_.push_back(std::make_unique<HotKey>(kKeyG, HotKey::option | HotKey::command,
                                                [bar] { bar->toggleGIFRecording(); }));
}

// The wording depends on the session, because on Wayland Pictavo has no Ctrl+Shift+2 of its own to
// suggest.
void AppDelegate::sayHowToReachPictavoWithoutATray() {
    ToastCenter::shared().show(
        ToastKind::info,
        Session::isWayland()
            ? QStringLiteral("No tray here: bind pictavo --capture-area to a key, or see "
                             "pictavo --help")
            : QStringLiteral("No tray here: press Ctrl+Shift+2 to capture, or see pictavo --help"));
}

void AppDelegate::run(const QStringList& commands) {
    // Commands that arrive before the controller exists are dropped, not queued.
    if (!statusBar_) {
        return;
    }
    for (const QString& command : commands) {
        statusBar_->dispatch(command);
    }
}

// Closes the editors and pins first, then destroys the HotKey objects; portalHotKeys_ and
// statusBar_ are left to the destructor.
void AppDelegate::applicationWillTerminate() {
    EditorWindowController::closeAll();
    PinWindow::closeAll();
    hotKeys_.clear();
}
