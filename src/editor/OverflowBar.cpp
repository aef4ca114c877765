/*
 * Lays out a fixed-height row of widgets on two sides and moves those that do not fit into a popup
 * menu behind an overflow button. addItem, setItemShown and every resize rerun relayout, which
 * uses widthOf to choose a spacing and which items stay in the row, then calls place to set
 * geometry and hide the rest. The menu is filled only when it is about to open, from items that
 * are shown but not in the row.
 */
#include "editor/OverflowBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <algorithm>
#include <numeric>

namespace {

// Room between the overflow button and the nearest right-side item, counted by widthOf and
// subtracted by place alike, so measured and placed widths agree.
constexpr int kOverflowGap = 4;

} // namespace

OverflowBar::OverflowBar(int height, QWidget* parent) : QWidget(parent), height_(height) {
    setFixedHeight(height);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    overflow_ = new QToolButton(this);
    overflow_->setObjectName(QStringLiteral("overflow"));
    overflow_->setText(QStringLiteral("\u00bb"));
    overflow_->setToolTip(tr("More"));
    overflow_->setAccessibleName(tr("More"));
    overflow_->setAutoRaise(true);
    overflow_->setFixedSize(24, 28);
    overflow_->setFocusPolicy(Qt::NoFocus);
    overflow_->setPopupMode(QToolButton::InstantPopup);
    overflow_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    menu_ = new QMenu(this);
    overflow_->setMenu(menu_);
    // Stays hidden until relayout finds that some item has to leave the row.
    overflow_->hide();
    // Filling the menu on aboutToShow lets each entry pick up its button's current text, icon,
    // enabled and selected state.
    connect(menu_, &QMenu::aboutToShow, this, &OverflowBar::fillMenu);
}

void OverflowBar::addItem(QWidget* item, Side side, int gap, int dropRank, QAction* standIn) {
    item->setParent(this);
    // Decided before standIn is replaced below, since that replacement makes it non-null: only
    // actions made here are later refreshed from their button, and a caller's own standIn is left
    // as given.
    const bool ownStandIn = standIn == nullptr && qobject_cast<QAbstractButton*>(item) != nullptr;
    if (standIn == nullptr) {
        if (auto* button = qobject_cast<QAbstractButton*>(item)) {
            standIn = new QAction(this);
            connect(standIn, &QAction::triggered, button, &QAbstractButton::click);
        }
    }
    if (standIn != nullptr) {
        // The action carries the widget it stands for as its data.
        standIn->setData(QVariant::fromValue<QObject*>(item));
    }
    items_.push_back(Item{item, side, gap, dropRank, standIn, ownStandIn});
    relayout();
    updateGeometry();
}

void OverflowBar::setItemShown(QWidget* item, bool shown) {
    for (Item& each : items_) {
        // Only a real change relayouts, so setting the same state again costs nothing.
        if (each.widget == item && each.shown != shown) {
            each.shown = shown;
            relayout();
            updateGeometry();
        }
    }
}

// An item's width in the row is its size hint raised to both minimum hints and capped at its
// maximum size; widthOf and place both use it.
QSize OverflowBar::itemSize(const QWidget* widget) {
    return widget->sizeHint()
        .expandedTo(widget->minimumSizeHint())
        .expandedTo(widget->minimumSize())
        .boundedTo(widget->maximumSize());
}

int OverflowBar::widthOf(const std::vector<bool>& inRow, const Spacing& spacing,
                         bool withOverflow) const {
    // Example with margin 12, middle 16 and full gaps: one left item 30 wide and two right items
    // 40 and 20 wide with gap 8 give 24 + 30 + 40 + 20 + 8 + 16 = 138.
    int width = 2 * spacing.margin;
    bool sideUsed[2] = {false, false};
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!inRow[i]) {
            continue;
        }
        // Index 0 is left and 1 is right; the first item on each side adds no gap before it.
        bool& used = sideUsed[items_[i].side == Side::right];
        // Gaps scale by the spacing's percent with integer division, so a gap of 5 at 50 percent
        // adds 2.
        width += itemSize(items_[i].widget).width() +
                 (used ? items_[i].gap * spacing.gapPercent / 100 : 0);
        used = true;
    }
    if (sideUsed[0] && sideUsed[1]) {
        width += spacing.middle;
    }
    if (withOverflow) {
        width += overflow_->width() + kOverflowGap;
    }
    return width;
}

QSize OverflowBar::sizeHint() const {
    std::vector<bool> shown(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        shown[i] = items_[i].shown;
    }
    // Roomy spacing with every shown item and no overflow button: the width at which relayout
    // needs neither tightening nor the menu.
    return QSize(widthOf(shown, Spacing{12, 16, 100}, false), height_);
}

