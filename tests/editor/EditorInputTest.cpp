// The editor window driven with real pointer and key input (xdotool through the X server) and
// checked on what the X server shows, what the clipboard holds and what is written.
#include "toasts/ClickThroughView.h"
#include "toasts/ToastCenter.h"
#include "editor/AnnotationCanvasView.h"
#include "editor/ColorWell.h"
#include "editor/EditorWindowController.h"
#include "sharing/PinWindow.h"
#include "support/Desktop.h"
#include "support/EventLoop.h"
#include "support/Pixels.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

// Runs xdotool while this process keeps handling its events, as a real program would.
void xdo(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(runEventLoopUntil([&] { return process.state() == QProcess::NotRunning; }, 30000));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void settle(int ms = 150) {
    QElapsedTimer clock;
    clock.start();
    runEventLoopUntil([&] { return clock.elapsed() > ms; }, ms + 1000);
}

QString windowId(const QWidget* window) {
    return QString::number(window->winId());
}

void activate(QWidget* window) {
    xdo({"windowactivate", "--sync", windowId(window)});
    ASSERT_TRUE(runEventLoopUntil([&] { return window->isActiveWindow(); }))
        << window->windowTitle().toStdString() << " did not become active";
}

// Sees the button's release reach this process: xdotool ends when the X server has the events,
// and a loaded machine may hand them to us later than that.
class ReleaseWatch : public QObject {
public:
    ReleaseWatch() { qApp->installEventFilter(this); }
    ~ReleaseWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        released = released || event->type() == QEvent::MouseButtonRelease;
        return false;
    }
    bool released = false;
};

// Runs a pointer chain that ends in a release, and returns once that release is handled (or
// after a while, when it went to another program's window).
void xdoPointer(const QStringList& arguments) {
    ReleaseWatch watch;
    xdo(arguments);
    runEventLoopUntil([&] { return watch.released; }, 3000);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Desktop::moveTo: no move to where the pointer already is, which xdotool's --sync waits out
// for 15 s and then may end the whole chain.
void clickAt(QPoint global) {
    xdoPointer(Desktop::moveTo(global, Desktop::pointer()) << "click"
                                                             << "1");
}

void dragFrom(QPoint from, QPoint to) {
    QStringList args = Desktop::moveTo(from, Desktop::pointer());
    args << "mousedown"
         << "1";
    QPoint at = from;
    for (int i = 1; i <= 6; ++i) {
        const QPoint p = from + (to - from) * i / 6;
        args << Desktop::moveTo(p, at);
        at = p;
    }
    args << "mouseup"
         << "1";
    xdoPointer(args);
}

void type(const QString& text) {
    xdo({"type", "--delay", "30", text});
}

void key(const QString& keys) {
    xdo({"key", "--clearmodifiers", keys});
}

// What the X server shows of `window`'s client area.
QImage shot(QWidget* window) {
    settle();
    QTemporaryDir folder;
    QImage image = Desktop::screenshot(windowId(window), folder.filePath("shot.png"));
    return image.convertToFormat(QImage::Format_RGB32);
}

bool isRed(QRgb p) {
    return qRed(p) > 150 && qGreen(p) < 110 && qBlue(p) < 110;
}

// The box of red pixels within `area`.
QRect redInk(const QImage& image, const QRect& area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isRed(image.pixel(x, y))) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

class EditorInput : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
        }
        // Wide enough for every control to sit on the bars.
        editor = std::make_unique<EditorWindowController>(filledImage(800, 500, Qt::white),
                                                          QSizeF(1440, 900));
        editor->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->window()));
        activate(editor->window());
    }
    void TearDown() override {
        // Saves and uploads report back a little later: let their toasts arrive, then close
        // every toast, pin and picker this test opened.
        for (int round = 0; round < 2; ++round) {
            settle(300);
            while (!ToastCenter::shared().panels().empty()) {
                ToastPanel* panel = ToastCenter::shared().panels().front();
                panel->card()->onClick();
                delete panel; // not left fading out past the end of the test
            }
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (dynamic_cast<PinWindow*>(w) != nullptr || qobject_cast<QColorDialog*>(w)) {
                    w->close();
                }
            }
        }
        // Closed windows leave the screen (toasts fade out) before the next test clicks there.
        settle(500);
    }

    AnnotationCanvasView* canvas() const { return editor->canvas(); }

    // Screen position of an image point of the canvas (image space, y up).
    QPoint onScreen(QPointF imagePoint) const {
        const QPointF view = canvas()->fit().toView(imagePoint);
        return canvas()->mapToGlobal(QPointF(view.x(), canvas()->height() - view.y())).toPoint();
    }
    QPoint centreOf(const QWidget* widget) const {
        return widget->mapToGlobal(widget->rect().center());
    }
    // `widget`'s rectangle in the window's client area.
    QRect inWindow(const QWidget* widget) const {
        return QRect(widget->mapTo(editor->window(), QPoint(0, 0)), widget->size());
    }

    void startTyping(QPointF imagePoint) {
        editor->selectTool(Tool::text);
        clickAt(onScreen(imagePoint));
        ASSERT_TRUE(runEventLoopUntil([&] { return editor->textOverlay() != nullptr; }));
    }

    TempHome home;
    std::unique_ptr<EditorWindowController> editor;
};

} // namespace

