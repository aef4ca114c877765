/*
 * Paints a synthetic desktop as it looks at any frame index: a wallpaper, a top panel with a
 * clock, icons, a text editor that types and scrolls, a terminal printing a build log, a
 * preferences dialog made of live Qt widgets, a photo viewer dragged along a curve, and the
 * pointer. Every moving part is a function of the frame index alone, so asking for the same index
 * again paints the same picture. Scene builds the costly pieces once (the wallpaper, the
 * noise-generated landscape photo and the dialog's widget tree) and render() paints the layers in
 * a fixed order onto a copy of the wallpaper. GifClip::screen returns that 1440x900 desktop, and
 * GifClip::frame returns it shrunk to 900x563.
 */
#include "GifClip.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRadialGradient>
#include <QRadioButton>
#include <QSlider>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// These are the desktop's size in pixels and the height of each window's title bar, which every
// frame and content offset below is laid out from.
constexpr int kWidth = 1440, kHeight = 900;
constexpr int kTitle = 30;

// Smooth value noise and its fractal sum, for the photo.
double lattice(int x, int y, int seed) {
    // Hashes the integer point and seed into a value in [0, 1] by multiplying, adding,
    // xor-shifting and keeping the low 16 bits over 65535. Equal inputs always give the same
    // value, which makes the photo reproducible.
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u +
                      std::uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xffff) / 65535.0;
}

