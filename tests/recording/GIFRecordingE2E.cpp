// A real GIF recording of the test desktop's X server: a square that moves one step every 150 ms
// is recorded through the screen's own frame stream and read back from the written file.
#include "recording/GIFRecorder.h"
#include "support/Desktop.h"
#include "support/EventLoop.h"
#include "support/GifDecoder.h"
#include "support/TempHome.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

constexpr QRgb kBackground = 0xff14a05a; // qRgb(20, 160, 90)
constexpr QRgb kSquare = 0xffc81e1e;     // qRgb(200, 30, 30)
constexpr int kSide = 180, kTop = 300, kFirstLeft = 100, kStep = 60;

// Covers the screen (bypassing the window manager): the square one step further right each time
// step() is called.
class MovingSquare : public QWidget {
public:
    MovingSquare()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {}
    void step() {
        ++steps_;
        repaint();
    }
    int steps() const { return steps_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(kBackground));
        p.fillRect(QRect(kFirstLeft + steps_ * kStep, kTop, kSide, kSide), QColor(kSquare));
    }

private:
    int steps_ = 0;
};

} // namespace

TEST(GIFRecordingE2E, aMovingPatternDecodesToItsFramesInOrderLoopingForever) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
    }
    TempHome home;
    const std::vector<ScreenInfo> screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    MovingSquare window;
    window.setGeometry(screen);
    window.show();
    ASSERT_TRUE(runEventLoopUntil([&] { return window.isVisible(); }));
    runEventLoopUntil([] { return false; }, 300); // mapped and painted
    Desktop::xdotool({"mousemove", QString::number(screen.right()),
                      QString::number(screen.bottom())}); // the pointer out of the way

    GIFRecorder recorder(12, 900);
    std::optional<std::optional<GIFRecorder::Failure>> started;
    recorder.start(screens.front(),
                   [&](std::optional<GIFRecorder::Failure> failure) { started = failure; });
    ASSERT_TRUE(runEventLoopUntil([&] { return started.has_value(); }, 20000));
    ASSERT_FALSE(started->has_value()) << (*started)->description.toStdString();

    QTimer stepper;
    QObject::connect(&stepper, &QTimer::timeout, [&] { window.step(); });
    stepper.start(150);
    runEventLoopUntil([&] { return window.steps() >= 12; }, 30000);
    stepper.stop();
    runEventLoopUntil([] { return false; }, 300);

    std::optional<GIFRecorder::StopResult> stopped;
    recorder.stop([&](GIFRecorder::StopResult result) { stopped = result; });
    ASSERT_TRUE(runEventLoopUntil([&] { return stopped.has_value(); }, 60000));
    const QString* path = std::get_if<QString>(&*stopped);
    ASSERT_NE(path, nullptr) << std::get<GIFRecorder::Failure>(*stopped).description.toStdString();

    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const GifDecoder::Animation gif = GifDecoder::decode(file.readAll());
    ASSERT_TRUE(gif.error.isEmpty()) << gif.error.toStdString();
    EXPECT_EQ(gif.version, "89a");
    EXPECT_EQ(gif.loopCount, 0);
    const double s = 900.0 / screen.width();
    EXPECT_EQ(gif.screen, QSize(900, qRound(screen.height() * s)));
    ASSERT_GE(gif.frames.size(), 6u) << "about 12 frames a second for over 1.8 s";

    // Each frame shows the pattern at one of its steps, exactly in the square's middle and in the
    // background around it, and the steps never go back.
    const int middle = qRound((kTop + kSide / 2) * s);
    int previous = -1, distinct = 0;
    for (std::size_t i = 0; i < gif.frames.size(); ++i) {
        const GifDecoder::Frame& frame = gif.frames[i];
        EXPECT_EQ(frame.delayHundredths, 8) << "frame " << i;
        int left = -1;
        for (int x = 0; x < frame.shown.width() && left < 0; ++x) {
            if (frame.shown.pixel(x, middle) == kSquare) {
                left = x;
            }
        }
        ASSERT_GE(left, 0) << "no square in frame " << i;
        const int step = qRound((left / s - kFirstLeft) / kStep);
        ASSERT_GE(step, previous) << "frame " << i << " goes back";
        distinct += step != previous;
        previous = step;
        const QPoint centre(qRound((kFirstLeft + step * kStep + kSide / 2) * s), middle);
        EXPECT_EQ(frame.shown.pixel(centre), kSquare) << "frame " << i;
        EXPECT_EQ(frame.shown.pixel(centre.x(), qRound((kTop - 40) * s)), kBackground)
            << "frame " << i;
        EXPECT_EQ(frame.shown.pixel(qRound((kFirstLeft + step * kStep + kSide + 40) * s), middle),
                  kBackground)
            << "frame " << i;
    }
    EXPECT_GE(distinct, 3) << "the square was seen moving";
}