// The entry field lays black at alpha 0.25 over the picture (white here: 255 × 0.75 = 191).
TEST_F(EditorInput, textFieldIsTranslucentBlackOverThePicture) {
    startTyping({60, 100});
    const QImage screen = shot(editor->window());
    const QRect field = inWindow(editor->textOverlay());
    ASSERT_FALSE(field.isEmpty());
    for (const QPoint at :
         {field.center(), field.topRight() + QPoint(-3, 3), field.bottomLeft() + QPoint(20, -2)}) {
        EXPECT_TRUE(near(screen.pixel(at), qRgb(191, 191, 191), 3))
            << std::hex << screen.pixel(at) << " at " << std::dec << at.x() << "," << at.y();
    }
    const QPoint outside = field.topRight() + QPoint(5, -5);
    EXPECT_EQ(screen.pixel(outside), qRgb(255, 255, 255));
}

// What is typed shows at the size and place the mark then has: Return changes nothing on screen
// but the field's shade.
struct TypedText {
    const char* name;
    const char* keys;
    bool wraps;
    friend void PrintTo(const TypedText& c, std::ostream* os) { *os << c.name; }
};

class TextEntry : public EditorInput, public testing::WithParamInterface<TypedText> {};

TEST_P(TextEntry, wordsKeepTheirSizeAndPlaceWhenTypingEnds) {
    const QPointF pressed(30, 20);
    startTyping(pressed);
    type(QString::fromUtf8(GetParam().keys));
    TextEntryField* field = editor->textOverlay();
    ASSERT_NE(field, nullptr);
    // The field keeps its lower-left corner at the pressed point and grows upwards.
    const QPoint corner = onScreen(pressed);
    EXPECT_NEAR(field->mapToGlobal(field->rect().bottomLeft()).y(), corner.y() - 1, 1);
    EXPECT_NEAR(field->mapToGlobal(field->rect().bottomLeft()).x(), corner.x(), 1);
    EXPECT_EQ(field->width(), 240);
    const int lineHeight = QFontMetrics(field->font()).height();
    if (GetParam().wraps) {
        EXPECT_GE(field->height(), 2 * lineHeight - 2) << "the field grows with its lines";
    } else {
        EXPECT_LE(field->height(), lineHeight + 2);
    }
    const QRect canvasArea = inWindow(canvas());
    const QRect typing = redInk(shot(editor->window()), canvasArea);
    ASSERT_FALSE(typing.isEmpty()) << "nothing red on screen while typing";

    key("Return");
    ASSERT_EQ(editor->textOverlay(), nullptr);
    const QRect drawn = redInk(shot(editor->window()), canvasArea);
    for (const auto& [what, a, b] : {std::tuple{"left", typing.left(), drawn.left()},
                                     std::tuple{"top", typing.top(), drawn.top()},
                                     std::tuple{"right", typing.right(), drawn.right()},
                                     std::tuple{"bottom", typing.bottom(), drawn.bottom()}}) {
        EXPECT_NEAR(a, b, 2) << what << " edge of the words moved when typing ended";
    }
    ASSERT_EQ(canvas()->annotations().size(), 1u);
    const QString text = canvas()->annotations()[0]->text;
    EXPECT_EQ(text.contains('\n'), GetParam().wraps) << text.toStdString();
    EXPECT_EQ(text.simplified(), QString::fromUtf8(GetParam().keys).simplified());
}

