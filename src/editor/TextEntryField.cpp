#include "editor/TextEntryField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>

TextEntryField::TextEntryField(QWidget* parent, std::function<void()> onFinish)
    : QPlainTextEdit(parent), onFinish_(std::move(onFinish)) {
    setFrameStyle(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    setViewportMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    // Only the viewport paints its (translucent) base; the frame behind it paints nothing.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(true);
    connect(document(), &QTextDocument::contentsChanged, this, &TextEntryField::fitToLines);
}

void TextEntryField::anchor(QPoint bottomLeft, int width) {
    bottomLeft_ = bottomLeft;
    setFixedWidth(width);
    fitToLines();
}

void TextEntryField::fitToLines() {
    qreal height = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        height += document()->documentLayout()->blockBoundingRect(block).height();
    }
    const int h = std::max(1, int(std::ceil(height)));
    setGeometry(bottomLeft_.x(), bottomLeft_.y() - h, width(), h);
    verticalScrollBar()->setValue(0); // everything fits: nothing to scroll
}

QString TextEntryField::textAsShown() const {
    QStringList lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        document()->documentLayout()->blockBoundingRect(block); // lays the block out
        const QTextLayout* layout = block.layout();
        const QString text = block.text();
        if (layout == nullptr || layout->lineCount() <= 1) {
            lines << text;
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            QString part = text.mid(line.textStart(), line.textLength());
            if (i + 1 < layout->lineCount()) {
                // A soft wrap breaks after spaces; the line break takes their place.
                while (part.endsWith(QLatin1Char(' '))) {
                    part.chop(1);
                }
            }
            lines << part;
        }
    }
    return lines.join(QLatin1Char('\n'));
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
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->accept(); // a mark's text has no use for tabs, and focus stays here
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextEntryField::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // Typing ends when another widget of this window takes the focus. When the window itself
    // loses it (another program, a dialog, a menu or popup), the field keeps its place and gets
    // the focus back with the window.
    const QWidget* next = QApplication::focusWidget();
    if (next != nullptr && next != this && next->window() == window()) {
        finish();
    }
}
