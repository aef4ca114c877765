#pragma once

#include <QPlainTextEdit>
#include <functional>

// The floating field a text mark is typed into. Return, Escape and leaving the field all end
// typing and keep what was typed; Shift+Return starts a new line.
class TextEntryField : public QPlainTextEdit {
public:
    explicit TextEntryField(QWidget* parent, std::function<void()> onFinish);

    // Stops reporting: the owner is finishing by itself.
    void detach() { onFinish_ = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void finish();

    std::function<void()> onFinish_;
};
