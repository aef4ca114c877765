// show-scene motion|video|flash: the moving parts of the recording benchmarks
// (bench/record-scenes).
//   motion  a full-screen picture that slides by every frame: every pixel changes 60 times a second
//   video   a 854×480 "video window" of a photo-like picture panned at 30 frames a second
//   flash   a black screen that turns white for 200 ms at the moment a beep starts playing on the
//           default sound output, every 1.5 s: audio and picture can be lined up in a recording
// Prints "shown" once its window is on the screen.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Smooth value noise with a few octaves: reads like a photograph to an encoder.
QImage photoLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    const int cell = 32;
    const int gw = width / cell + 2, gh = height / cell + 2;
    std::vector<float> grid(std::size_t(gw * gh * 3));
    for (float& v : grid) {
        v = float(random.bounded(256));
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float fy = float(y) / cell;
        const int y0 = int(fy);
        const float ty = fy - float(y0);
        for (int x = 0; x < width; ++x) {
            const float fx = float(x) / cell;
            const int x0 = int(fx);
            const float tx = fx - float(x0);
            int rgb[3];
            for (int c = 0; c < 3; ++c) {
                const auto at = [&](int gx, int gy) {
                    return grid[std::size_t((gy * gw + gx) * 3 + c)];
                };
                const float top = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
                const float bottom = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
                const float grain = float(random.bounded(24)) - 12;
                rgb[c] = std::clamp(int(top * (1 - ty) + bottom * ty + grain), 0, 255);
            }
            row[x] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
    return image;
}

// Slides a picture through a window at a steady rate. The picture lives in a pixmap on the X
// server and each frame is one CopyArea, so the scene costs the server a copy and this program
// nearly nothing: what is being timed is the recorder, not the scene.
int slide(const QImage& picture, QRect where, int framesPerSecond) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "show-scene: no X server\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&it);
    }
    xcb_screen_t* screen = it.data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(c, screen->root_depth, window, screen->root, std::int16_t(where.x()),
                      std::int16_t(where.y()), std::uint16_t(where.width()),
                      std::uint16_t(where.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, window, std::uint16_t(picture.width()),
                      std::uint16_t(picture.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    const int strip = 16;
    for (int y = 0; y < picture.height(); y += strip) {
        const int rows = std::min(strip, picture.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(picture.width()),
                      std::uint16_t(rows), 0, std::int16_t(y), 0, screen->root_depth,
                      std::uint32_t(picture.bytesPerLine() * rows), picture.constScanLine(y));
    }
    xcb_map_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("shown\n");
    std::fflush(stdout);

    const int span = picture.width() - where.width();
    const auto interval = std::chrono::nanoseconds(1000000000 / framesPerSecond);
    auto next = std::chrono::steady_clock::now();
    for (long step = 0;; ++step) {
        const long x = (step * 7) % (2 * span);
        xcb_copy_area(c, pixmap, window, gc, std::int16_t(x < span ? x : 2 * span - x),
                      std::int16_t(step % 8), 0, 0, std::uint16_t(where.width()),
                      std::uint16_t(where.height()));
        // A round trip per frame: the server draws each frame before the next is sent.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (xcb_connection_has_error(c)) {
            return 0;
        }
        next += interval;
        std::this_thread::sleep_until(next);
    }
}

class Flash : public QWidget {
public:
    Flash()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setWhite(bool white) {
        white_ = white;
        repaint(); // now, not at the next turn of the event loop
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), white_ ? Qt::white : Qt::black);
    }

private:
    bool white_ = false;
};

// Plays silence and a beep every 1.5 s through its own low-latency stream; for each beep it
// works out when the first beep sample will be heard and has the window flash at that moment.
void playBeeps(Flash* window, std::atomic<bool>& running) {
    constexpr int rate = 48000;
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, rate, 1};
    pa_buffer_attr buffer{};
    buffer.maxlength = std::uint32_t(-1);
    buffer.tlength = std::uint32_t(rate * 4 / 100); // 10 ms of floats
    buffer.prebuf = std::uint32_t(-1);
    buffer.minreq = std::uint32_t(-1);
    buffer.fragsize = std::uint32_t(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "show-scene", PA_STREAM_PLAYBACK, nullptr, "beeps",
                                      &spec, nullptr, &buffer, &error);
    if (stream == nullptr) {
        std::fprintf(stderr, "show-scene: no sound output: %s\n", pa_strerror(error));
        return;
    }
    const int chunk = rate / 200; // 5 ms
    std::vector<float> silence(std::size_t(chunk), 0.0f);
    std::vector<float> tone(std::size_t(chunk), 0.0f);
    QElapsedTimer clock;
    clock.start();
    qint64 nextBeepMs = 1000;
    int toneLeft = 0;
    long long toneSample = 0;
    while (running) {
        const bool starts = toneLeft == 0 && clock.elapsed() >= nextBeepMs;
        if (starts) {
            toneLeft = rate / 5; // 200 ms
            toneSample = 0;
            nextBeepMs += 1500;
        }
        const std::vector<float>* data = &silence;
        if (toneLeft > 0) {
            for (int i = 0; i < chunk; ++i, ++toneSample) {
                tone[std::size_t(i)] =
                    0.5f * float(std::sin(2 * M_PI * 1000 * double(toneSample) / rate));
            }
            toneLeft = std::max(0, toneLeft - chunk);
            data = &tone;
        }
        pa_simple_write(stream, data->data(), data->size() * sizeof(float), &error);
        if (starts) {
            // Everything written so far plays before the last sample just written: the beep's
            // first sample is heard one chunk before that.
            const pa_usec_t latency = pa_simple_get_latency(stream, &error);
            const qint64 heardInUs = qint64(latency) - qint64(chunk) * 1000000 / rate;
            const qint64 wait = std::max<qint64>(0, heardInUs / 1000);
            QMetaObject::invokeMethod(window, [window, wait] {
                QTimer::singleShot(int(wait), Qt::PreciseTimer, window, [window] {
                    window->setWhite(true);
                    QTimer::singleShot(200, window, [window] { window->setWhite(false); });
                });
            });
        }
    }
    pa_simple_drain(stream, &error);
    pa_simple_free(stream);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    std::unique_ptr<QWidget> window;
    std::atomic<bool> running{true};
    std::thread beeps;
    if (mode == "motion") {
        return slide(photoLike(screen.width() * 2, screen.height() + 8), screen, 60);
    } else if (mode == "video") {
        return slide(photoLike(854 * 2, 480 + 8), {screen.right() - 854 - 40, 60, 854, 480}, 30);
    } else if (mode == "flash") {
        auto* flash = new Flash;
        window.reset(flash);
        window->setGeometry(screen);
        beeps = std::thread([flash, &running] { playBeeps(flash, running); });
    } else {
        std::fprintf(stderr, "usage: %s motion|video|flash\n", argv[0]);
        return 64;
    }
    window->show();
    QTimer::singleShot(300, [] {
        std::printf("shown\n");
        std::fflush(stdout);
    });
    const int status = app.exec();
    running = false;
    if (beeps.joinable()) {
        beeps.join();
    }
    return status;
}
