// Reading text or a code from an area of the screen onto the clipboard.
#include "app/StatusBarController.h"
#include "sharing/VisionService.h"
#include "toasts/ToastCenter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTextBoundaryFinder>

namespace {

// The first `count` characters as a reader counts them: an accented letter or an emoji written
// with several code points is one.
QString firstCharacters(const QString& text, int count) {
    // Each boundary step ends one grapheme, and if the text runs out before `count` steps the
    // whole text is returned. For an e followed by a combining accent, then "x", a count of 1
    // stops at boundary 2 and keeps both code points of the accented letter.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0) {
            return text;
        }
        end = int(next);
    }
    return text.left(end);
}

// Sets the system clipboard, not the X11 selection.
void copyToClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

} // namespace

QString StatusBarController::codeToast(const QString& payload) {
    return QStringLiteral("QR copied: ") + firstCharacters(payload, 40);
}

QString StatusBarController::textToast(const QString& text) {
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Only line feeds become spaces, and the ellipsis is appended whether or not the text was cut.
    return QStringLiteral("Text copied: ") + firstCharacters(oneLine, 40) + QChar(0x2026);
}

void StatusBarController::captureForOCR() {
    selectArea([](StatusBarController& self, const QImage& part) { self.runVision(part); });
}

void StatusBarController::runVision(const QImage& image) {
    // The guarded pointer lets the callback return quietly if the controller is deleted before
    // detection finishes. Barcodes are tried first and only the first one is copied. Text
    // recognition runs only when no code was found, on the same captured image.
    QPointer<StatusBarController> self(this);
    VisionService::detectBarcodes(
        image, [self, image](const std::vector<VisionService::Barcode>& codes) {
            if (!self) {
                return;
            }
            if (!codes.empty()) {
                copyToClipboard(codes.front().payload);
                ToastCenter::shared().show(ToastKind::success, codeToast(codes.front().payload));
                return;
            }
            VisionService::recognizeTextReportingFailure(
                image, [](const VisionService::RecognizedText& result) {
                    // A failure message wins over any text, and an empty result without a failure
                    // gives the warning.
                    if (!result.failure.isEmpty()) {
                        // Say what to install rather than "nothing found".
                        ToastCenter::shared().show(ToastKind::error, result.failure);
                        return;
                    }
                    if (result.text.isEmpty()) {
                        ToastCenter::shared().show(ToastKind::warning,
                                                   QStringLiteral("No text or code found"));
                        return;
                    }
                    copyToClipboard(result.text);
                    ToastCenter::shared().show(ToastKind::success, textToast(result.text));
                });
        });
}
