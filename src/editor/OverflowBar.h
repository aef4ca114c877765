#pragma once

#include <QWidget>
#include <climits>
#include <vector>

class QAction;
class QMenu;
class QToolButton;

// One row of controls, like a toolbar: items on the left, spare width, items on the right. When
// the row is too narrow it first tightens its spacing, then moves items into an overflow menu
// at its right end, least needed first, so that it fits any window down to the editor's
// minimum width and never makes the window wider.
class OverflowBar : public QWidget {
public:
    enum class Side { left, right };
    static constexpr int kKeep = INT_MAX; // a drop rank for items that never leave the row

    OverflowBar(int height, QWidget* parent = nullptr);

    // Adds `item`, shown, after the others on its side, `gap` points after the previous one. Items
    // leave the row in ascending `dropRank`. `standIn` is the item's entry in the overflow menu; a
    // button without one gets an entry that presses it.
    void addItem(QWidget* item, Side side, int gap, int dropRank, QAction* standIn = nullptr);
    // Shows or hides an item, as setVisible() would; a shown item may still be in the menu.
    void setItemShown(QWidget* item, bool shown);

    QToolButton* overflowButton() const { return overflow_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Item {
        QWidget* widget;
        Side side;
        int gap;
        int dropRank;
        QAction* standIn;
        bool ownStandIn; // made here for a button: refreshed from it when the menu opens
        bool shown = true;
        bool inRow = true;
    };
    struct Spacing {
        int margin;
        int middle; // least room between the two sides
        int gapPercent;
    };

    static QSize itemSize(const QWidget* widget);
    int widthOf(const std::vector<bool>& inRow, const Spacing& spacing, bool withOverflow) const;
    void relayout();
    void place(const Spacing& spacing, bool withOverflow);
    void fillMenu();

    int height_;
    std::vector<Item> items_;
    QToolButton* overflow_;
    QMenu* menu_;
};
