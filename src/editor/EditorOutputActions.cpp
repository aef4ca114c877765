// The editor's output buttons: each renders the canvas afresh, so it sends exactly what is shown.
#include "app/ToastCenter.h"
#include "capture/OutputPaths.h"
#include "editor/AnnotationCanvasView.h"
#include "editor/EditorWindowController.h"
#include "platform/Clipboard.h"
#include "platform/Dispatch.h"
#include "platform/FileManager.h"
#include "platform/PngEncoder.h"
#include "sharing/PinWindow.h"
#include "sharing/Uploader.h"

namespace {

// Encodes and writes off the main thread, then reports back on it with the path or nothing.
void writePng(const QImage& image, std::function<void(std::optional<QString>)> done) {
    const QString path =
        OutputPaths::newFilePath(QStringLiteral("Screenshot"), QStringLiteral("png"));
    Dispatch::background([image, path, done = std::move(done)] {
        // Runs on a pool worker.
        const bool written = PngEncoder::write(image, path);
        Dispatch::toMain(
            [written, path, done] { done(written ? std::optional<QString>(path) : std::nullopt); });
    });
}

void upload(const QImage& image, UploadDestination destination) {
    writePng(image, [destination](std::optional<QString> path) {
        if (path) {
            Uploader::upload(*path, destination);
        }
    });
}

} // namespace

std::optional<QImage> EditorWindowController::render() {
    commitText(); // the words being typed are part of what is sent
    std::optional<QImage> image = canvas_->renderRep();
    if (image && image->isNull()) {
        return std::nullopt;
    }
    return image;
}

void EditorWindowController::copyTapped() {
    if (const auto image = render()) {
        Clipboard::setImage(*image);
        ToastCenter::shared().show(ToastKind::success, QStringLiteral("Copied to clipboard"));
    }
}

void EditorWindowController::saveTapped() {
    if (const auto image = render()) {
        writePng(*image, [](std::optional<QString> path) {
            if (!path) {
                ToastCenter::shared().show(ToastKind::error, QStringLiteral("Save failed"));
                return;
            }
            const QString saved = *path;
            ToastCenter::shared().show(
                ToastKind::success, QStringLiteral("Saved"),
                ToastAction{QStringLiteral("Reveal"), [saved] { FileManager::showItem(saved); }});
        });
    }
}

void EditorWindowController::pinTapped() {
    if (const auto image = render()) {
        PinWindow::show(*image);
    }
}

void EditorWindowController::driveTapped() {
    if (const auto image = render()) {
        upload(*image, UploadDestination::drive);
    }
}

void EditorWindowController::shareTapped() {
    if (const auto image = render()) {
        upload(*image, UploadDestination::share);
    }
}
