// The recording flows of the tray menu, the hot keys and the command line.
#include "app/StatusBarController.h"
#include "capture/CaptureManager.h"
#include "platform/FileManager.h"
#include "toasts/ToastCenter.h"

#include <QPointer>

namespace {

void toast(ToastKind kind, const QString& message) {
    ToastCenter::shared().show(kind, message);
}

// The success toast for a finished file. The path is captured by value so the Reveal action still
// holds it after this call returns.
void savedToast(const QString& message, const QString& path) {
    ToastCenter::shared().show(
        ToastKind::success, message,
        ToastAction{QStringLiteral("Reveal"), [path] { FileManager::showItem(path); }});
}

} // namespace

// Every change of the recording state goes through here, so the tray icon and both menu items are
// redrawn with it.
void StatusBarController::setActive(ActiveRecording active) {
    active_ = active;
    refreshRecordingUI();
}

// Only one recording may run at a time, so with a GIF recording active this only warns.
void StatusBarController::toggleScreenRecording() {
    switch (active_) {
    case ActiveRecording::none:
        startScreenRecording();
        break;
    case ActiveRecording::video:
        stopScreenRecording();
        break;
    case ActiveRecording::gif:
        toast(ToastKind::warning, QStringLiteral("Stop the GIF recording first"));
        break;
    }
}

// Nothing happens without a screen under the mouse. The state stays unchanged until the recorder
// reports back, so a failed start never shows the stop title. The audio choice is read now, once
// per recording.
void StatusBarController::startScreenRecording() {
    const std::optional<ScreenInfo> screen = CaptureManager::screenUnderMouse();
    if (!screen) {
        return;
    }
    QPointer<StatusBarController> self(this);
    recorder_.start(*screen, captureAudio(), [self](std::optional<ScreenRecorder::Error> error) {
        if (!self) {
            return;
        }
        if (error) {
            // A refusal because a recording already runs must not undo that recording's state.
            if (self->active_ != ActiveRecording::video) {
                self->setActive(ActiveRecording::none);
            }
            toast(ToastKind::error,
                  QStringLiteral("Couldn't start: ") + ScreenRecorder::describe(*error));
            return;
        }
        // Only a confirmed start switches the tray to the recording state.
        self->setActive(ActiveRecording::video);
        toast(ToastKind::info, QStringLiteral("Recording… (Ctrl+Alt+R to stop)"));
    });
}

void StatusBarController::stopScreenRecording() {
    // The state is cleared before the recorder stops, so the menu is usable again at once. The
    // saved or failed toast follows when the recorder calls back; that callback needs no guard
    // because it never touches the controller.
    setActive(ActiveRecording::none);
    recorder_.stop([](ScreenRecorder::StopResult result) {
        if (const QString* path = std::get_if<QString>(&result)) {
            savedToast(QStringLiteral("Recording saved"), *path);
            return;
        }
        toast(ToastKind::error,
              QStringLiteral("Recording failed: ") +
                  ScreenRecorder::describe(std::get<ScreenRecorder::Error>(result)));
    });
}

void StatusBarController::toggleGIFRecording() {
    switch (active_) {
    case ActiveRecording::none:
        startGIFRecording();
        break;
    case ActiveRecording::gif:
        stopGIFRecording();
        break;
    case ActiveRecording::video:
        toast(ToastKind::warning, QStringLiteral("Stop the screen recording first"));
        break;
    }
}

// Same flow as the screen recording, but the GIF recorder takes no audio setting.
void StatusBarController::startGIFRecording() {
    const std::optional<ScreenInfo> screen = CaptureManager::screenUnderMouse();
    if (!screen) {
        return;
    }
    QPointer<StatusBarController> self(this);
    gifRecorder_.start(*screen, [self](std::optional<GIFRecorder::Failure> failure) {
        if (!self) {
            return;
        }
        if (failure) {
            if (self->active_ != ActiveRecording::gif) {
                self->setActive(ActiveRecording::none);
            }
            toast(ToastKind::error, QStringLiteral("Couldn't start: ") + failure->description);
            return;
        }
        self->setActive(ActiveRecording::gif);
        toast(ToastKind::info, QStringLiteral("GIF recording… (Ctrl+Alt+G to stop)"));
    });
}

void StatusBarController::stopGIFRecording() {
    setActive(ActiveRecording::none);
    // The encoding notice comes at once; the saved or failed toast only when the stop callback
    // runs.
    toast(ToastKind::info, QStringLiteral("Encoding GIF…"));
    gifRecorder_.stop([](GIFRecorder::StopResult result) {
        if (const QString* path = std::get_if<QString>(&result)) {
            savedToast(QStringLiteral("GIF saved"), *path);
            return;
        }
        toast(ToastKind::error,
              QStringLiteral("GIF failed: ") + std::get<GIFRecorder::Failure>(result).description);
    });
}
