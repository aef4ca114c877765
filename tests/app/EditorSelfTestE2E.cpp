// Runs the built program with PICTAVO_EDITOR_TEST under the test desktop: the snapshot it writes,
// and a real editor window driven with the mouse and keyboard.
#include "support/Desktop.h"
#include "support/Pixels.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

class EditorSelfTestRun : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
        }
        QDir(root_.path()).mkpath("home");
        root_.setAutoRemove(qEnvironmentVariableIsEmpty("PICTAVO_KEEP_TEST_FILES"));
    }
    void TearDown() override {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished();
            }
        }
    }

    void start(const QString& editorTestValue) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", root_.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", root_.filePath("home/.config"));
        environment.remove("PICTAVO_RENDER_TEST");
        environment.insert("PICTAVO_EDITOR_TEST", editorTestValue);
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(root_.path());
        process_.start(PICTAVO_BINARY, {});
        ASSERT_TRUE(process_.waitForStarted());
    }

    QTemporaryDir root_;
    QProcess process_;
};

bool isIndigo(QRgb p) {
    return near(p, qRgb(88, 86, 214), 6);
}

bool isRed(QRgb p) {
    return qRed(p) > 200 && qGreen(p) < 110 && qBlue(p) < 110;
}

// Red anywhere within two pixels of `at`: strokes are anti-aliased.
bool redNear(const QImage& image, QPoint at) {
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (isRed(image.pixel(at + QPoint(dx, dy)))) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST_F(EditorSelfTestRun, snapshotShowsToolbarImageAndActionBar) {
    start("editor.png");
    ASSERT_TRUE(process_.waitForFinished(30000));
    EXPECT_EQ(process_.exitCode(), 0);
    const QImage shot(root_.filePath("editor.png"));
    ASSERT_FALSE(shot.isNull()) << "no snapshot written";
    // The 1200 × 800 sample fits a 1920 × 1080 screen at its own size, between two 56-point bars.
    ASSERT_EQ(shot.size(), QSize(1200, 912));
    const QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
    const QRgb toolbar = rgb.pixel(600, 5), actionBar = rgb.pixel(300, 906);
    EXPECT_FALSE(isIndigo(toolbar));
    EXPECT_GT(qGray(toolbar), 150) << "a light bar across the top";
    EXPECT_GT(qGray(actionBar), 150) << "a light bar across the bottom";
    EXPECT_TRUE(isIndigo(rgb.pixel(900, 200)));
    EXPECT_TRUE(isIndigo(rgb.pixel(50, 800)));
    // The white block: image rectangle (100, 100, 400, 300), y up, below the toolbar.
    EXPECT_EQ(rgb.pixel(101, 56 + 401), qRgb(255, 255, 255));
    EXPECT_EQ(rgb.pixel(498, 56 + 698), qRgb(255, 255, 255));
    EXPECT_TRUE(isIndigo(rgb.pixel(98, 56 + 550)));
    EXPECT_TRUE(isIndigo(rgb.pixel(300, 56 + 702)));
    // Some dark tool icons in the toolbar's left part.
    int dark = 0;
    for (int x = 12; x < 440; ++x) {
        dark += qGray(rgb.pixel(x, 28)) < 100 ? 1 : 0;
    }
    EXPECT_GT(dark, 10);
}

TEST_F(EditorSelfTestRun, withoutThePngSuffixTheEditorStaysOpen) {
    start("editor.PNG");
    EXPECT_FALSE(Desktop::waitForWindow("Pictavo Editor").isEmpty());
    EXPECT_FALSE(process_.waitForFinished(1500)) << "the process must keep running";
    EXPECT_FALSE(QFile::exists(root_.filePath("editor.PNG")));
}

TEST_F(EditorSelfTestRun, drawsWithTheMouseAndUndoesWithCtrlZ) {
    start("");
    const QString window = Desktop::waitForWindow("Pictavo Editor");
    ASSERT_FALSE(window.isEmpty());
    Desktop::xdotool({"windowactivate", "--sync", window});
    const QPoint client = Desktop::windowOrigin(window);
    const QPoint canvas = client + QPoint(0, 56);

    // An arrow with the default tool, then a rectangle with the rectangle tool.
    Desktop::drag(canvas + QPoint(650, 100), canvas + QPoint(900, 300));
    Desktop::click(client + QPoint(12 + 2 * 36 + 17, 28));
    Desktop::drag(canvas + QPoint(800, 450), canvas + QPoint(1100, 700));
    const QPoint arrowMiddle(775, 56 + 200), rectangleLeft(800, 56 + 575);
    // The editor is another process: it may take a moment on a loaded machine to draw what it
    // was sent, so the window is looked at until it shows the change (or for a few seconds).
    const auto shotWhen = [&](const QString& name, const std::function<bool(const QImage&)>& done) {
        QImage shot;
        for (int attempt = 0; attempt < 25; ++attempt) {
            QThread::msleep(200);
            shot = Desktop::screenshot(window, root_.filePath(name));
            if (done(shot)) {
                break;
            }
        }
        return shot;
    };
    const QImage before = shotWhen("before.png", [&](const QImage& shot) {
        return redNear(shot, arrowMiddle) && redNear(shot, rectangleLeft);
    });
    ASSERT_EQ(before.size(), QSize(1200, 912));
    EXPECT_TRUE(redNear(before, arrowMiddle));
    EXPECT_TRUE(redNear(before, rectangleLeft));
    EXPECT_FALSE(redNear(before, QPoint(950, 56 + 575))) << "a rectangle, not an arrow";

    Desktop::xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+z"});
    const QImage after = shotWhen(
        "after.png", [&](const QImage& shot) { return !redNear(shot, rectangleLeft); });
    EXPECT_TRUE(redNear(after, arrowMiddle)) << "the arrow stays";
    EXPECT_FALSE(redNear(after, rectangleLeft)) << "the rectangle is undone";
}
