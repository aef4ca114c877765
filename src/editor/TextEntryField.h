#pragma once

#include <QPlainTextEdit>
#include <functional>

// The floating field a text mark is typed into. It shows the words as the mark will: the mark's
// font at the view's scale, no inner margins, lines wrapped at the field's width; it keeps its
// lower-left corner where the mark starts and grows upwards as lines are added.
//
// Return and Escape end typing, and so does focus moving to another widget of the same window;
// leaving the window (another program, the colour picker, a menu) does not, so that typing goes
// on when the user comes back. Shift+Return starts a new line; Tab inserts nothing.
class TextEntryField : public QPlainTextEdit {
public:
    explicit TextEntryField(QWidget* parent, std::function<void()> onFinish);

    // Places the field with its lower-left corner at `bottomLeft` (parent coordinates), `width`
    // wide; its height follows the lines.
    void anchor(QPoint bottomLeft, int width);

    // The text as the field shows it: each wrapped line ends in a line break.
    QString textAsShown() const;

    // Stops reporting: the owner is finishing by itself.
    void detach() { onFinish_ = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void finish();
    void fitToLines();

    std::function<void()> onFinish_;
    QPoint bottomLeft_;
};
