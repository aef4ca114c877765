/*
 * Tests the editor's canvas sizing and the EditorWindowController that wraps the canvas with tool,
 * width, crop and output controls. A parameter table drives editorCanvasSize with image and screen
 * sizes and checks the canvas it picks. The window tests drive the controller through its tapped
 * handlers, the canvas mouse methods and QTest key and show calls, then read back widget state,
 * geometry and annotations. Some tests need a shown, exposed or active window, because layout,
 * visibility and focus loss only take effect then. The last tests cover the registry that
 * present() fills and that closing a window empties, and overflow menus at the 480-wide minimum.
 */
#include "editor/AnnotationCanvasView.h"
#include "editor/ColorWell.h"
#include "editor/EditorWindowController.h"
#include "editor/EditorWindowSizing.h"
#include "support/EventLoop.h"
#include "support/Pixels.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// One sizing example: the capture size, the screen area (nullopt when there is no screen), the
// expected canvas size, and a name that PrintTo gives gtest for its output.
struct SizingCase {
    const char* name;
    QSizeF image;
    std::optional<QSizeF> area;
    QSizeF canvas;
    friend void PrintTo(const SizingCase& c, std::ostream* os) { *os << c.name; }
};

class EditorSizing : public testing::TestWithParam<SizingCase> {};

// A tolerance of 0.05 lets the table hold rounded values such as 900.7 and 930.67.
TEST_P(EditorSizing, canvasFitsNinetyPercentOfTheAreaAndNeverShrinksBelowTheMinimum) {
    const QSizeF size = editorCanvasSize(GetParam().image, GetParam().area);
    EXPECT_NEAR(size.width(), GetParam().canvas.width(), 0.05);
    EXPECT_NEAR(size.height(), GetParam().canvas.height(), 0.05);
}

