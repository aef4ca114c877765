/*
 * Opens the editor on a generated sample image. When the road's value ends in ".png", it schedules
 * a snapshot to the road's output path and then quits. Without that suffix the editor simply stays
 * open. The snapshot finds the editor window only by its title.
 */
#include "app/EditorSelfTest.h"

#include "editor/EditorWindowController.h"
#include "shared/ImageSpace.h"
#include "platform/PngEncoder.h"
#include "platform/SystemPalette.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace EditorSelfTest {
namespace {

void writeSnapshot(const QString& path) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowTitle() == QLatin1String(EditorWindowController::windowTitle)) {
            PngEncoder::write(window->grab().toImage(), path);
            break;
        }
    }
    QCoreApplication::quit();
}

} // namespace

QImage sampleImage() {
    QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(SystemPalette::color(SystemColor::indigo));
    QPainter painter(&image);
    ImageSpace::enter(painter, image.height());
    painter.fillRect(QRectF(100, 100, 400, 300), Qt::white);
    return image;
}

void run(const LaunchRoad& road) {
    EditorWindowController::present(sampleImage());
    if (road.value.endsWith(QLatin1String(".png"))) {
        const QString path = road.outputPath;
        // The path is copied into the lambda because `road` is only a reference. The delay gives
        // the event loop time to show and paint the editor before it is grabbed.
        QTimer::singleShot(500, qApp, [path] { writeSnapshot(path); });
    }
}

} // namespace EditorSelfTest
