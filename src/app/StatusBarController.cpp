// The tray icon, its menu and the routing of commands; the flows themselves are in
// CaptureCommands.cpp and RecordingCommands.cpp.
#include "app/StatusBarController.h"

#include "platform/FileManager.h"
#include "platform/IconRegistry.h"
#include "platform/Session.h"
#include "platform/SystemPalette.h"
#include "shared/OutputPaths.h"
#include "toasts/ToastCenter.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSettings>
#include <QSystemTrayIcon>

namespace {

// Settings key read by captureAudio and flipped by toggleAudio.
constexpr const char* kCaptureAudioKey = "captureAudio";

} // namespace

// The tray icon is a child of this object and is deleted with it. The menu is attached to it
// before it is shown.
StatusBarController::StatusBarController() {
    statusItem_ = new QSystemTrayIcon(this);
    configureButton(false);
    buildMenu();
    statusItem_->show();
    // The disk filled up or the display or sound server went away: say so now, not at the stop.
    recorder_.setEndedByItself([this](const ScreenRecorder::Error& error) {
        // Clears the state only while a screen recording is marked active, so an end reported
        // during a GIF recording leaves that state alone. The error toast is shown either way.
        if (active_ == ActiveRecording::video) {
            setActive(ActiveRecording::none);
        }
        ToastCenter::shared().show(ToastKind::error, QStringLiteral("Recording failed: ") +
                                                         ScreenRecorder::describe(error));
    });
    // The same rule for the GIF recorder.
    gifRecorder_.setEndedHandler([this](const GIFRecorder::Failure& failure) {
        if (active_ == ActiveRecording::gif) {
            setActive(ActiveRecording::none);
        }
        ToastCenter::shared().show(ToastKind::error,
                                   QStringLiteral("GIF failed: ") + failure.description);
    });
}

StatusBarController::~StatusBarController() {
    // The menu is created without a parent in buildMenu, so it is deleted here by hand.
    delete menu_;
}

// A stored Boolean is used as is. Any other stored value counts as true unless its text is exactly
// "false", so a missing key (empty text), "0" or "False" all give true.
bool StatusBarController::captureAudio() {
    const QVariant stored = QSettings().value(QLatin1String(kCaptureAudioKey));
    if (stored.typeId() == QMetaType::Bool) {
        return stored.toBool();
    }
    // The settings file keeps Booleans as the words true and false; anything else is not one.
    const QString text = stored.toString();
    return text != QLatin1String("false");
}

QString StatusBarController::appVersion() {
    return QStringLiteral("v") + QStringLiteral(PICTAVO_VERSION);
}

void StatusBarController::configureButton(bool recording) {
    // Red icon while any recording runs; otherwise the palette's text color.
    const QColor tint = recording ? SystemPalette::color(SystemColor::red)
                                  : QApplication::palette().color(QPalette::WindowText);
    statusItem_->setIcon(IconRegistry::bundledIcon(recording ? QStringLiteral("record.circle.fill")
                                                             : QStringLiteral("camera.viewfinder"),
                                                   tint));
    statusItem_->setToolTip(QStringLiteral("Pictavo"));
}

