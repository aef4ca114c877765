#include "editor/TextEntryField.h"

#include <QKeyEvent>

TextEntryField::TextEntryField(QWidget* parent, std::function<void()> onFinish)
    : QPlainTextEdit(parent), onFinish_(std::move(onFinish)) {
    setFrameStyle(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
}

void TextEntryField::finish() {
    if (auto done = std::exchange(onFinish_, nullptr)) {
        done();
    }
}

void TextEntryField::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && (event->modifiers() & Qt::ShiftModifier)) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    if (isReturn || event->key() == Qt::Key_Escape) {
        finish();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextEntryField::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // A focus change caused by a popup of this field (its context menu) is not the end of typing.
    if (event->reason() != Qt::PopupFocusReason) {
        finish();
    }
}