// Value noise interpolates bilinearly between the four surrounding lattice values, using the
// smoothstep weights 3t² − 2t³. The result is continuous across cell edges and stays within [0,
// 1]. For example, at x = 2.5 the weight fx is 0.5, and so is sx.
double noise(double x, double y, int seed) {
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = lattice(xi, yi, seed), b = lattice(xi + 1, yi, seed);
    const double c = lattice(xi, yi + 1, seed), d = lattice(xi + 1, yi + 1, seed);
    // The first bracket is the top edge interpolated by sx; the result is blended toward the
    // bottom edge by sy.
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Each octave multiplies the frequency by 2.03, halves the amplitude and uses seed + o. Dividing
// by the summed amplitudes keeps the result in [0, 1]; for five octaves that sum is 0.96875.
double fractal(double x, double y, int seed, int octaves = 5) {
    double sum = 0, amplitude = 0.5, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * noise(x, y, seed + o);
        total += amplitude;
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    return sum / total;
}

// Rounds and then clamps, so 255.6 becomes 255 and −0.4 becomes 0.
int clampByte(double v) {
    return std::clamp(int(std::lround(v)), 0, 255);
}

// Blends each channel linearly. Clamping t lets callers pass over-range weights, such as the cloud
// strength, which then simply saturate at b. The result is always opaque.
QRgb mix(QRgb a, QRgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return qRgb(clampByte(qRed(a) + (qRed(b) - qRed(a)) * t),
                clampByte(qGreen(a) + (qGreen(b) - qGreen(a)) * t),
                clampByte(qBlue(a) + (qBlue(b) - qBlue(a)) * t));
}

// A landscape at dusk with sensor noise: sky with clouds, the sun, two mountain ridges, a lake
// that mirrors the sky, a grassy shore. Smooth gradients, fine texture and noise at once, which
// is what makes photos hard for a 256-colour palette.
QImage landscape(int w, int h) {
    // Pixels are written directly through scanLine, which relies on each RGB32 pixel being one
    // QRgb.
    QImage image(w, h, QImage::Format_RGB32);
    // The fixed seed makes the sensor noise identical on every run.
    std::uint32_t random = 12345;
    const auto jitter = [&random] {
        // A linear congruential step; the top byte taken modulo 7, minus 3, gives a grain of −3 to
        // +3 per call.
        random = random * 1664525u + 1013904223u;
        return int((random >> 24) % 7) - 3;
    };
    // For a 400-pixel-high photo, the horizon is at y = 248 and the shore at y = 328.
    const double horizon = 0.62 * h, shore = 0.82 * h;
    // The sky blends from blue at the top to orange at the horizon along t^1.6, so the blue holds
    // longer. It adds an exponential glow around the sun, a flat disc within 14 px of the sun's
    // centre, and clouds wherever the fractal exceeds 0.52.
    const auto sky = [&](double x, double y) {
        const double t = y / horizon;
        QRgb c = mix(qRgb(52, 92, 168), qRgb(246, 184, 132), std::pow(t, 1.6));
        const double sunX = 0.68 * w, sunY = 0.42 * h;
        const double d = std::hypot(x - sunX, y - sunY);
        c = mix(c, qRgb(255, 236, 190), std::exp(-d / 38.0) * 0.9);
        if (d < 14) {
            c = qRgb(255, 248, 224);
        }
        const double cloud = fractal(x / 70.0, y / 22.0, 11);
        if (cloud > 0.52) {
            c = mix(c, qRgb(250, 226, 214), (cloud - 0.52) * 3.2);
        }
        return c;
    };
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The two ridge heights depend only on x but are recomputed for every pixel: the far
            // ridge rises up to 70 px below 40 % of the height, the near one up to 60 px below 52
            // %.
            const double far = 0.40 * h + 70 * fractal(x / 140.0, 0.5, 21, 6);
            const double near = 0.52 * h + 60 * fractal(x / 90.0, 3.5, 31, 6);
            QRgb c;
            // The order of the branches sets the layering from top to bottom: sky above the far
            // ridge line, then the far range, the near range, the lake, and finally the shore.
            if (y < far && y < horizon) {
                c = sky(x, y);
            } else if (y < near && y < horizon) {
                const double shade = fractal(x / 25.0, y / 18.0, 41);
                c = mix(qRgb(108, 112, 150), qRgb(150, 140, 168), shade);
                // The far range warms with depth below its ridge line, reaching a 0.4 tint 160 px
                // down; beyond that, mix clamps the weight.
                c = mix(c, qRgb(226, 170, 150), (y - far) / 160.0 * 0.4);
            } else if (y < horizon) {
                const double shade = fractal(x / 12.0, y / 9.0, 51);
                c = mix(qRgb(46, 66, 48), qRgb(92, 104, 60), shade);
            } else if (y < shore) {
                // The lake mirrors the sky above the horizon, broken up by ripples.
                const double ripple = 6 * (fractal(x / 40.0, y / 2.5, 61) - 0.5);
                // Reflects y about the horizon, so horizon + 10 samples horizon − 10, with the
                // ripple shifting it. sky() knows nothing of the ridges, so the lake mirrors only
                // sky, and the clamp keeps the sample inside the sky band.
                const double mirrored = std::clamp(2 * horizon - y + ripple * 4, 0.0, horizon - 1);
                // The reflection is pulled 35 % toward deep blue so the water reads darker than
                // the sky.
                c = mix(sky(x + ripple * 3, mirrored), qRgb(30, 50, 80), 0.35);
            } else {
                const double grass = fractal(x / 6.0, y / 3.0, 71);
                const double patch = fractal(x / 60.0, y / 30.0, 81);
                // The two weights can sum to 1.2, which mix clamps at the brighter colour.
                c = mix(qRgb(58, 92, 34), qRgb(132, 120, 60), grass * 0.7 + patch * 0.5);
                // Flowers in four colours, denser towards the front.
                const double bloom = noise(x / 3.0, y / 3.0, 91);
                // The threshold falls from 0.93 at the shore to 0.83 at the bottom edge, so more
                // noise values pass it and more flowers appear toward the front.
                const double density = 0.93 - 0.10 * (y - shore) / (h - shore);
                if (bloom > density) {
                    static const QRgb petals[] = {qRgb(214, 40, 60), qRgb(246, 206, 60),
                                                  qRgb(150, 80, 200), qRgb(240, 240, 250)};
                    // Integer division gives each 7x7 block one colour. Because lattice never
                    // exceeds 1, multiplying by 3.99 keeps the index within 0 to 3.
                    const int kind = int(lattice(x / 7, y / 7, 101) * 3.99);
                    // The petal colour reaches full strength once the noise exceeds the threshold
                    // by 1/12.
                    c = mix(c, petals[kind], std::min(1.0, (bloom - density) * 12));
                }
            }
            // Each channel gets its own grain value, which is the sensor noise that makes the
            // photo hard to palettise.
            line[x] = qRgb(clampByte(qRed(c) + jitter()), clampByte(qGreen(c) + jitter()),
                           clampByte(qBlue(c) + jitter()));
        }
    }
    return image;
}

