/*
 * Builds and runs one toast window: the constructor lays out a card with an accent icon, a message
 * cut to two lines and an optional action button, all sized from the wrapped text. The owner sets
 * onDismiss, then calls present, which shows the window, fades it in where the session allows
 * window opacity, and starts a single-shot timer scaled by Timing. The timer, a card click and the
 * action button all go through requestDismiss to onDismiss, which leaves removal to whoever set
 * it. dismissAnimated clears onDismiss so later triggers do nothing, then fades out and deletes
 * the panel. Hovering pauses the timer, and leaving restarts it while onDismiss is still set.
 */
#include "toasts/ToastPanel.h"

#include "platform/IconRegistry.h"
#include "platform/Session.h"
#include "platform/SystemFont.h"
#include "platform/WindowDesktops.h"
#include "toasts/ClickThroughView.h"
#include "toasts/ToastCardGeometry.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTextLayout>

namespace {

// The message as shown: wrapped at `width`, at most two lines, the second cut with an ellipsis.
std::pair<QString, QSizeF> fitMessage(const QString& message, const QFont& font, qreal width) {
    QTextLayout layout(message, font);
    QTextOption option;
    // WrapAtWordBoundaryOrAnywhere breaks inside a word only when that word alone is wider than
    // width, so a long path still wraps instead of running past the card.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<QTextLine> lines;
    // Every line is created, not just two, so that lines.size() > 2 can later tell that text was
    // cut off.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.push_back(line);
    }
    layout.endLayout();
    const QFontMetricsF metrics(font);
    QString shown;
    qreal widest = 0;
    const std::size_t count = std::min<std::size_t>(lines.size(), 2);
    for (std::size_t i = 0; i < count; ++i) {
        QString text = message.mid(lines[i].textStart(), lines[i].textLength());
        // When a third line exists, the second line is rebuilt from its own start through the end
        // of the message, with newlines and space runs collapsed by simplified, then cut to width
        // with an ellipsis. With exactly two lines it is shown as laid out.
        if (i == 1 && lines.size() > 2) {
            text = metrics.elidedText(message.mid(lines[i].textStart()).simplified(),
                                      Qt::ElideRight, width);
        }
        text = text.trimmed();
        // Trimming comes before measuring so trailing spaces don't widen the label, and the clamp
        // keeps the label from ever asking for more than width.
        widest = std::max(widest, std::min(width, metrics.horizontalAdvance(text)));
        shown += (i == 0 ? QString() : QStringLiteral("\n")) + text;
    }
    // The height counts at least one line, so an empty message still gets one line's height; for
    // example, a line spacing of 17.3 with two lines gives ceil(34.6) = 35.
    return {shown, QSizeF(std::ceil(widest), std::ceil(metrics.lineSpacing() *
                                                       qreal(std::max<std::size_t>(count, 1))))};
}

} // namespace

// The window flags come from WindowDesktops for the notification role, and the card is built here,
// so the size and accessible name are fixed before present runs.
ToastPanel::ToastPanel(ToastKind kind, const QString& message,
                       const std::optional<ToastAction>& action, Timing timing)
    : QWidget(nullptr, WindowDesktops::floatingFlags(WindowDesktops::FloatingRole::notification)),
      kind_(kind), message_(message), timing_(timing) {
    // Showing without activation, together with NoFocus, keeps the toast from taking the focus
    // away from the window the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    // The timeout goes through requestDismiss, so a stray timeout after dismissAnimated has
    // cleared onDismiss does nothing.
    connect(&timer_, &QTimer::timeout, this, [this] { requestDismiss(); });
    buildCard(action);
    // Off Wayland the window starts fully transparent so that present's fade-in runs from 0; on
    // Wayland the opacity is left alone, because present skips the fade there.
    if (!Session::isWayland()) {
        setWindowOpacity(0);
    }
}

