#include "capture/SelectionView.h"

#include "platform/Dispatch.h"
#include "platform/SystemFont.h"
#include "platform/SystemPalette.h"
#include "shared/ImageSpace.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>
#include <cstdint>
#include <cstring>

SelectionView::SelectionView(QScreen* screen, const ScreenInfo& info, const QImage& frozen,
                             const QImage& dimmed)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint),
      screen_(screen), info_(info), frozen_(frozen), dimmed_(dimmed.isNull() ? frozen : dimmed) {
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Pictavo Selection"));
    frozen_.setDevicePixelRatio(info.scale);
    dimmed_.setDevicePixelRatio(info.scale);
    // Every pixel is painted, so Qt need not clear the window first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Nor need it paint them again when the overlay becomes the active window: nothing here
    // looks different then (a full-screen repaint at 4K is some 30 ms).
    QPalette same = palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        same.setBrush(QPalette::Inactive, r, same.brush(QPalette::Active, r));
    }
    setPalette(same);
}

namespace {

using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Words16 = std::uint16_t __attribute__((vector_size(32)));

// Black at alpha 0.28 over each channel: c × 184 / 255, rounded, as the painter blends it; the
// alpha byte opaque. Sixteen bytes at a time: at 4K this runs in the hot key's path.
void shadeRow(const uchar* in, uchar* out, int bytes) {
    constexpr int alphaByte = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 3 : 0; // 0xAARRGGBB in memory
    Bytes16 opaque{};
    for (int i = alphaByte; i < 16; i += 4) {
        opaque[i] = 255;
    }
    int x = 0;
    for (; x + 16 <= bytes; x += 16) {
        Bytes16 pixels;
        std::memcpy(&pixels, in + x, sizeof pixels);
        Words16 wide = __builtin_convertvector(pixels, Words16) * 184 + 128;
        wide = (wide + (wide >> 8)) >> 8; // exact division by 255 for these values
        const Bytes16 shaded = __builtin_convertvector(wide, Bytes16) | opaque;
        std::memcpy(out + x, &shaded, sizeof shaded);
    }
    for (; x < bytes; ++x) {
        out[x] = x % 4 == alphaByte ? uchar(255) : uchar((unsigned(in[x]) * 184u + 127u) / 255u);
    }
}

} // namespace

QImage SelectionView::dimmed(const QImage& frozen) {
    if (frozen.isNull()) {
        return frozen;
    }
    QImage shaded(frozen.size(), QImage::Format_RGB32);
    if (shaded.isNull()) {
        return frozen; // no memory for a copy: shaded while painting instead
    }
    const QImage source = frozen.format() == QImage::Format_RGB32
                              ? frozen
                              : frozen.convertToFormat(QImage::Format_RGB32);
    uchar* bits = shaded.bits(); // taken once: scanLine() on a shared image is not thread-safe
    const qsizetype stride = shaded.bytesPerLine();
    const int bands = std::min(16, source.height());
    Dispatch::concurrentlyFor(bands, [&](int band) {
        const int first = int(std::int64_t(source.height()) * band / bands);
        const int last = int(std::int64_t(source.height()) * (band + 1) / bands);
        for (int y = first; y < last; ++y) {
            shadeRow(source.constScanLine(y), bits + stride * y, source.width() * 4);
        }
    });
    return shaded;
}

QRect SelectionView::selectionArea() const {
    if (currentRect_.width() <= 0 || currentRect_.height() <= 0) {
        return {};
    }
    // The label box hangs below the selection; the outline and antialiasing reach a little out.
    const QFontMetricsF metrics(SystemFont::font(12, QFont::DemiBold));
    const QRectF label = labelBox(
        currentRect_, QSizeF(metrics.horizontalAdvance(sizeLabel(currentRect_)), metrics.height()));
    const QRectF up = currentRect_.united(label);
    return ImageSpace::toRaster(up, height()).toAlignedRect().adjusted(-3, -3, 3, 3);
}

void SelectionView::selectionChanged() {
    const QRect now = selectionArea();
    update(painted_.united(now));
    painted_ = now;
}

QPointF SelectionView::viewPoint(QPointF widgetPosition) const {
    return ImageSpace::fromWidget(widgetPosition, height());
}

void SelectionView::pressAt(QPointF p) {
    startPoint_ = p;
    currentRect_ = QRectF();
    selectionChanged();
}