INSTANTIATE_TEST_SUITE_P(Editor, TextEntry,
                         testing::Values(TypedText{"oneLine", "Hey you", false},
                                         TypedText{"wrapsAtTheFieldsWidth",
                                                   "alpha beta gamma delta epsilon zeta eta theta",
                                                   true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Typing ends only on Return, Escape or focus moving to another widget of the editor; leaving
// the window (another window, the colour picker) and Tab keep it going, and nothing typed is
// lost.
TEST_F(EditorInput, typingSurvivesOtherWindowsTheColourPickerAndTab) {
    startTyping({60, 100});
    type("one");

    QWidget other;
    other.setWindowTitle("Another program");
    other.resize(300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    activate(&other);
    type("zz"); // into the other window
    EXPECT_NE(editor->textOverlay(), nullptr) << "leaving the window ended typing";
    activate(editor->window());
    type(" two");

    clickAt(centreOf(editor->colorWell()));
    QPointer<QColorDialog> picker;
    ASSERT_TRUE(runEventLoopUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QColorDialog*>(w); dialog && dialog->isVisible()) {
                picker = dialog;
            }
        }
        return picker && picker->isActiveWindow();
    })) << "no colour picker";
    EXPECT_NE(editor->textOverlay(), nullptr) << "opening the colour picker ended typing";
    key("Escape");
    ASSERT_TRUE(runEventLoopUntil([&] { return editor->window()->isActiveWindow(); }));
    type(" three");
    key("Tab");
    key("shift+Tab");
    type(" four");
    ASSERT_NE(editor->textOverlay(), nullptr) << "Tab ended typing";
    EXPECT_TRUE(editor->textOverlay()->hasFocus());
    key("Return");
    ASSERT_EQ(editor->textOverlay(), nullptr);
    ASSERT_EQ(canvas()->annotations().size(), 1u);
    // Wrapped as the field showed it, at its width.
    EXPECT_EQ(canvas()->annotations()[0]->text.simplified(), "one two three four");
}

TEST_F(EditorInput, clickingTheCanvasElsewhereEndsTyping) {
    startTyping({60, 100});
    type("done");
    editor->selectTool(Tool::rectangle);
    dragFrom(onScreen({200, 200}), onScreen({300, 260}));
    EXPECT_EQ(editor->textOverlay(), nullptr);
    ASSERT_EQ(canvas()->annotations().size(), 2u);
    EXPECT_EQ(canvas()->annotations()[0]->text, "done");
}

// Ctrl+C and Ctrl+S do what the buttons do; while typing, Ctrl+C copies the selected words.
TEST_F(EditorInput, ctrlCCopiesAndCtrlSSavesAndTheirToolTipsSaySo) {
    EXPECT_EQ(editor->actionButton("Copy")->text(), "Copy");
    EXPECT_EQ(editor->actionButton("Save")->text(), "Save");
    EXPECT_EQ(editor->actionButton("Copy")->toolTip(), "Copy (Ctrl+C)");
    EXPECT_EQ(editor->actionButton("Save")->toolTip(), "Save (Ctrl+S)");
    editor->selectTool(Tool::rectangle);
    dragFrom(onScreen({50, 50}), onScreen({150, 150}));

    QGuiApplication::clipboard()->setText("earlier");
    key("ctrl+c");
    ASSERT_TRUE(runEventLoopUntil(
        [] { return QGuiApplication::clipboard()->mimeData()->hasFormat("image/png"); }));
    const QImage copied =
        QImage::fromData(QGuiApplication::clipboard()->mimeData()->data("image/png"), "PNG");
    EXPECT_EQ(copied.convertToFormat(QImage::Format_ARGB32_Premultiplied), *canvas()->renderRep());

    key("ctrl+s");
    const QDir folder(home.path() + "/Pictures/Pictavo");
    ASSERT_TRUE(runEventLoopUntil([&] { return folder.entryList(QDir::Files).size() == 1; }));

    startTyping({60, 250});
    type("select me");
    key("ctrl+a");
    key("ctrl+c");
    ASSERT_TRUE(runEventLoopUntil([] {
        return QGuiApplication::clipboard()->text() == "select me";
    })) << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_NE(editor->textOverlay(), nullptr) << "Ctrl+C ended typing";
}

// Every output sends the words being typed: the text is committed first.
class OutputWhileTyping : public EditorInput, public testing::WithParamInterface<const char*> {};

