// Screenshots through MIT-SHM: the server writes the pixels into shared memory that becomes the
// screenshot's image, and segments are reused from capture to capture, which makes a full-HD
// grab take well under a millisecond. Without SHM (a remote server) a plain GetImage does the
// same, slower.
#include "platform/ScreenCaptureBackends.h"
#include "platform/x11/RandrMonitors.h"
#include "platform/x11/ShmSegmentPool.h"

#include <QByteArray>
#include <QPainter>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace ScreenCapture {
namespace {

// One connection and its shared segments for all captures, used by one thread at a time.
class Grabber {
public:
    Result<std::vector<Display>> displays() {
        std::lock_guard lock(mutex_);
        if (QString error; !connect(&error)) {
            return Failure{error};
        }
        std::vector<Display> list;
        for (const RandrMonitor& monitor : randrMonitors(connection_)) {
            list.push_back({monitor.id, monitor.pixels.size(), monitor.pixels});
        }
        return list;
    }

    std::optional<QPoint> pointer() {
        std::lock_guard lock(mutex_);
        if (QString error; !connect(&error)) {
            return std::nullopt;
        }
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
        if (reply == nullptr) {
            return std::nullopt;
        }
        const QPoint at(reply->root_x, reply->root_y);
        std::free(reply);
        return at;
    }