// In largeImageFitsTheHeight, 900.7 x 675.5 keeps the capture's 4:3 ratio and stays under 90% of
// the 1440 width (1296), so height sets the scale. noScreenUses1440x900 gives 930.67 x 698, the
// same ratio at the 698 height that exactFit keeps unchanged. The small and strip cases show the
// 480 x 300 floor.
INSTANTIATE_TEST_SUITE_P(
    Examples, EditorSizing,
    testing::Values(
        SizingCase{"smallImageIsNotEnlarged", {200, 100}, QSizeF(1440, 900), {480, 300}},
        SizingCase{"largeImageFitsTheHeight", {4000, 3000}, QSizeF(1440, 875), {900.7, 675.5}},
        SizingCase{"stripKeepsTheMinimumHeight", {3000, 50}, QSizeF(1440, 900), {1296, 300}},
        SizingCase{"noScreenUses1440x900", {4000, 3000}, std::nullopt, {930.67, 698}},
        SizingCase{"exactFitKeepsTheImageSize", {1296, 698}, QSizeF(1440, 900), {1296, 698}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Each test gets a new controller over a 640 x 400 noise capture on a 1440 x 900 screen.
class EditorWindowTest : public testing::Test {
protected:
    void SetUp() override {
        editor = std::make_unique<EditorWindowController>(noiseImage(640, 400), QSizeF(1440, 900));
    }
    std::unique_ptr<EditorWindowController> editor;
};

} // namespace

TEST_F(EditorWindowTest, opensWithArrowSelectedAndNothingToUndo) {
    EXPECT_EQ(editor->window()->windowTitle(), "Pictavo Editor");
    EXPECT_EQ(editor->canvas()->tool(), Tool::arrow);
    // Each button's "tag" property equals its Tool value, the integer that toolTapped takes. No
    // button carries a shortcut of its own.
    for (Tool tool : allTools) {
        EXPECT_EQ(editor->isSelected(tool), tool == Tool::arrow);
        EXPECT_EQ(editor->toolButton(tool)->property("tag").toInt(), int(tool));
        EXPECT_TRUE(editor->toolButton(tool)->shortcut().isEmpty());
    }
    EXPECT_FALSE(editor->undoButton()->isEnabled());
    EXPECT_FALSE(editor->redoButton()->isEnabled());
    EXPECT_EQ(editor->undoButton()->toolTip(), "Undo (Ctrl+Z)");
    EXPECT_EQ(editor->redoButton()->toolTip(), "Redo (Ctrl+Shift+Z)");
    EXPECT_TRUE(editor->cropBar()->isHidden());
    EXPECT_EQ(editor->widthSliderValue(), 6);
    EXPECT_EQ(editor->toolButton(Tool::blur)->toolTip(), "Blur / Pixelate");
    EXPECT_FALSE(editor->toolButton(Tool::crop)->icon().isNull());
}

TEST_F(EditorWindowTest, cropBarFollowsTheToolAndApplyReturnsToArrow) {
    // toolTapped takes the tag as an int, so an unknown value can reach it, as the 42 below shows.
    editor->toolTapped(int(Tool::crop));
    EXPECT_FALSE(editor->cropBar()->isHidden());
    editor->canvas()->setCropRect(QRectF(10, 10, 100, 100));
    // Cancel clears the rectangle but keeps the crop tool and its bar, so the user can draw again.
    editor->cancelCropTapped();
    EXPECT_FALSE(editor->canvas()->cropRect().has_value());
    EXPECT_EQ(editor->canvas()->tool(), Tool::crop);
    EXPECT_FALSE(editor->cropBar()->isHidden());
    editor->applyCropTapped(); // nothing to crop: still ends on arrow
    EXPECT_EQ(editor->canvas()->tool(), Tool::arrow);
    EXPECT_TRUE(editor->isSelected(Tool::arrow));
    EXPECT_TRUE(editor->cropBar()->isHidden());
    editor->toolTapped(42); // not a tool: ignored
    EXPECT_EQ(editor->canvas()->tool(), Tool::arrow);
}

TEST_F(EditorWindowTest, sliderSetsStrokeWidthAndSixfoldTextSize) {
    // The 40 is the size before the slider moves. After each change the font is six times the
    // width: 10 gives 60, 2.75 gives 16.5.
    EXPECT_EQ(editor->canvas()->textFontSize(), 40);
    editor->widthChanged(10);
    EXPECT_EQ(editor->canvas()->strokeWidth(), 10);
    EXPECT_EQ(editor->canvas()->textFontSize(), 60);
    editor->widthChanged(2.75);
    EXPECT_EQ(editor->canvas()->strokeWidth(), 2.75);
    EXPECT_EQ(editor->canvas()->textFontSize(), 16.5);
}

TEST_F(EditorWindowTest, undoButtonsFollowTheHistory) {
    AnnotationCanvasView* canvas = editor->canvas();
    // The canvas starts on the arrow tool, so this drag adds one annotation and makes undo
    // possible.
    canvas->mouseDown({10, 10});
    canvas->mouseDragged({100, 100});
    canvas->mouseUp();
    EXPECT_TRUE(editor->undoButton()->isEnabled());
    editor->undoTapped();
    EXPECT_FALSE(editor->undoButton()->isEnabled());
    EXPECT_TRUE(editor->redoButton()->isEnabled());
    editor->redoTapped();
    // Redo brings back the single annotation that undo removed.
    EXPECT_EQ(canvas->annotations().size(), 1u);
}

// Left to right on screen: the crop pair (when shown) at the left end, then a gap, then the
// outputs in their order, Done at the right end.
TEST_F(EditorWindowTest, outputButtonsAreThereInOrder) {
    // A wider capture than the fixture's, so that every button is expected to be visible on the
    // bar.
    editor = std::make_unique<EditorWindowController>(noiseImage(1100, 600), QSizeF(1440, 900));
    editor->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->window()));
    editor->selectTool(Tool::crop);
    QCoreApplication::processEvents();
    const QStringList order = {"Apply Crop", "Cancel",        "Copy",           "Save",
                               "Pin",        "Save to Drive", "Upload & Share", "Done"};
    // Starting at -1 lets the first button sit at x = 0. Each later button must begin right of the
    // previous one's last pixel column, left + width - 1.
    int previousRight = -1;
    for (const QString& title : order) {
        const QPushButton* button = editor->actionButton(title);
        ASSERT_TRUE(button->isVisible()) << title.toStdString();
        EXPECT_TRUE(button->isEnabled()) << title.toStdString();
        const int left = button->mapTo(editor->window(), QPoint(0, 0)).x();
        EXPECT_GT(left, previousRight) << title.toStdString() << " is out of order";
        previousRight = left + button->width() - 1;
    }
    const int windowWidth = editor->window()->width();
    // Apply Crop starts 12 pixels from the left edge, matching the 12-pixel margin checked for
    // Done.
    EXPECT_EQ(editor->actionButton("Apply Crop")->mapTo(editor->window(), QPoint(0, 0)).x(), 12);
    EXPECT_EQ(previousRight, windowWidth - 12 - 1) << "Done ends 12 points from the right edge";
    const int cancelRight =
        editor->actionButton("Cancel")->mapTo(editor->window(), QPoint(0, 0)).x() +
        editor->actionButton("Cancel")->width();
    EXPECT_GT(editor->actionButton("Copy")->mapTo(editor->window(), QPoint(0, 0)).x() - cancelRight,
              50)
        << "the crop pair sits at the left, apart from the outputs";
    // In QPushButton text a single & marks a mnemonic, so the label holds && to show one literal
    // ampersand.
    EXPECT_EQ(editor->actionButton("Upload & Share")->text(), "Upload && Share");
}

