#include "platform/Screens.h"
#include "platform/x11/RandrMonitors.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace Screens {
namespace {

qreal primaryBottom() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? primary->geometry().y() + primary->geometry().height() : 0;
}

ScreenInfo describe(const QScreen* screen, const std::vector<RandrMonitor>& monitors) {
    ScreenInfo info;
    info.frame = toGlobal(QRectF(screen->geometry()));
    info.visibleFrame = toGlobal(QRectF(screen->availableGeometry()));
    info.scale = screen->devicePixelRatio();
    info.name = screen->name();
    for (const RandrMonitor& monitor : monitors) {
        if (monitor.name == screen->name()) {
            info.displayID = monitor.id;
        }
    }
    return info;
}

} // namespace

QPointF toGlobal(QPointF p) {
    return QPointF(p.x(), primaryBottom() - p.y());
}

QRectF toGlobal(const QRectF& r) {
    return QRectF(r.x(), primaryBottom() - (r.y() + r.height()), r.width(), r.height());
}

QPointF toQt(QPointF p) {
    return QPointF(p.x(), primaryBottom() - p.y());
}

QRectF toQt(const QRectF& r) {
    return QRectF(r.x(), primaryBottom() - (r.y() + r.height()), r.width(), r.height());
}

std::vector<ScreenInfo> all() {
    const std::vector<RandrMonitor> monitors = randrMonitors(nullptr);
    std::vector<ScreenInfo> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.push_back(describe(screen, monitors));
    }
    return screens;
}

std::optional<ScreenInfo> main() {
    const QScreen* screen = nullptr;
    if (const QWidget* active = QApplication::activeWindow()) {
        screen = active->screen();
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return std::nullopt;
    }
    return describe(screen, randrMonitors(nullptr));
}

QPointF pointer() {
    return toGlobal(QPointF(QCursor::pos()));
}

} // namespace Screens