    // The pointer as XFixes sees it, drawn over `image` (which shows `area` of the screen).
    void drawPointer(const QRect& area, QImage& image) {
        std::lock_guard lock(mutex_);
        if (!useXfixes()) {
            return;
        }
        xcb_xfixes_get_cursor_image_reply_t* cursor = xcb_xfixes_get_cursor_image_reply(
            connection_, xcb_xfixes_get_cursor_image(connection_), nullptr);
        if (cursor == nullptr) {
            return;
        }
        const std::uint32_t* argb = xcb_xfixes_get_cursor_image_cursor_image(cursor);
        // XFixes hands out premultiplied ARGB, which is QImage's premultiplied format.
        const QImage sprite(reinterpret_cast<const uchar*>(argb), cursor->width, cursor->height,
                            int(cursor->width) * 4, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.drawImage(
            QPoint(cursor->x - cursor->xhot - area.x(), cursor->y - cursor->yhot - area.y()),
            sprite);
        painter.end();
        std::free(cursor);
    }

    Result<QImage> grab(const QRect& area) {
        std::lock_guard lock(mutex_);
        if (QString error; !connect(&error)) {
            return Failure{error};
        }
        if (area.isEmpty()) {
            return Failure{QStringLiteral("The display has no pixels to capture.")};
        }
        std::optional<QImage> image = useShm_ ? grabShared(area) : grabPlain(area);
        if (!image) {
            disconnect(); // the server may be gone: start afresh next time
            return Failure{QStringLiteral("The X server did not return the screen's pixels.")};
        }
        if (image->isNull()) {
            return Failure{QStringLiteral("Not enough memory for a screenshot of %1 × %2 pixels.")
                               .arg(area.width())
                               .arg(area.height())};
        }
        return *image;
    }

private:
    bool connect(QString* error) {
        if (connection_ != nullptr && !xcb_connection_has_error(connection_)) {
            return true;
        }
        disconnect();
        int screenNumber = 0;
        connection_ = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection_)) {
            *error = QStringLiteral("Could not connect to the X server (DISPLAY=%1).")
                         .arg(QString::fromLocal8Bit(qgetenv("DISPLAY")));
            disconnect();
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
            xcb_screen_next(&it);
        }
        root_ = it.data->root;
        xcb_shm_query_version_reply_t* shm =
            xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr);
        useShm_ = shm != nullptr;
        std::free(shm);
        return true;
    }

    bool useXfixes() {
        if (!xfixesChecked_) {
            xfixesChecked_ = true;
            xcb_xfixes_query_version_reply_t* reply = xcb_xfixes_query_version_reply(
                connection_, xcb_xfixes_query_version(connection_, 4, 0), nullptr);
            xfixes_ = reply != nullptr;
            std::free(reply);
        }
        return xfixes_;
    }

    void disconnect() {
        xfixesChecked_ = false;
        segments_.forgetConnection();
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
            connection_ = nullptr;
        }
    }

    // The screenshot on a shared segment, the image living in the segment itself; nothing when
    // the server fails, and the plain road's answer when memory cannot be shared after all.
    std::optional<QImage> grabShared(const QRect& area) {
        const std::size_t bytes = std::size_t(area.width()) * std::size_t(area.height()) * 4;
        ShmSegmentPool::Segment* segment = segments_.acquire(connection_, bytes);
        if (segment == nullptr) {
            useShm_ = false; // a remote server, or no shared memory here
            return grabPlain(area);
        }
        xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
            connection_,
            xcb_shm_get_image(connection_, root_, std::int16_t(area.x()), std::int16_t(area.y()),
                              std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment->xid, 0),
            nullptr);
        const bool deep = reply != nullptr && reply->depth >= 24;
        std::free(reply);
        if (!deep) {
            segments_.release(segment);
            return std::nullopt;
        }
        // Maps the segment's pages in one call rather than one fault each; a no-op once mapped.
        madvise(segment->address, bytes, MADV_POPULATE_WRITE);
        makeOpaque(segment->address, bytes / 4);
        QImage image = segments_.wrap(segment, area.size(), QImage::Format_RGB32);
        segments_.trim(connection_);
        return image;
    }

    std::optional<QImage> grabPlain(const QRect& area) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, std::int16_t(area.x()),
                          std::int16_t(area.y()), std::uint16_t(area.width()),
                          std::uint16_t(area.height()), ~0u),
            nullptr);
        if (reply == nullptr) {
            return std::nullopt;
        }
        const int length = xcb_get_image_data_length(reply);
        const bool complete = reply->depth >= 24 && length >= area.width() * area.height() * 4;
        QImage image;
        if (complete) {
            image = QImage(area.size(), QImage::Format_RGB32);
            if (!image.isNull()) {
                copyRows(xcb_get_image_data(reply), image);
            }
        }
        std::free(reply);
        return complete ? std::optional(image) : std::nullopt;
    }

    // Qt's RGB32 wants the server's padding byte opaque.
    static void makeOpaque(std::uint8_t* pixels, std::size_t count) {
        auto* words = reinterpret_cast<std::uint32_t*>(pixels);
        for (std::size_t i = 0; i < count; ++i) {
            words[i] |= 0xff000000u;
        }
    }

    // The server's 32-bit pixels are BGRX in memory, which is Qt's RGB32 on little-endian hosts
    // once the padding byte is made opaque; copying and marking happen in one pass.
    static void copyRows(const std::uint8_t* pixels, QImage& image) {
        const std::size_t width = std::size_t(image.width());
        uchar* bits = image.bits();
        const qsizetype stride = image.bytesPerLine();
        for (int y = 0; y < image.height(); ++y) {
            const auto* in =
                reinterpret_cast<const std::uint32_t*>(pixels + width * 4 * std::size_t(y));
            auto* out = reinterpret_cast<std::uint32_t*>(bits + stride * y);
            for (std::size_t x = 0; x < width; ++x) {
                out[x] = in[x] | 0xff000000u;
            }
        }
    }

    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    bool useShm_ = false;
    bool xfixesChecked_ = false;
    bool xfixes_ = false;
    ShmSegmentPool segments_;
};

Grabber& grabber() {
    static auto* instance = new Grabber; // lives as long as the process
    return *instance;
}

} // namespace

namespace x11 {

Result<std::vector<Display>> displays() {
    return grabber().displays();
}

std::optional<QPoint> pointerPixel() {
    return grabber().pointer();
}

Result<QImage> screenshot(const Display& display, QSize pixelSize, bool withPointer) {
    Result<QImage> image = grabber().grab(display.pixelRect);
    if (auto* pixels = std::get_if<QImage>(&image); pixels != nullptr && withPointer) {
        grabber().drawPointer(display.pixelRect, *pixels);
    }
    if (auto* pixels = std::get_if<QImage>(&image);
        pixels != nullptr && pixelSize.isValid() && pixelSize != pixels->size()) {
        *pixels = pixels->scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace x11
} // namespace ScreenCapture