// The "Size" label is an 11-pixel font, in logical pixels.
TEST_F(EditorWindowTest, sizeLabelIsElevenPixels) {
    const QList<QLabel*> labels = editor->window()->findChildren<QLabel*>();
    const auto it = std::find_if(labels.begin(), labels.end(),
                                 [](const QLabel* l) { return l->text() == "Size"; });
    ASSERT_NE(it, labels.end());
    EXPECT_EQ((*it)->font().pixelSize(), 11);
}

// Every tool icon is drawn at the same optical size: their ink boxes match within a pixel or
// two (the Arrow icon was 10 pixels wide beside 16-pixel neighbours).
TEST_F(EditorWindowTest, toolIconsShareOneSize) {
    // Each icon is asked for at 18 x 18 logical pixels. The pixmap may be larger on a high-density
    // screen.
    const QSize side(18, 18);
    std::vector<int> extents;
    for (Tool tool : allTools) {
        const QImage icon = editor->toolButton(tool)->icon().pixmap(side).toImage().convertToFormat(
            QImage::Format_ARGB32);
        QRect ink;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                // Only pixels above alpha 96 count as ink, so faint antialiased edges do not widen
                // the box.
                if (qAlpha(icon.pixel(x, y)) > 96) {
                    // Uniting 1 x 1 rectangles grows the bounding box of the ink. The first union
                    // with the empty QRect yields just that pixel.
                    ink |= QRect(x, y, 1, 1);
                }
            }
        }
        // Scales the ink back to logical pixels. At a 2x scale a 36-wide pixmap with 32 pixels of
        // ink gives 32 * 18 / 36 = 16. max(1, …) keeps a zero-width image from dividing by zero.
        const int extent =
            std::max(ink.width(), ink.height()) * 18 / std::max(1, icon.width()); // logical pixels
        extents.push_back(extent);
        EXPECT_GE(extent, 15) << "tool " << int(tool) << " is drawn " << extent << " pixels";
        EXPECT_LE(extent, 17) << "tool " << int(tool) << " is drawn " << extent << " pixels";
    }
}

TEST_F(EditorWindowTest, typingCommitsOnEscapeAndReturnAndFocusLoss) {
    editor->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->window()));
    editor->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window()))
        << "focus loss needs an active window";
    editor->selectTool(Tool::text);
    // Escape and Return each end typing, close the overlay and commit "Hola" as the newest
    // annotation.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        editor->canvas()->mouseDown({50, 50});
        ASSERT_NE(editor->textOverlay(), nullptr);
        QTest::keyClicks(editor->textOverlay(), "Hola");
        QTest::keyClick(editor->textOverlay(), Qt::Key(key));
        EXPECT_EQ(editor->textOverlay(), nullptr);
        ASSERT_FALSE(editor->canvas()->annotations().empty());
        EXPECT_EQ(editor->canvas()->annotations().back()->text, "Hola");
    }
    editor->canvas()->mouseDown({80, 80});
    QTest::keyClicks(editor->textOverlay(), "line one");
    // Shift+Return adds a line break inside the text instead of committing it.
    QTest::keyClick(editor->textOverlay(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor->textOverlay(), "two");
    // Pressing elsewhere with the text tool commits the open text and starts a fourth, empty one.
    editor->canvas()->mouseDown({300, 300}); // a new text ends the first
    // Index 2 comes after the two "Hola" texts from the loop.
    EXPECT_EQ(editor->canvas()->annotations()[2]->text, "line one\ntwo");
    ASSERT_NE(editor->textOverlay(), nullptr);
    editor->canvas()->setFocus(Qt::MouseFocusReason); // focus moves elsewhere in the window
    EXPECT_EQ(editor->textOverlay(), nullptr);
    EXPECT_EQ(editor->canvas()->annotations().size(), 3u) << "the empty fourth text is removed";
}