// A diagonal three-stop gradient with two translucent radial glows over it. Each glow fades to
// zero alpha at its radius, so its edge never shows.
QImage wallpaper() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient base(0, 0, kWidth, kHeight);
    base.setColorAt(0, QColor(36, 52, 98));
    base.setColorAt(0.6, QColor(92, 58, 120));
    base.setColorAt(1, QColor(168, 80, 104));
    p.fillRect(image.rect(), base);
    p.setRenderHint(QPainter::Antialiasing);
    for (const auto& [centre, radius, colour] :
         {std::tuple{QPointF(300, 700), 520.0, QColor(250, 140, 90, 90)},
          std::tuple{QPointF(1200, 200), 420.0, QColor(90, 200, 230, 70)}}) {
        QRadialGradient glow(centre, radius);
        glow.setColorAt(0, colour);
        glow.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
        p.fillRect(image.rect(), glow);
    }
    return image;
}

const QStringList& documentLines() {
    static const QStringList lines = [] {
        const QString text = QStringLiteral(
            "Meeting notes, Thursday. Present: Ana, Brian, Chen, Dolores and Emeka. "
            "The release candidate is built every night from the main branch; the GIF recorder "
            "and the screen recorder land this week. Brian showed the tray menu on three "
            "desktops: KDE Plasma, GNOME with the AppIndicator extension and Xfce. On a plain "
            "X11 session without a compositor the selection overlay now shows the frozen "
            "screenshot under its dimming, which looks right everywhere. Open questions: how "
            "large may a recording grow before we warn; whether the upload endpoint should "
            "accept several files at once; which palette the toasts use in the dark theme. "
            "Chen measured capture at 0.3 ms for a full-HD screen over shared memory and 1.7 ms "
            "at 4K. Dolores asked for a keyboard shortcut reference in the menu. Action items: "
            "Ana writes the packaging notes, Emeka checks the Wayland portals on sway and "
            "GNOME 44, Chen profiles the PNG writer on the old laptop, Brian reviews the text "
            "recognition settings. Next meeting in two weeks, same room, same time. Remember "
            "that the build machine is shared: one build at a time, and always with the lock. "
            "The benchmark numbers go into the closing note of every issue, with the load of "
            "the machine at the time they were taken, so that they can be compared later.");
        QFont font("DejaVu Sans");
        font.setPixelSize(14);
        const QFontMetrics metrics(font);
        QStringList out;
        QString line;
        for (const QString& word : text.split(' ')) {
            const QString candidate = line.isEmpty() ? word : line + ' ' + word;
            // If the candidate line would overflow, the finished line is emitted and the word
            // starts the next one. A single word wider than 610 px at the very start would emit an
            // empty line first and then stand alone, still over-wide.
            if (metrics.horizontalAdvance(candidate) > 610) {
                out << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        // The last partial line is flushed only here, after the loop.
        out << line << QString() << QStringLiteral("TODO");
        for (int i = 1; i <= 30; ++i) {
            out << QStringLiteral("%1. Follow up on item %2 of the list with the owner.")
                       .arg(i)
                       .arg(i * 7 % 31);
        }
        return out;
    }();
    return lines;
}

// The value of n % 9 picks the kind of line: 0 is a command, 4 a warning, 7 a link step, and
// anything else a compile step. Because 7 and 12 share no factor, n*7 % 12 visits all twelve file
// names. For example, n = 13 gives a warning for "platform/gif/GifWriter" at 53:18.
QString terminalLine(int n) {
    static const char* const files[] = {
        "capture/CaptureManager", "capture/OutputPaths",    "editor/Annotation",
        "editor/CanvasDocument",  "editor/Pixellate",       "platform/Dispatch",
        "platform/FrameStream",   "platform/gif/GifWriter", "recording/GIFRecorder",
        "sharing/Uploader",       "sharing/PinWindow",      "app/ToastCenter"};
    const int file = (n * 7) % 12;
    switch (n % 9) {
    case 0:
        // The command's n is a multiple of 9, so n = 9 names the target and n = 18 leaves the
        // argument empty.
        return QStringLiteral("$ ninja -C build/test %1").arg(n % 2 ? "platform_tests" : "");
    case 4:
        return QStringLiteral("../src/%1.cpp:%2:%3: warning: unused variable 'frame' "
                              "[-Wunused-variable]")
            .arg(files[file])
            .arg(40 + n % 300)
            .arg(5 + n % 17);
    case 7:
        return QStringLiteral("[%1/%2] Linking CXX executable bench/encode-gif")
            .arg(n % 310)
            .arg(312);
    default:
        return QStringLiteral(
                   "[%1/%2] Building CXX object src/CMakeFiles/pictavo_core.dir/%3.cpp.o")
            .arg(n % 310)
            .arg(312)
            .arg(files[file]);
    }
}

// Uses the same n % 9 cases as terminalLine, so each kind of line keeps its own colour.
QColor terminalColour(int n) {
    switch (n % 9) {
    case 0:
        return QColor(138, 226, 52);
    case 4:
        return QColor(252, 233, 79);
    case 7:
        return QColor(114, 159, 207);
    default:
        return QColor(211, 215, 207);
    }
}

// How many lines the terminal has printed by frame `i`: a build that bursts, pauses, bursts.
int printedLines(int i) {
    // A trickle of one line per 24 frames, plus a burst of half a line per frame over frames 90 to
    // 260 (85 lines), plus one line per frame over frames 520 to 600 (80 lines). Frame 200 gives
    // 24 + 8 + 55 = 87.
    int lines = 24 + i / 24;
    lines += std::clamp(i - 90, 0, 170) / 2;
    lines += std::clamp(i - 520, 0, 80);
    return lines;
}

// Smoothstep easing makes each move start and stop gently; t is clamped, so points outside a
// segment stay at its ends.
QPointF lerp(QPointF a, QPointF b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double s = t * t * (3 - 2 * t);
    return a + (b - a) * s;
}

// The photo viewer's top-left corner: still, then dragged up and across along a curve and back
// part of the way, then still again.
constexpr int kDragStart = 200, kDragTurn = 320, kDragEnd = 400;

// Still before frame 200, an outbound leg to frame 320, a return leg to frame 400, then still
// again. At frame 260, t = 0.5, so the eased midpoint (450, 255) is lifted by the full 90 px of
// the sine arc to (450, 165).
QPointF photoWindowAt(int i) {
    const QPointF start(200, 400), far(700, 110), end(420, 260);
    if (i < kDragStart) {
        return start;
    }
    if (i >= kDragEnd) {
        return end;
    }
    if (i < kDragTurn) {
        const double t = double(i - kDragStart) / (kDragTurn - kDragStart);
        return lerp(start, far, t) + QPointF(0, -90 * std::sin(t * M_PI));
    }
    // The return leg has no arc, so the curve joins it at `far` without a jump, since the sine
    // term is zero at t = 1.
    return lerp(far, end, double(i - kDragTurn) / (kDragEnd - kDragTurn));
}

// Between keys the pointer eases from one point to the next. During the drag it follows the window
// plus the grip, so it stays on the title bar. The keys at 195 and 200 share one point, so the
// pointer rests on the grip before the drag begins.
QPointF pointerAt(int i) {
    struct Key {
        int frame;
        QPointF at;
    };
    const QPointF grip(150, 15); // where the pointer holds the title bar
    static const std::vector<Key> keys = {{0, {520, 360}},
                                          {60, {540, 380}},
                                          {170, {560, 300}},
                                          {195, QPointF(200, 400) + grip},
                                          {kDragStart, QPointF(200, 400) + grip},
                                          {kDragEnd, QPointF(420, 260) + grip},
                                          {450, QPointF(420, 260) + grip},
                                          {470, {930, 690}},
                                          {500, {1020, 690}},
                                          {520, {640, 420}},
                                          {560, {700, 470}},
                                          {600, {1100, 300}}};
    if (i >= kDragStart && i < kDragEnd) {
        // The drag frames return here, before the key search, so the keys at kDragStart and
        // kDragEnd only anchor the segments on either side.
        return photoWindowAt(i) + grip;
    }
    for (std::size_t k = 1; k < keys.size(); ++k) {
        if (i < keys[k].frame) {
            const Key& a = keys[k - 1];
            const Key& b = keys[k];
            // For example, at frame 30 the pointer is halfway from key 0 to key 60, so t = 0.5 and
            // it sits at (530, 370).
            return lerp(a.at, b.at, double(i - a.frame) / double(b.frame - a.frame));
        }
    }
    // Frames at or after the last key, 600, keep the final position.
    return keys.back().at;
}

// The arrow's tip is at (0, 0), so `at` is the pointer's hotspot after the translation.
void drawPointer(QPainter& p, QPointF at) {
    QPainterPath arrow;
    arrow.moveTo(0, 0);
    arrow.lineTo(0, 17);
    arrow.lineTo(4.5, 13);
    arrow.lineTo(7.5, 20);
    arrow.lineTo(10, 19);
    arrow.lineTo(7, 12.5);
    arrow.lineTo(12, 12.5);
    arrow.closeSubpath();
    // Saving and restoring the painter stops the translation, pen and brush from leaking into the
    // layers painted after the pointer.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(at);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    p.restore();
}

// Paints only the shadow, title bar, border, title text and the three buttons; the caller fills
// the window body afterwards.
void drawWindowFrame(QPainter& p, const QRect& frame, const QString& title, bool active) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Six rounded rectangles, each growing by one pixel and shifted 3 px down, stack their alpha
    // so the shadow is darkest next to the frame.
    for (int s = 1; s <= 6; ++s) { // a soft shadow
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 14));
        p.drawRoundedRect(QRectF(frame).adjusted(-s, -s + 3, s, s + 3), 8 + s, 8 + s);
    }
    // Antialiasing is switched off so the title bar fill and the 1 px border land on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(frame.topLeft(), QSize(frame.width(), kTitle)),
               active ? QColor(235, 235, 237) : QColor(246, 246, 247));
    p.setPen(QColor(180, 180, 186));
    // A 1 px pen outline covers one pixel past the right and bottom edges, so the rectangle is
    // shrunk by one to keep the border inside the frame.
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(active ? QColor(40, 40, 44) : QColor(130, 130, 136));
    p.drawText(QRect(frame.left(), frame.top(), frame.width(), kTitle), Qt::AlignCenter, title);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor buttons[] = {QColor(237, 106, 94), QColor(245, 191, 79), QColor(98, 197, 84)};
    for (int b = 0; b < 3; ++b) {
        p.setPen(Qt::NoPen);
        p.setBrush(buttons[b]);
        // The button centres sit 20, 42 and 64 px left of the right edge, on the title bar's
        // middle line.
        p.drawEllipse(QPointF(frame.right() - 20 - b * 22, frame.top() + kTitle / 2.0), 6, 6);
    }
    p.restore();
}

} // namespace

