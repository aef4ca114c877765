#pragma once

#include "capture/AreaSelectionController.h"
#include "recording/GIFRecorder.h"
#include "recording/ScreenRecorder.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

// Pictavo's one permanent piece of user interface: the tray icon and its menu. It owns the
// long-lived services the commands use (the area selector, the recorders) and the one recording
// state, and runs every command flow, whether it comes from the menu, a hot key, the command line
// or D-Bus. Main thread only.
class StatusBarController : public QObject {
public:
    enum class ActiveRecording { none = 0, video = 1, gif = 2 };

    StatusBarController();
    ~StatusBarController() override;

    // Runs the command with this name ("captureAreaMenu", "captureFull", "toggleRec", "toggleGif",
    // "toggleAudio", "ocr", "pinClipboard", "openImage", "openFolder", "perm", "quit"); any other
    // name does nothing.
    void dispatch(const QString& command);

    // The flows behind the commands.
    void captureArea();
    void captureFullScreen();
    void captureForOCR();
    void toggleScreenRecording();
    void toggleGIFRecording();
    void pinClipboardImage();
    void openImageToPin();

    ActiveRecording active() const { return active_; }
    // Whether screen recordings take the system audio: the stored "captureAudio" setting, true
    // when it is missing or not a Boolean.
    static bool captureAudio();
    // The toasts of a recognition: "QR copied: " and the first 40 characters of the payload;
    // "Text copied: " and the first 40 characters of the text on one line, then "…".
    static QString codeToast(const QString& payload);
    static QString textToast(const QString& text);
    // "v" and the build's version.
    static QString appVersion();

    QSystemTrayIcon* statusItem() const { return statusItem_; }
    QMenu* menu() const { return menu_; }
    AreaSelectionController& areaSelector() { return areaSelector_; }

private:
    void configureButton(bool recording);
    void buildMenu();
    QAction* addCommand(const QString& title, const QKeySequence& keys, const QString& command,
                        const char* symbol);
    void refreshRecordingUI();
    void toggleAudio();
    void openSaveFolder();
    void showPermissionHelp();
    void presentInEditor(const QImage& image);
    // Lets the user frame an area and hands its pixels to `then` on the main thread; a cancelled
    // selection ends silently, a failed one in the "Capture failed" toast.
    void selectArea(std::function<void(StatusBarController&, QImage)> then);
    void startScreenRecording();
    void stopScreenRecording();
    void runVision(const QImage& image);
    void startGIFRecording();
    void stopGIFRecording();
    void setActive(ActiveRecording active);

    QSystemTrayIcon* statusItem_ = nullptr;
    QMenu* menu_ = nullptr;
    AreaSelectionController areaSelector_;
    ScreenRecorder recorder_;
    GIFRecorder gifRecorder_{12, 900};
    QAction* recordItem_ = nullptr;
    QAction* gifItem_ = nullptr;
    QAction* audioItem_ = nullptr;
    ActiveRecording active_ = ActiveRecording::none;
};
