// The editor's output buttons: each renders the canvas afresh, so it sends exactly what is shown.
#include "toasts/ToastCenter.h"
#include "shared/OutputPaths.h"
#include "editor/AnnotationCanvasView.h"
#include "editor/EditorWindowController.h"
#include "platform/Clipboard.h"
#include "platform/Dispatch.h"
#include "platform/FileManager.h"
#include "platform/NewFile.h"
#include "platform/PngEncoder.h"
#include "sharing/PinWindow.h"
#include "sharing/Uploader.h"

namespace {

// Encodes and writes off the main thread under a new name in the save folder, then, back on the
// main thread, goes on with the path; a failure shows "Save failed" instead.
void save(const QImage& image, std::function<void(const QString&)> next) {
    const NewFile::Names names =
        OutputPaths::newFileNames(QStringLiteral("Screenshot"), QStringLiteral("png"));
    Dispatch::background([image, names, next = std::move(next)] {
        // Runs on a pool worker.
        std::optional<QString> path;
        if (const std::optional<QByteArray> png = PngEncoder::encode(image)) {
            path = NewFile::write(*png, names);
        }
        Dispatch::toMain([path, next] {
            if (!path) {
                ToastCenter::shared().show(ToastKind::error, QStringLiteral("Save failed"));
                return;
            }
            next(*path);
        });
    });
}

void upload(const QImage& image, UploadDestination destination) {
    save(image, [destination](const QString& path) { Uploader::upload(path, destination); });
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
        save(*image, [](const QString& saved) {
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