// Holds the wallpaper and the photo, computed once when the Scene is built; the live dialog with
// pointers to the controls that dialogAt() drives; and the last rendering of the dialog together
// with the state key it was made from.
struct GifClip::Scene {
    QImage background = wallpaper();
    QImage photo = landscape(640, 400);
    QWidget dialog;
    QLineEdit* name = nullptr;
    QComboBox* format = nullptr;
    QCheckBox* pointer = nullptr;
    QCheckBox* audio = nullptr;
    QRadioButton* gif = nullptr;
    QSlider* quality = nullptr;
    QProgressBar* progress = nullptr;
    QImage dialogPixels;
    QString dialogState;

    Scene() {
        // The Fusion style is set on the dialog and, further down, on every child, so the dialog's
        // look does not follow the desktop's style.
        QStyle* fusion = QStyleFactory::create("Fusion");
        dialog.setStyle(fusion);
        auto* form = new QFormLayout;
        name = new QLineEdit;
        format = new QComboBox;
        format->addItems({"PNG", "GIF", "MP4"});
        pointer = new QCheckBox("Show the pointer");
        audio = new QCheckBox("Record system audio");
        gif = new QRadioButton("Animated GIF");
        auto* video = new QRadioButton("Video (MP4)");
        // The video option starts checked, so the dialog shows "Video (MP4)" until the GIF option
        // is checked.
        video->setChecked(true);
        quality = new QSlider(Qt::Horizontal);
        quality->setRange(0, 100);
        progress = new QProgressBar;
        progress->setRange(0, 100);
        form->addRow("File name:", name);
        form->addRow("Format:", format);
        form->addRow("", pointer);
        form->addRow("", audio);
        form->addRow("Record as:", gif);
        form->addRow("", video);
        form->addRow("Quality:", quality);
        form->addRow("Upload:", progress);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(new QPushButton("Cancel"));
        auto* apply = new QPushButton("Apply");
        apply->setDefault(true);
        buttons->addWidget(apply);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addLayout(form);
        layout->addStretch();
        layout->addLayout(buttons);
        // This runs after the layouts are attached, so findChildren reaches every control now
        // parented to the dialog.
        for (QWidget* w : dialog.findChildren<QWidget*>()) {
            w->setStyle(fusion);
        }
        QFont font("DejaVu Sans");
        font.setPixelSize(13);
        dialog.setFont(font);
        dialog.resize(420, 330);
        // With WA_DontShowOnScreen, show() lays the dialog out and marks it visible without any
        // window appearing, which lets render() paint it offscreen.
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        dialog.show();
    }