TEST_P(OutputWhileTyping, sendsTheWordsBeingTyped) {
    const QString title = QString::fromLatin1(GetParam());
    startTyping({60, 100});
    type("Note");
    QGuiApplication::clipboard()->clear();
    const std::size_t pinsBefore = PinWindow::openPins().size();
    clickAt(centreOf(editor->actionButton(title)));
    EXPECT_EQ(editor->textOverlay(), nullptr);
    ASSERT_EQ(canvas()->annotations().size(), 1u);
    EXPECT_EQ(canvas()->annotations()[0]->text, "Note");

    QImage sent;
    if (title == "Copy") {
        ASSERT_TRUE(runEventLoopUntil(
            [] { return QGuiApplication::clipboard()->mimeData()->hasFormat("image/png"); }));
        sent = QImage::fromData(QGuiApplication::clipboard()->mimeData()->data("image/png"));
    } else if (title == "Pin") {
        ASSERT_EQ(PinWindow::openPins().size(), pinsBefore + 1);
        PinWindow* pin = PinWindow::openPins().back().get();
        sent = pin->grab().toImage().scaled(800, 500);
    } else {
        const QDir folder(home.path() + "/Pictures/Pictavo");
        ASSERT_TRUE(runEventLoopUntil([&] { return folder.entryList(QDir::Files).size() == 1; }));
        const QString path = folder.filePath(folder.entryList(QDir::Files).first());
        ASSERT_TRUE(runEventLoopUntil([&] { return sent.load(path); }));
    }
    ASSERT_EQ(sent.size(), QSize(800, 500));
    // The words sit just above the pressed point (60, 100), that is rows 350 to 400 from the top.
    EXPECT_FALSE(
        redInk(sent.convertToFormat(QImage::Format_RGB32), QRect(55, 350, 150, 50)).isEmpty())
        << "the words are missing from what " << GetParam() << " sent";
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputWhileTyping,
                         testing::Values("Copy", "Save", "Pin", "Save to Drive", "Upload & Share"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase_if(name, [](char c) { return !std::isalpha(c); });
                             return name;
                         });

// The size slider moves in fractions of a pixel, from 1 to 30, and starts at 6.
TEST_F(EditorInput, sizeSliderGivesContinuousWidths) {
    QSlider* slider = editor->widthSlider();
    EXPECT_EQ(canvas()->strokeWidth(), 6);
    const auto handleCentre = [&] {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.subControls = QStyle::SC_SliderHandle;
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                             QStyle::SC_SliderHandle, slider);
        return slider->mapToGlobal(handle.center());
    };
    dragFrom(handleCentre(), handleCentre() + QPoint(7, 0));
    const qreal width = canvas()->strokeWidth();
    EXPECT_GT(width, 6);
    EXPECT_LT(width, 12);
    EXPECT_GT(std::abs(width - std::round(width)), 0.01) << "whole pixels only: " << width;
    EXPECT_DOUBLE_EQ(canvas()->textFontSize(), 6 * width);

    dragFrom(handleCentre(), handleCentre() + QPoint(200, 0));
    EXPECT_DOUBLE_EQ(canvas()->strokeWidth(), 30);
    dragFrom(handleCentre(), handleCentre() - QPoint(200, 0));
    EXPECT_DOUBLE_EQ(canvas()->strokeWidth(), 1);
}

// A colour picked in the colour well's picker is the colour of the next mark.
TEST_F(EditorInput, colourPickedInThePickerDrawsTheNextMark) {
    clickAt(centreOf(editor->colorWell()));
    QPointer<QColorDialog> picker;
    ASSERT_TRUE(runEventLoopUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QColorDialog*>(w); dialog && dialog->isVisible()) {
                picker = dialog;
            }
        }
        return picker && picker->isActiveWindow();
    }));
    QLineEdit* html = nullptr;
    for (QLineEdit* edit : picker->findChildren<QLineEdit*>()) {
        if (edit->text().startsWith('#')) {
            html = edit;
        }
    }
    ASSERT_NE(html, nullptr) << "no HTML colour field in the picker";
    const QString pickerWindow = windowId(picker);
    clickAt(centreOf(html));
    key("ctrl+a");
    type("#00c000");
    key("Return");
    ASSERT_TRUE(runEventLoopUntil([&] { return picker.isNull() || !picker->isVisible(); }));
    // Gone from the X server as well: a press sent while it is still mapped there lands on it.
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            QProcess info;
            info.start("xwininfo", {"-id", pickerWindow});
            info.waitForFinished(2000);
            return info.exitCode() != 0 || info.readAllStandardOutput().contains("IsUnMapped");
        },
        5000));
    ASSERT_TRUE(runEventLoopUntil([&] { return editor->window()->isActiveWindow(); }));

    editor->selectTool(Tool::rectangle);
    dragFrom(onScreen({50, 50}), onScreen({150, 150}));
    ASSERT_EQ(canvas()->annotations().size(), 1u);
    EXPECT_TRUE(near(pixelAt(*canvas()->renderRep(), 50, 100), qRgb(0, 192, 0), 2))
        << std::hex << pixelAt(*canvas()->renderRep(), 50, 100);
}