void ToastPanel::buildCard(const std::optional<ToastAction>& action) {
    const QColor accent = SystemPalette::color(ToastStyle::accent(kind_));
    card_ = new ClickThroughView(accent, this);
    // The handler holds a QPointer, so a click that arrives after the panel is gone is dropped
    // instead of calling into a deleted object.
    card_->onClick = [self = QPointer<ToastPanel>(this)] {
        if (self) {
            self->requestDismiss();
        }
    };

    label_ = new QLabel(card_);
    label_->setFont(SystemFont::font(13, QFont::Medium));
    QPalette white = label_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    label_->setPalette(white);
    // The message is measured with the label's own font, so the measured size matches what the
    // label draws.
    const auto [shown, labelSize] =
        fitMessage(message_, label_->font(), ToastCardGeometry::labelMaxWidth);
    label_->setText(shown);
    // The plain-text format keeps a message that looks like markup from being rendered as rich
    // text.
    label_->setTextFormat(Qt::PlainText);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);

    std::optional<QSizeF> buttonSize;
    if (action) {
        // Ampersands are doubled because QPushButton treats a single & as a mnemonic marker;
        // otherwise the & would vanish from the title.
        button_ = new QPushButton(
            QString(action->title).replace(QLatin1Char('&'), QLatin1String("&&")), card_);
        button_->setFont(SystemFont::font(12, QFont::DemiBold));
        button_->setFocusPolicy(Qt::NoFocus);
        button_->setFlat(true);
        button_->setCursor(Qt::PointingHandCursor);
        button_->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 6px; }")
                .arg(accent.name()));
        // The button is sized now because the card size and the button's position both depend on
        // its size.
        button_->adjustSize();
        buttonSize = QSizeF(button_->size());
        // The handler is kept so that actionTapped can run it before dismissing.
        pendingAction_ = action->handler;
        connect(button_, &QPushButton::clicked, this, [this] { actionTapped(); });
    }

    // The card size comes from the measured label and, when there is one, the button; rounding up
    // to whole pixels keeps fractional sizes from being clipped.
    const QSizeF size = ToastCardGeometry::cardSize(labelSize, buttonSize);
    const int w = qCeil(size.width()), h = qCeil(size.height());
    setFixedSize(w, h);
    card_->setGeometry(0, 0, w, h);

    auto* icon = new QLabel(card_);
    icon->setPixmap(
        IconRegistry::bundledIcon(QString::fromLatin1(ToastStyle::symbol(kind_)), accent)
            .pixmap(20, 20));
    // The 20-pixel icon sits 14 pixels in from the left and is centred vertically; for example, h
    // = 56 gives y = 18.
    icon->setGeometry(14, (h - 20) / 2, 20, 20);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The label starts at x 44, which is the icon's 14 + 20 plus a 10-pixel gap, and it is centred
    // vertically in the card.
    label_->setGeometry(44, qRound((h - labelSize.height()) / 2), qCeil(labelSize.width()),
                        qCeil(labelSize.height()));
    if (button_) {
        // The button is right-aligned with the same 14-pixel margin that the icon has on the left.
        button_->move(w - 14 - button_->width(), (h - button_->height()) / 2);
    }
    // Error toasts prefix the spoken name so that screen readers announce the kind as well as the
    // text; both the window and the card carry this name.
    const QString spoken =
        kind_ == ToastKind::error ? QStringLiteral("Error. ") + message_ : message_;
    setAccessibleName(spoken);
    card_->setAccessibleName(spoken);
}

// Reduced motion replaces any fade with 120 ms, and the Timing scale applies after that; for
// example, 220 at scale 0.5 gives 110, and reduced motion at scale 0.5 gives 60.
int ToastPanel::fadeMs(int normalMs) const {
    return qRound((timing_.reducedMotion ? 120 : normalMs) * timing_.scale);
}

void ToastPanel::present() {
    if (!onDismiss) {
        return; // dismissed before it was ever shown (evicted within a burst)
    }
    // The floating setup and the 12-pixel rounded clip are applied just before show, on each call
    // to present.
    WindowDesktops::prepareFloating(this, WindowDesktops::FloatingRole::notification);
    WindowDesktops::clipToRoundedShape(this, 12);
    show();
    raise();
    if (Session::isWayland()) {
        restartTimer(); // Wayland windows have no opacity of their own: no fade
        return;
    }
    // The fade starts from the current opacity, which is 0 from the constructor; the animation is
    // parented to the panel and deletes itself when it stops.
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(fadeMs(220));
    fade->setStartValue(windowOpacity());
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // The display timer starts right away, so the fade-in time counts toward the display time.
    restartTimer();
}

void ToastPanel::restartTimer() {
    // The display time depends on the kind and is scaled; for example, 4000 ms at scale 0.01
    // becomes 40 ms.
    timer_.start(qRound(ToastStyle::displayTimeMs(kind_) * timing_.scale));
}

void ToastPanel::dismissAnimated() {
    // Stopping the timer and clearing onDismiss first makes any later timeout, click, hover exit
    // or present call do nothing.
    timer_.stop();
    onDismiss = nullptr;
    if (Session::isWayland()) {
        hide();
        deleteLater();
        return;
    }
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(fadeMs(180));
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    // The finished connection exists, but the animation is deleted here without ever starting, so
    // its lambda never runs and deleteLater is called only once.
    if (!isVisible()) {
        deleteLater(); // never shown: nothing to fade
        delete fade;
        return;
    }
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastPanel::requestDismiss() {
    // onDismiss is copied before the call, so the handler can reset or replace onDismiss while it
    // is running, as dismissAnimated does.
    if (auto dismiss = onDismiss) {
        dismiss(this);
    }
}

void ToastPanel::actionTapped() {
    // The action runs before dismissal; when there is no handler, a tap only dismisses the toast.
    if (pendingAction_) {
        pendingAction_();
    }
    requestDismiss();
}

void ToastPanel::enterEvent(QEnterEvent*) {
    timer_.stop(); // a card under the pointer stays
}

void ToastPanel::leaveEvent(QEvent*) {
    // Only a panel that has not been dismissed restarts its timer, and it restarts with the full
    // display time rather than the time that was left.
    if (onDismiss) {
        restartTimer();
    }
}