    // The dialog's widgets as they are at frame `i`, rendered again only when they change.
    const QImage& dialogAt(int i) {
        // Each control follows a clamped ramp of the frame index. Letters are typed at one per two
        // frames from frame 480, so frame 490 shows "Recor". The slider moves two steps per frame
        // from frame 455 and holds at 85 from frame 498. The upload reaches 100 at frame 580.
        const QString typed = QStringLiteral("Recording of the build");
        const int letters = std::clamp((i - 480) / 2, 0, int(typed.size()));
        const int slider = std::clamp((i - 455) * 2, 0, 85);
        const int upload = std::clamp((i - 490) * 100 / 90, 0, 100);
        const bool withPointer = i >= 465;
        const bool withAudio = i >= 475 && i < 545;
        const bool asGif = i >= 470;
        const int formatIndex = i >= 500 ? 1 : 0;
        // All seven values go into one key string. The widgets are updated and re-rendered only
        // when the key differs from the last one, so frames where nothing in the dialog moves
        // reuse the cached image.
        const QString state = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                                  .arg(letters)
                                  .arg(slider)
                                  .arg(upload)
                                  .arg(withPointer)
                                  .arg(withAudio)
                                  .arg(asGif)
                                  .arg(formatIndex);
        if (state != dialogState) {
            dialogState = state;
            name->setText(typed.left(letters));
            quality->setValue(slider);
            progress->setValue(upload);
            pointer->setChecked(withPointer);
            audio->setChecked(withAudio);
            gif->setChecked(asGif);
            format->setCurrentIndex(formatIndex);
            // A fresh image starts uninitialised, so it is filled with the window colour first;
            // any pixel the widgets leave unpainted then shows the dialog background.
            dialogPixels = QImage(dialog.size(), QImage::Format_RGB32);
            dialogPixels.fill(dialog.palette().window().color());
            dialog.render(&dialogPixels);
        }
        // The returned reference points at the cached image and stays valid until a later call
        // changes the state.
        return dialogPixels;
    }