QSize OverflowBar::minimumSizeHint() const {
    std::vector<bool> kept(items_.size());
    bool anyLeaves = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // Only kKeep items must stay; with tight spacing, plus the overflow button whenever some
        // shown item could leave, this is the narrowest width relayout can fit.
        kept[i] = items_[i].shown && items_[i].dropRank == kKeep;
        anyLeaves = anyLeaves || (items_[i].shown && !kept[i]);
    }
    return QSize(widthOf(kept, Spacing{6, 8, 50}, anyLeaves), height_);
}

void OverflowBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Which spacing and which items fit depends on width(), so every resize redoes the layout.
    relayout();
}

void OverflowBar::relayout() {
    std::vector<bool> inRow(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        inRow[i] = items_[i].shown;
    }
    // Committing the flags to items_ before placing lets fillMenu later see which shown items were
    // dropped.
    const auto apply = [&](const Spacing& spacing, bool withOverflow) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            items_[i].inRow = inRow[i];
        }
        place(spacing, withOverflow);
    };
    // Roomy as designed, else tighter, else the least needed items go into the menu.
    for (const Spacing& spacing : {Spacing{12, 16, 100}, Spacing{6, 8, 50}}) {
        if (widthOf(inRow, spacing, false) <= width()) {
            apply(spacing, false);
            return;
        }
    }
    std::vector<std::size_t> order(items_.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps insertion order among equal ranks, so of two items with the same rank the
    // earlier-added one leaves first.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return items_[a].dropRank < items_[b].dropRank;
    });
    const Spacing tight{6, 8, 50};
    for (std::size_t i : order) {
        // Fit is checked before each drop, so dropping stops as soon as the row fits; kKeep items
        // are never dropped, and once nothing droppable remains the tight layout is applied as it
        // stands.
        if (widthOf(inRow, tight, true) <= width()) {
            break;
        }
        if (inRow[i] && items_[i].dropRank != kKeep) {
            inRow[i] = false;
        }
    }
    apply(tight, true);
}

void OverflowBar::place(const Spacing& spacing, bool withOverflow) {
    // Heights are capped at the bar and centred: a 28-high item in a 40-high bar sits at y 6.
    const auto centred = [this](QWidget* w, int x) {
        const QSize size = itemSize(w);
        const int h = std::min(size.height(), height_);
        w->setGeometry(x, (height_ - h) / 2, size.width(), h);
        w->show();
    };
    int x = spacing.margin;
    bool first = true;
    for (Item& item : items_) {
        if (item.side != Side::left) {
            continue;
        }
        if (!item.inRow) {
            item.widget->hide();
            continue;
        }
        // The first left item starts right at the margin.
        x += first ? 0 : item.gap * spacing.gapPercent / 100;
        centred(item.widget, x);
        x += itemSize(item.widget).width();
        first = false;
    }
    int right = width() - spacing.margin;
    if (withOverflow) {
        right -= overflow_->width();
        overflow_->move(right, (height_ - overflow_->height()) / 2);
        overflow_->show();
        right -= kOverflowGap;
    } else {
        overflow_->hide();
    }
    // The right side is laid out from its last item backwards.
    int gapAfter = 0;
    // Walking backwards, each item's gap lies to its left, so it is subtracted before the
    // next-earlier item; the leftmost right item's gap is never used, as in widthOf.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (it->side != Side::right) {
            continue;
        }
        if (!it->inRow) {
            it->widget->hide();
            continue;
        }
        right -= gapAfter + itemSize(it->widget).width();
        centred(it->widget, right);
        gapAfter = it->gap * spacing.gapPercent / 100;
    }
}

void OverflowBar::fillMenu() {
    menu_->clear();
    for (const Item& item : items_) {
        // Skips items the caller hid, items still in the row and items without an action.
        if (!item.shown || item.inRow || item.standIn == nullptr) {
            continue;
        }
        // button is non-null whenever ownStandIn is set, because addItem sets it only for a
        // QAbstractButton.
        if (auto* button = qobject_cast<QAbstractButton*>(item.widget); item.ownStandIn) {
            // Icon-only buttons fall back to their tooltip for the entry's text.
            const QString text = button->text().isEmpty() ? button->toolTip() : button->text();
            item.standIn->setText(text);
            item.standIn->setIcon(button->icon());
            item.standIn->setEnabled(button->isEnabled());
            // A "selected" property makes the entry checkable and mirrors its value; without one
            // the entry is a plain action.
            const QVariant selected = button->property("selected");
            item.standIn->setCheckable(selected.isValid());
            item.standIn->setChecked(selected.toBool());
        }
        menu_->addAction(item.standIn);
    }
}
