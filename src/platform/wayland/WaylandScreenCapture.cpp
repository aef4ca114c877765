#include "platform/ScreenCaptureBackends.h"
#include "platform/wayland/PortalScreenshot.h"
#include "platform/wayland/WaylandScreens.h"

#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <cmath>
#include <mutex>

namespace ScreenCapture::wayland {
namespace {

struct KnownScreen {
    QString name;
    QRect geometry; // in the desktop's logical coordinates
    qreal scale = 1;
};

struct State {
    std::mutex portal; // one portal request at a time: some portals write one fixed file
    std::mutex mutex;
    std::vector<KnownScreen> screens;
    // One portal picture serves every display of one capture (an overlay per screen asks for
    // each in turn); an older one is never reused.
    QImage lastPicture;
    std::chrono::steady_clock::time_point lastTaken;
};

State& state() {
    static auto* instance = new State; // lives as long as the process
    return *instance;
}

QRect desktopBounds(const std::vector<KnownScreen>& screens) {
    QRect bounds;
    for (const KnownScreen& screen : screens) {
        bounds = bounds.united(screen.geometry);
    }
    return bounds;
}

QRect scaled(const QRect& r, qreal factor) {
    return QRect(QPoint(std::lround(r.x() * factor), std::lround(r.y() * factor)),
                 QSize(std::lround(r.width() * factor), std::lround(r.height() * factor)));
}

} // namespace

void noteScreens() {
    std::vector<KnownScreen> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.push_back({screen->name(), screen->geometry(), screen->devicePixelRatio()});
    }
    std::lock_guard lock(state().mutex);
    state().screens = std::move(screens);
}

Result<std::vector<Display>> displays() {
    const bool inPixels = WaylandScreens::askLaidOutInPixels();
    std::lock_guard lock(state().mutex);
    if (state().screens.empty()) {
        return Failure{QStringLiteral("The desktop shows no screens.")};
    }
    const QRect bounds = desktopBounds(state().screens);
    std::vector<Display> list;
    for (const KnownScreen& screen : state().screens) {
        // Where the screen lies in the portal's picture, which is drawn at the screens' scale.
        const qreal pixelsPerUnit = inPixels ? 1.0 : screen.scale;
        const QRect inPicture =
            scaled(screen.geometry.translated(-bounds.topLeft()), pixelsPerUnit);
        list.push_back({WaylandScreens::displayID(screen.name), screen.geometry.size(),
                        QRect(inPicture.topLeft(), scaled(screen.geometry, pixelsPerUnit).size())});
    }
    return list;
}

// A fresh picture of the whole desktop, or the one just taken for another screen of the same
// capture.
static Result<QImage> desktopPicture(std::size_t screenCount) {
    std::lock_guard request(state().portal);
    {
        std::lock_guard lock(state().mutex);
        if (std::chrono::steady_clock::now() - state().lastTaken < std::chrono::milliseconds(250)) {
            return state().lastPicture;
        }
        state().lastPicture = QImage(); // a stale picture is not kept in memory
    }
    Result<QImage> taken = PortalScreenshot::take();
    if (screenCount > 1 && std::holds_alternative<QImage>(taken)) {
        std::lock_guard lock(state().mutex);
        state().lastPicture = std::get<QImage>(taken);
        state().lastTaken = std::chrono::steady_clock::now();
    }
    return taken;
}

Result<QImage> screenshot(const Display& display, QSize pixelSize, bool /*withPointer*/) {
    std::vector<KnownScreen> screens;
    {
        std::lock_guard lock(state().mutex);
        screens = state().screens;
    }
    Result<QImage> taken = desktopPicture(screens.size());
    if (std::holds_alternative<Failure>(taken)) {
        return taken;
    }
    QImage picture = std::get<QImage>(std::move(taken));
    // The picture spans the screens' bounding box; its own size says how many pixels a point is.
    const QRect bounds = desktopBounds(screens);
    const KnownScreen* screen = nullptr;
    for (const KnownScreen& known : screens) {
        if (WaylandScreens::displayID(known.name) == display.displayID) {
            screen = &known;
        }
    }
    if (screen == nullptr || bounds.isEmpty()) {
        return Failure{QStringLiteral("The screen to capture is no longer there.")};
    }
    const qreal factor = qreal(picture.width()) / bounds.width();
    const QRect cut = screens.size() == 1
                          ? picture.rect()
                          : scaled(screen->geometry.translated(-bounds.topLeft()), factor);
    // A picture laid out otherwise than the screens (another scale per axis, a part of the
    // desktop) would be cut wrongly: say so rather than hand out the wrong pixels.
    if (std::abs(picture.height() - bounds.height() * factor) > 2 ||
        !picture.rect().adjusted(-1, -1, 1, 1).contains(cut)) {
        return Failure{
            QStringLiteral("The desktop's screenshot does not match the layout of its screens.")};
    }
    // One screen's picture is the whole picture: converted in place, not copied first.
    QImage part =
        cut.intersected(picture.rect()) == picture.rect()
            ? std::move(picture).convertToFormat(QImage::Format_RGB32)
            : picture.copy(cut.intersected(picture.rect())).convertToFormat(QImage::Format_RGB32);
    if (pixelSize.isValid() && pixelSize != part.size()) {
        part = part.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return part;
}

} // namespace ScreenCapture::wayland