    void drawPanel(QPainter& p, int i) {
        p.fillRect(QRect(0, 0, kWidth, 26), QColor(30, 30, 32));
        QFont font("DejaVu Sans");
        font.setPixelSize(13);
        p.setFont(font);
        p.setPen(QColor(236, 236, 236));
        p.drawText(QRect(14, 0, 200, 26), Qt::AlignVCenter, "Activities");
        p.drawText(QRect(110, 0, 200, 26), Qt::AlignVCenter, "Text Editor");
        // The clock starts at 14:03:07 at frame 0. Seconds roll over into the minute with
        // two-digit padding.
        const int seconds = 7 + i / fps;
        p.drawText(QRect(0, 0, kWidth, 26), Qt::AlignCenter,
                   QStringLiteral("Thu 14:%1:%2")
                       .arg(3 + seconds / 60, 2, 10, QLatin1Char('0'))
                       .arg(seconds % 60, 2, 10, QLatin1Char('0')));
        p.drawText(QRect(kWidth - 150, 0, 136, 26), Qt::AlignVCenter | Qt::AlignRight,
                   "EN   100 %");
    }

    void drawIcons(QPainter& p) {
        QFont font("DejaVu Sans");
        font.setPixelSize(12);
        p.setFont(font);
        const QStringList names = {"Home", "Projects", "Trash"};
        for (int k = 0; k < names.size(); ++k) {
            // Three icons stand on the right edge, 90 px apart from y = 620, each with its label
            // centred in a strip wider than the icon.
            const QRect icon(kWidth - 90, 620 + k * 90, 48, 48);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(90 + k * 50, 150, 220 - k * 40));
            p.drawRoundedRect(icon, 10, 10);
            p.setPen(Qt::white);
            p.drawText(QRect(icon.left() - 30, icon.bottom() + 4, 108, 18), Qt::AlignCenter,
                       names[k]);
        }
    }

    void drawEditor(QPainter& p, int i) {
        const QRect frame(36, 48, 700, 560);
        // The editor's title bar shows as active before frame 190 and again from frame 510, the
        // frames where neither the photo viewer nor the dialog is active.
        drawWindowFrame(p, frame, "notes.txt \u2013 Text Editor", i < 190 || i >= 510);
        const QRect menu(frame.left() + 1, frame.top() + kTitle, frame.width() - 2, 24);
        p.fillRect(menu, QColor(246, 246, 247));
        QFont font("DejaVu Sans");
        font.setPixelSize(13);
        p.setFont(font);
        p.setPen(QColor(50, 50, 54));
        int x = menu.left() + 10;
        // Menu items are placed left to right, each advanced by its own text width plus an 18 px
        // gap.
        for (const char* item : {"File", "Edit", "View", "Search", "Tools", "Help"}) {
            p.drawText(QPoint(x, menu.top() + 17), item);
            x += p.fontMetrics().horizontalAdvance(item) + 18;
        }
        const QRect text(frame.left() + 1, menu.bottom() + 1, frame.width() - 2,
                         frame.bottom() - menu.bottom() - 1);
        p.fillRect(text, Qt::white);
        p.fillRect(QRect(text.topLeft(), QSize(44, text.height())), QColor(244, 244, 246));
        p.save();
        p.setClipRect(text);
        font.setPixelSize(14);
        p.setFont(font);
        const int lineHeight = 21;
        // From frame 510 the text scrolls 5 px per frame for 72 frames, 360 px in all.
        const int scroll = std::clamp(i - 510, 0, 72) * 5; // scrolled smoothly, 5 px a frame
        // Copying the lines keeps the insertion below from changing the shared static list.
        QStringList lines = documentLines();
        const QString typing =
            QStringLiteral("Added after the meeting: the GIF recorder keeps its frames compactly.");
        const int typed = std::clamp(int((i - 20) * 0.45), 0, int(typing.size()));
        lines.insert(11, typing.left(typed));
        for (int n = 0; n < lines.size(); ++n) {
            const int baseline = text.top() + 20 + n * lineHeight - scroll;
            // Lines more than one line height outside the text area are skipped, and the clip
            // rectangle trims the partly visible ones.
            if (baseline < text.top() - lineHeight || baseline > text.bottom() + lineHeight) {
                continue;
            }
            p.setPen(QColor(150, 150, 156));
            p.drawText(QRect(text.left(), baseline - 15, 38, 20), Qt::AlignRight,
                       QString::number(n + 1));
            p.setPen(QColor(28, 28, 30));
            p.drawText(QPoint(text.left() + 54, baseline), lines[n]);
            // The caret blinks on for 6 frames and off for 6 at the end of the typed text, and
            // only while the editor is active.
            if (n == 11 && i < 190 && (i / 6) % 2 == 0) {
                const int caret =
                    text.left() + 54 + p.fontMetrics().horizontalAdvance(lines[n]) + 1;
                p.fillRect(QRect(caret, baseline - 14, 2, 18), QColor(28, 28, 30));
            }
        }
        p.restore();
    }

    void drawTerminal(QPainter& p, int i) {
        const QRect frame(760, 48, 650, 430);
        drawWindowFrame(p, frame, "build \u2014 ~/pictavo", false);
        const QRect text(frame.left() + 1, frame.top() + kTitle, frame.width() - 2,
                         frame.height() - kTitle - 1);
        p.fillRect(text, QColor(36, 10, 30));
        QFont mono("DejaVu Sans Mono");
        mono.setPixelSize(12);
        p.setFont(mono);
        const int lineHeight = 16;
        // The text area is 399 px high, which gives (399 − 8) / 16 = 24 visible rows.
        const int visible = (text.height() - 8) / lineHeight;
        const int last = printedLines(i);
        p.save();
        p.setClipRect(text);
        for (int row = 0; row < visible; ++row) {
            // The rows show the last 24 printed lines. printedLines never returns less than 24 for
            // frames from 0 on, so n starts at 0.
            const int n = last - visible + row;
            p.setPen(terminalColour(n));
            p.drawText(QPoint(text.left() + 6, text.top() + 14 + row * lineHeight),
                       terminalLine(n));
        }
        p.restore();
    }

    void drawDialog(QPainter& p, int i) {
        const QImage& pixels = dialogAt(i);
        // The frame is sized to the dialog image plus the 1 px border and the title bar, so the
        // widgets fill its body exactly.
        const QRect frame(780, 500, pixels.width() + 2, pixels.height() + kTitle + 1);
        drawWindowFrame(p, frame, "Preferences", i >= 450 && i < 510);
        p.drawImage(frame.left() + 1, frame.top() + kTitle, pixels);
    }

    void drawPhotoViewer(QPainter& p, int i) {
        const QPointF at = photoWindowAt(i);
        // The position is truncated to whole pixels, so the dragged window moves in 1 px steps.
        const QRect frame(at.toPoint(), QSize(photo.width() + 2, photo.height() + kTitle + 1));
        // The viewer is drawn after the dialog, so while it is dragged it covers the dialog and
        // the terminal.
        drawWindowFrame(p, frame, "IMG_2041.jpg \u2014 Image Viewer", i >= 190 && i < 450);
        p.drawImage(frame.left() + 1, frame.top() + kTitle, photo);
    }

    QImage render(int i) {
        // Each frame paints onto a fresh copy of the wallpaper, so nothing from the previous frame
        // survives.
        QImage image = background.copy();
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Later layers cover earlier ones: the panel and icons, then the editor, terminal, dialog
        // and photo viewer, with the pointer on top of everything.
        drawPanel(p, i);
        drawIcons(p);
        drawEditor(p, i);
        drawTerminal(p, i);
        drawDialog(p, i);
        drawPhotoViewer(p, i);
        drawPointer(p, pointerAt(i));
        return image;
    }
};

// The Scene is built eagerly, so the landscape, the wallpaper and the dialog widgets are paid for
// once, and a QApplication must already exist.
GifClip::GifClip() : scene_(std::make_unique<Scene>()) {}
GifClip::~GifClip() = default;

QImage GifClip::screen(int index) {
    return scene_->render(index);
}

QImage GifClip::frame(int index) {
    // Scaling 1440x900 by 0.625 gives 900x562.5, so 563 keeps the aspect ratio within a pixel.
    // IgnoreAspectRatio forces exactly that size, and SmoothTransformation filters the reduction.
    return screen(index).scaled(900, 563, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