QAction* StatusBarController::addCommand(const QString& title, const QKeySequence& keys,
                                         const QString& command, const char* symbol) {
    // The command name rides on the action as data and comes back through dispatch, so menu items
    // and other callers share one routing path. An empty key sequence leaves the item without a
    // shortcut.
    auto* action = menu_->addAction(title);
    action->setData(command);
    if (!keys.isEmpty()) {
        action->setShortcut(keys);
        // Shown beside the title and active only while the menu is open; the global hot keys
        // are registered separately.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    // The icon is tinted with the menu's text color at build time.
    action->setIcon(IconRegistry::icon(QString::fromLatin1(symbol),
                                       menu_->palette().color(QPalette::WindowText)));
    connect(action, &QAction::triggered, this, [this, command] { dispatch(command); });
    return action;
}

void StatusBarController::buildMenu() {
    // The menu has no parent, so the destructor deletes it. The record, GIF and audio items are
    // kept so refreshRecordingUI and toggleAudio can retitle, enable or check them later.
    menu_ = new QMenu;
    menu_->setTitle(QStringLiteral("Pictavo"));
    addCommand(QStringLiteral("Capture Area"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2),
               QStringLiteral("captureAreaMenu"), "crop");
    addCommand(QStringLiteral("Capture Full Screen"),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_3), QStringLiteral("captureFull"),
               "rectangle.dashed");
    menu_->addSeparator();
    recordItem_ = addCommand(QStringLiteral("Start Screen Recording"),
                             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R),
                             QStringLiteral("toggleRec"), "video.fill");
    gifItem_ = addCommand(QStringLiteral("Start GIF Recording"),
                          QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G), QStringLiteral("toggleGif"),
                          "livephoto");
    audioItem_ = addCommand(QStringLiteral("Record System Audio"), QKeySequence(),
                            QStringLiteral("toggleAudio"), "speaker.wave.2");
    audioItem_->setCheckable(true);
    // The check mark starts from the stored setting, with a missing one shown as checked.
    audioItem_->setChecked(captureAudio());
    menu_->addSeparator();
    addCommand(QStringLiteral("OCR / Read QR"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
               QStringLiteral("ocr"), "text.viewfinder");
    addCommand(QStringLiteral("Pin Clipboard Image"), QKeySequence(),
               QStringLiteral("pinClipboard"), "photo.on.rectangle");
    addCommand(QStringLiteral("Open Image to Pin\u2026"), QKeySequence(),
               QStringLiteral("openImage"), "folder");
    menu_->addSeparator();
    addCommand(QStringLiteral("Open Save Folder"), QKeySequence(), QStringLiteral("openFolder"),
               "folder.badge.gearshape");
    addCommand(QStringLiteral("Screen Recording Permission\u2026"), QKeySequence(),
               QStringLiteral("perm"), "lock.shield");
    menu_->addSeparator();
    // A disabled item that only shows the version.
    QAction* version = menu_->addAction(QStringLiteral("Pictavo ") + appVersion());
    version->setEnabled(false);
    addCommand(QStringLiteral("Quit Pictavo"), QKeySequence(Qt::CTRL | Qt::Key_Q),
               QStringLiteral("quit"), "power");
    statusItem_->setContextMenu(menu_);
    // A click of either button opens the menu, as a menu-bar item does.
    connect(statusItem_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only Trigger is handled here; other activation reasons are left to Qt, which
                // shows the context menu itself.
                if (reason == QSystemTrayIcon::Trigger) {
                    menu_->popup(QCursor::pos());
                }
            });
}

void StatusBarController::dispatch(const QString& command) {
    // Case-sensitive string comparison; a name not listed falls through every branch and nothing
    // runs.
    if (command == QLatin1String("captureAreaMenu")) {
        captureArea();
    } else if (command == QLatin1String("captureFull")) {
        captureFullScreen();
    } else if (command == QLatin1String("toggleRec")) {
        toggleScreenRecording();
    } else if (command == QLatin1String("toggleGif")) {
        toggleGIFRecording();
    } else if (command == QLatin1String("toggleAudio")) {
        toggleAudio();
    } else if (command == QLatin1String("ocr")) {
        captureForOCR();
    } else if (command == QLatin1String("pinClipboard")) {
        pinClipboardImage();
    } else if (command == QLatin1String("openImage")) {
        openImageToPin();
    } else if (command == QLatin1String("openFolder")) {
        openSaveFolder();
    } else if (command == QLatin1String("perm")) {
        showPermissionHelp();
    } else if (command == QLatin1String("quit")) {
        QCoreApplication::quit();
    }
}

void StatusBarController::toggleAudio() {
    QSettings settings;
    // Writes the opposite of the effective value, so with no stored key (read as true) the first
    // toggle stores false. `sync` forces the write to disk now, and the check mark is re-read from
    // settings rather than assumed.
    settings.setValue(QLatin1String(kCaptureAudioKey), !captureAudio());
    settings.sync();
    audioItem_->setChecked(captureAudio());
}

void StatusBarController::refreshRecordingUI() {
    // Icon, titles and enabled states all derive from `active_`. Each recording item reads Stop
    // only while its own kind runs and is disabled while the other kind runs, so the running kind
    // can be stopped but the other cannot be started.
    configureButton(active_ != ActiveRecording::none);
    recordItem_->setText(active_ == ActiveRecording::video
                             ? QStringLiteral("Stop Screen Recording")
                             : QStringLiteral("Start Screen Recording"));
    gifItem_->setText(active_ == ActiveRecording::gif ? QStringLiteral("Stop GIF Recording")
                                                      : QStringLiteral("Start GIF Recording"));
    recordItem_->setEnabled(active_ != ActiveRecording::gif);
    gifItem_->setEnabled(active_ != ActiveRecording::video);
}

void StatusBarController::openSaveFolder() {
    FileManager::showFolder(OutputPaths::saveDirectory());
}

void StatusBarController::showPermissionHelp() {
    // Wayland sessions get the portal note; any other session gets the no-permission note.
    if (Session::isWayland()) {
        // The portals ask, and remember the answer, the first time Pictavo captures or records.
        ToastCenter::shared().show(
            ToastKind::info,
            QStringLiteral("The desktop asks for permission when Pictavo first captures or "
                           "records the screen"));
        return;
    }
    // X11 lets every program read the screen: there is no setting to open.
    ToastCenter::shared().show(
        ToastKind::info, QStringLiteral("This desktop needs no permission for screen capture"));
}