// present() needs no screen size. open() holds the controllers, and front().get() unwraps the
// owning pointer.
TEST(EditorWindows, presentKeepsEachEditorUntilItsWindowCloses) {
    EditorWindowController* first = EditorWindowController::present(noiseImage(300, 200));
    EditorWindowController* second = EditorWindowController::present(noiseImage(200, 300));
    ASSERT_EQ(EditorWindowController::open().size(), 2u);
    QPointer<QWidget> firstWindow = first->window();
    first->doneTapped();
    // The window is destroyed later, not during doneTapped, so the test waits until the QPointer
    // turns null.
    ASSERT_TRUE(runEventLoopUntil([&] { return firstWindow.isNull(); }));
    ASSERT_EQ(EditorWindowController::open().size(), 1u);
    EXPECT_EQ(EditorWindowController::open().front().get(), second);
    EXPECT_TRUE(second->window()->isVisible());
    second->window()->close();
    // Closing the window drops its controller before close() returns, with no event loop run.
    EXPECT_TRUE(EditorWindowController::open().empty());
}

// A small capture opens at the 480-point minimum, with every tool and output within reach: on
// the bars, or in their overflow menus. Selecting Crop does not widen the window.
TEST(EditorWindows, smallCaptureOpensAt480WithEverythingReachable) {
    // A 200 x 100 capture is smaller than the 480 minimum, so the window opens at the floor size.
    EditorWindowController editor(noiseImage(200, 100), QSizeF(1440, 900));
    editor.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.window()));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.window()->size(), QSize(480, 412));
    editor.selectTool(Tool::crop);
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.window()->size(), QSize(480, 412)) << "Crop widened the window";
    EXPECT_TRUE(editor.cropBar()->isVisible());

    const QRect inside = editor.window()->rect();
    // Counts a widget as reachable only if it is visible and its whole rectangle lies inside the
    // window.
    const auto onScreen = [&](const QWidget* w) {
        return w->isVisible() &&
               inside.contains(QRect(w->mapTo(editor.window(), QPoint(0, 0)), w->size()));
    };
    // Triggers the overflow entry for `button` if the bar had no room for it.
    const auto throughOverflow = [&](QWidget* bar, const QAbstractButton* button) {
        // Overflow buttons are found by the object name "overflow". Hidden ones or ones without a
        // menu are skipped.
        for (QToolButton* more : bar->findChildren<QToolButton*>("overflow")) {
            if (!more->isVisible() || more->menu() == nullptr) {
                continue;
            }
            // Sends aboutToShow by hand so the menu is in the state it has when opened for real,
            // before its actions are read.
            emit more->menu()->aboutToShow();
            for (QAction* action : more->menu()->actions()) {
                // Each overflow action stores the button it stands for in its data, which is how
                // the entry is matched.
                if (action->data().value<QObject*>() == button) {
                    action->trigger();
                    return true;
                }
            }
        }
        return false;
    };
    for (Tool tool : allTools) {
        if (tool == Tool::crop) {
            continue; // selected last, so the crop pair stays shown
        }
        QToolButton* button = editor.toolButton(tool);
        if (onScreen(button)) {
            button->click();
        } else {
            // A tool missing from both the bar and the overflow menu cannot be reached at all, so
            // the test stops there.
            ASSERT_TRUE(throughOverflow(editor.window(), button)) << "tool " << int(tool);
        }
        EXPECT_EQ(editor.canvas()->tool(), tool);
    }
    editor.selectTool(Tool::crop);
    QCoreApplication::processEvents();
    for (const char* title : {"Apply Crop", "Cancel", "Copy", "Save", "Pin", "Save to Drive",
                              "Upload & Share", "Done"}) {
        QPushButton* button = editor.actionButton(title);
        if (onScreen(button)) {
            continue;
        }
        // Only that the entry presses the button matters here; the outputs are tested elsewhere.
        QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
        int clicks = 0;
        const auto counter =
            QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        EXPECT_TRUE(throughOverflow(editor.window(), button)) << title;
        EXPECT_EQ(clicks, 1) << title;
        // The lambda holds a reference to clicks, which goes out of scope at the end of this
        // iteration. Disconnecting here keeps a later click from touching it.
        QObject::disconnect(counter);
    }
    // Walking the overflow menus and selecting Crop must leave the window at its minimum size.
    EXPECT_EQ(editor.window()->size(), QSize(480, 412));
}
