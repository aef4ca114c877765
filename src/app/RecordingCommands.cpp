// The recording and recognition flows of the tray menu, the hot keys and the command line.
#include "app/StatusBarController.h"
#include "toasts/ToastCenter.h"

void StatusBarController::toggleScreenRecording() {
    ToastCenter::shared().show(ToastKind::info, QStringLiteral("Screen recording arrives soon"));
}

void StatusBarController::toggleGIFRecording() {
    ToastCenter::shared().show(ToastKind::info, QStringLiteral("GIF recording arrives soon"));
}

void StatusBarController::captureForOCR() {
    ToastCenter::shared().show(ToastKind::info, QStringLiteral("Reading text arrives soon"));
}