void SelectionView::dragTo(QPointF p) {
    if (!startPoint_) {
        return;
    }
    const QPointF s = *startPoint_;
    currentRect_ = QRectF(std::min(p.x(), s.x()), std::min(p.y(), s.y()), std::abs(p.x() - s.x()),
                          std::abs(p.y() - s.y()));
    selectionChanged();
}

void SelectionView::release() {
    startPoint_.reset();
    if (currentRect_.width() > 3 && currentRect_.height() > 3 && screen_) {
        const QRectF global(info_.frame.x() + currentRect_.x(), info_.frame.y() + currentRect_.y(),
                            currentRect_.width(), currentRect_.height());
        report({global, info_, frozen_, std::nullopt});
        return;
    }
    report({});
}

void SelectionView::cancel() {
    report({});
}

void SelectionView::report(const Result& result) {
    if (auto done = onFinish) {
        done(result);
    }
}

void SelectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        cancel();
    } else if (event->button() == Qt::LeftButton) {
        pressAt(viewPoint(event->position()));
    }
}

void SelectionView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        dragTo(viewPoint(event->position()));
    }
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        release();
    }
}

void SelectionView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
    }
    // Every other key is swallowed: the overlay is not a place to type.
}

QString SelectionView::sizeLabel(const QRectF& r) {
    return QStringLiteral("%1 \u00D7 %2").arg(qint64(r.width())).arg(qint64(r.height()));
}

QRectF SelectionView::labelBox(const QRectF& r, QSizeF text) {
    qreal y = r.y() - text.height() - 16;
    if (y <= 4) {
        y = 4;
    }
    const QRectF box(r.x(), y, text.width() + 12, text.height() + 6);
    const qreal left = std::floor(box.left()), bottom = std::floor(box.top());
    return QRectF(left, bottom, std::ceil(box.left() + box.width()) - left,
                  std::ceil(box.top() + box.height()) - bottom);
}

void SelectionView::showEvent(QShowEvent* event) {
    paintedSinceShown_ = false;
    QWidget::showEvent(event);
}

bool SelectionView::event(QEvent* event) {
    // Qt posts a whole-window update when a window is shown; when the window system's expose
    // came first, the screen is already painted and that update would paint all of it again.
    if (event->type() == QEvent::UpdateLater && paintedSinceShown_) {
        return true;
    }
    return QWidget::event(event);
}

void SelectionView::paintEvent(QPaintEvent* event) {
    paintedSinceShown_ = true;
    QPainter painter(this);
    // Only what needs painting: a drag repaints the selection's neighbourhood, not the screen.
    const QRect area = event->rect();
    const qreal scale = dimmed_.devicePixelRatio();
    painter.drawImage(area, dimmed_,
                      QRectF(QPointF(area.topLeft()) * scale, QSizeF(area.size()) * scale));
    if (dimmed_.cacheKey() == frozen_.cacheKey()) {
        painter.fillRect(area, QColor::fromRgbF(0, 0, 0, 0.28f)); // no shaded copy was made
    }
    if (currentRect_.width() <= 0 || currentRect_.height() <= 0) {
        return;
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    ImageSpace::enter(painter, height()); // view space, y up
    // The hole shows the screen as it is, undimmed.
    ImageSpace::drawUpright(painter, currentRect_, [&](QPainter& up) {
        const QRectF raster = ImageSpace::toRaster(currentRect_, height());
        const qreal s = frozen_.devicePixelRatio();
        up.drawImage(
            QRectF(QPointF(0, 0), currentRect_.size()), frozen_,
            QRectF(raster.x() * s, raster.y() * s, raster.width() * s, raster.height() * s));
    });
    painter.setPen(QPen(SystemPalette::color(SystemColor::blue), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(currentRect_);

    const QString label = sizeLabel(currentRect_);
    const QFont font = SystemFont::font(12, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QSizeF text(metrics.horizontalAdvance(label), metrics.height());
    const QRectF box = labelBox(currentRect_, text);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 4, 4);
    painter.fillPath(rounded, QColor::fromRgbF(0, 0, 0, 0.75f));
    ImageSpace::drawUpright(
        painter, QRectF(box.x() + 6, box.y() + 3, text.width(), text.height()), [&](QPainter& up) {
            up.setFont(font);
            up.setPen(Qt::white);
            up.drawText(QRectF(QPointF(0, 0), text), Qt::AlignLeft | Qt::AlignTop, label);
        });
}
