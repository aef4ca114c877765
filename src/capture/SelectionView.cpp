#include "capture/SelectionView.h"

#include "shared/ImageSpace.h"
#include "platform/SystemFont.h"
#include "platform/SystemPalette.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>

SelectionView::SelectionView(QScreen* screen, const ScreenInfo& info, const QImage& frozen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint),
      screen_(screen), info_(info), frozen_(frozen) {
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Pictavo Selection"));
    frozen_.setDevicePixelRatio(info.scale);
}

QPointF SelectionView::viewPoint(QPointF widgetPosition) const {
    return ImageSpace::fromWidget(widgetPosition, height());
}

void SelectionView::pressAt(QPointF p) {
    startPoint_ = p;
    currentRect_ = QRectF();
    update();
}

void SelectionView::dragTo(QPointF p) {
    if (!startPoint_) {
        return;
    }
    const QPointF s = *startPoint_;
    currentRect_ = QRectF(std::min(p.x(), s.x()), std::min(p.y(), s.y()), std::abs(p.x() - s.x()),
                          std::abs(p.y() - s.y()));
    update();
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

void SelectionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), frozen_);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.28f));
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
