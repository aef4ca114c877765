// The capture and pin flows of the tray menu, the hot keys and the command line.
#include "app/StatusBarController.h"
#include "capture/CaptureManager.h"
#include "editor/EditorWindowController.h"
#include "platform/Dispatch.h"
#include "platform/ImageFile.h"
#include "sharing/PinWindow.h"
#include "toasts/ToastCenter.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace {

void captureFailed(const QString& description) {
    ToastCenter::shared().show(ToastKind::error, QStringLiteral("Capture failed: ") + description);
}

} // namespace

void StatusBarController::presentInEditor(const QImage& image) {
    QImage onePointPerPixel = image;
    onePointPerPixel.setDevicePixelRatio(1);
    EditorWindowController::present(onePointPerPixel);
}

void StatusBarController::selectArea(std::function<void(StatusBarController&, QImage)> then) {
    QPointer<StatusBarController> self(this);
    areaSelector_.begin([self, then = std::move(then)](const SelectionView::Result& result) {
        if (!self) {
            return;
        }
        if (result.error) {
            captureFailed(*result.error);
            return;
        }
        if (!result.rect || !result.screen) {
            return; // cancelled
        }
        // What the user framed is cut from the very screenshot the overlay showed.
        const QImage frozen = result.frozen;
        const QRectF rect = *result.rect;
        const ScreenInfo screen = *result.screen;
        Dispatch::background([self, then, frozen, rect, screen] {
            // Runs on a pool worker: a 4K cut is a copy of tens of megabytes.
            QImage part = CaptureManager::cut(frozen, rect, screen);
            Dispatch::toMain([self, then, part = std::move(part)] {
                if (self) {
                    then(*self, part);
                }
            });
        });
    });
}

void StatusBarController::captureArea() {
    selectArea([](StatusBarController& self, const QImage& part) { self.presentInEditor(part); });
}

void StatusBarController::captureFullScreen() {
    const std::optional<ScreenInfo> screen = CaptureManager::screenUnderMouse();
    if (!screen) {
        captureFailed(CaptureManager::describe(CaptureManager::CaptureError::noDisplay));
        return;
    }
    QPointer<StatusBarController> self(this);
    CaptureManager::captureFullDisplay(*screen, [self](CaptureManager::ImageResult result) {
        if (!self) {
            return;
        }
        if (const QString* error = std::get_if<QString>(&result)) {
            captureFailed(*error);
            return;
        }
        self->presentInEditor(std::get<QImage>(result));
    });
}

void StatusBarController::pinClipboardImage() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QImage image =
        data != nullptr && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
    if (image.isNull()) {
        ToastCenter::shared().show(ToastKind::warning, QStringLiteral("No image on clipboard"));
        return;
    }
    PinWindow::show(image);
}

void StatusBarController::openImageToPin() {
    auto* panel = new QFileDialog(nullptr, QStringLiteral("Open Image to Pin"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setNameFilter(QStringLiteral("Images (%1)").arg(ImageFile::nameFilters().join(' ')));
    connect(panel, &QFileDialog::fileSelected, this, [](const QString& path) {
        if (path.isEmpty()) {
            return;
        }
        Dispatch::background([path] {
            // Runs on a pool worker: decoding a large photo takes a while.
            std::optional<QImage> image = ImageFile::load(path);
            if (!image) {
                return; // unreadable: nothing to say, as for a cancelled chooser
            }
            Dispatch::toMain([image = std::move(*image)] { PinWindow::show(image); });
        });
    });
    // Not modal, and never a nested event loop: the chooser answers through its signal.
    panel->show();
    panel->raise();
    panel->activateWindow();
}
