// Runs the built program with PICTAVO_RENDER_TEST under the test desktop and checks what a user
// would find: the PNG at the path they gave and the copy in the save folder.
#include "support/Pixels.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Outcome of one launch. exitCode stays -1 when the program timed out or did not end normally, so
// a crash can never pass for exit code 0. errors holds everything the program wrote to standard
// error.
struct ProcessResult {
    int exitCode = -1;
    QByteArray errors;
};

// Each test gets a fresh temporary root holding a home and a work folder. launch() points HOME and
// the XDG folders into that root, so settings and saved copies stay inside it and the folder is
// removed after the test.
class RenderSelfTestRun : public testing::Test {
protected:
    void SetUp() override {
        // Without an X display the program cannot start, so the test is skipped rather than
        // failed.
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
        }
        // The mkpath calls and every path helper below depend on the temporary root having been
        // created.
        ASSERT_TRUE(root_.isValid());
        QDir(root_.path()).mkpath("home");
        QDir(root_.path()).mkpath("work");
    }

    QString home() const { return root_.filePath("home"); }
    QString work() const { return root_.filePath("work"); }
    QString saveFolder() const { return home() + "/Pictures/Pictavo"; }

    ProcessResult launch(const std::vector<std::pair<QString, QString>>& variables) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home());
        environment.insert("XDG_CONFIG_HOME", home() + "/.config");
        environment.insert("XDG_DATA_HOME", home() + "/.local/share");
        environment.insert("XDG_CACHE_HOME", home() + "/.cache");
        // Both self-test variables are dropped first, so a value inherited from the shell cannot
        // decide which self-test runs. Only the variables a test passes in are then set.
        environment.remove("PICTAVO_EDITOR_TEST");
        environment.remove("PICTAVO_RENDER_TEST");
        for (const auto& [name, value] : variables) {
            environment.insert(name, value);
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work());
        process.start(PICTAVO_BINARY, {});
        ProcessResult run;
        // Waits up to 60 s. On a timeout the process is killed and reaped, a failure is recorded,
        // and the default result is returned: exit code -1 and no errors.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "pictavo did not quit by itself";
            return run;
        }
        // An abnormal exit is mapped to -1, the same value a timeout gives.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.errors = process.readAllStandardError();
        return run;
    }

    QStringList savedShots() const {
        // An absent save folder gives an empty list. Files that do not match "Screenshot *.png"
        // are not counted.
        return QDir(saveFolder()).entryList({"Screenshot *.png"}, QDir::Files);
    }

    QTemporaryDir root_;
};

// What Tesseract reads in `image`. Tesseract is a test dependency: without it the test fails, or
// a check that some text is unreadable would pass for the wrong reason.
QString readTextWithTesseract(const QImage& image, const QString& folder) {
    const QString path = folder + "/ocr.png";
    // Every call writes the same ocr.png in the given folder, so each reading replaces the
    // previous crop.
    image.save(path);
    QProcess tesseract;
    // With "stdout" the text is printed instead of written to a file. --psm 7 reads the image as a
    // single line of text, which suits the one-line crops the test passes in.
    tesseract.start("tesseract", {path, "stdout", "--psm", "7", "-l", "eng"});
    if (!tesseract.waitForFinished(60000) || tesseract.exitStatus() != QProcess::NormalExit ||
        tesseract.exitCode() != 0) {
        ADD_FAILURE() << "tesseract did not run (scripts/setup installs it): "
                      << tesseract.errorString().toStdString();
        return {};
    }
    // trimmed() removes the trailing newline, so an exact comparison such as "Look here!" can
    // match.
    return QString::fromUtf8(tesseract.readAllStandardOutput()).trimmed();
}

} // namespace

TEST_F(RenderSelfTestRun, writesTheSampleToARelativePathAndASavedCopy) {
    const ProcessResult run =
        launch({{"PICTAVO_RENDER_TEST", "sample.render"}}); // any extension will do
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();

    const QString written = work() + "/sample.render";
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no PNG at the relative path";
    const QByteArray bytes = file.readAll();
    const QImage out = QImage::fromData(bytes, "PNG");
    // The colour-type check that follows reads offset 25. Before it come 8 bytes of PNG signature,
    // 4 of chunk length, 4 of "IHDR", 4 of width, 4 of height and 1 of bit depth.
    ASSERT_EQ(out.size(), QSize(1000, 640));
    // Every pixel of the sample is opaque, so the PNG is RGB (IHDR's colour type 2).
    EXPECT_EQ(bytes.at(25), 2);
    EXPECT_FALSE(out.hasAlphaChannel());

    // The copy in the save folder: "Screenshot <timestamp>.png", the same bytes.
    const QStringList shots = savedShots();
    ASSERT_EQ(shots.size(), 1);
    // The name must be a four-digit year, a two-digit month and day, "at", and then hours, minutes
    // and seconds separated by dots.
    EXPECT_TRUE(QRegularExpression(R"(^Screenshot \d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d\.png$)")
                    .match(shots.first())
                    .hasMatch())
        << shots.first().toStdString();
    QFile copy(saveFolder() + "/" + shots.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Comparing bytes rather than decoded pixels shows that the saved copy is the same file
    // content.
    EXPECT_EQ(copy.readAll(), bytes);

    // The marks where the sample puts them (image space, y up).
    const QImage rgb = out.convertToFormat(QImage::Format_ARGB32);
    const auto dominant = [&](qreal x, qreal y) { return pixelAt(rgb, x, y); };
    // The check sample lies at (800 - 7.5, 420 - 21) = (792.5, 399), and the badge sample at (500,
    // 340).
    const QRgb arrow = dominant(375, 350), frame = dominant(40, 160), ellipse = dominant(700, 450),
               badge = dominant(480 + 20, 320 + 20),
               check = dominant(800 - 0.25 * 30, 420 - 0.7 * 30), block = dominant(200, 100),
               background = dominant(950, 600);
    EXPECT_GT(qRed(arrow), 200);
    EXPECT_LT(qGreen(arrow), 100);
    EXPECT_GT(qBlue(frame), 200);
    EXPECT_LT(qRed(frame), 60);
    EXPECT_GT(qGreen(ellipse), 150);
    EXPECT_LT(qRed(ellipse), 100);
    EXPECT_GT(qRed(badge), 120);
    EXPECT_GT(qBlue(badge), 180);
    EXPECT_LT(qGreen(badge), 120);
    // The check mark must come out in exactly the ellipse's colour.
    EXPECT_EQ(check, ellipse);
    EXPECT_TRUE(near(block, qRgb(142, 142, 147), 30)) << std::hex << block;
    EXPECT_EQ(background, qRgb(242, 242, 242));

    // The secret line is pixellated: square cells of 1000 / 45 = 22 pixels across its band.
    int uniformCells = 0;
    // Cells start at x = 616 and step by 22 while a whole cell still fits before 960. That gives
    // 15 cells, the last at 924..945.
    for (int cellX = 616; cellX + 22 <= 960; cellX += 22) {
        const int top = 484; // a whole cell row inside the blur's raster rows 470..540
        bool uniform = true;
        for (int y = top; y < top + 22 && uniform; ++y) {
            for (int x = cellX; x < cellX + 22 && uniform; ++x) {
                // Every pixel is compared with the cell's top-left pixel. The "&& uniform" in both
                // loop conditions stops at the first difference.
                uniform = rgb.pixel(x, y) == rgb.pixel(cellX, top);
            }
        }
        uniformCells += uniform ? 1 : 0;
    }
    // At most one of the 15 scanned cells may fail to be uniform.
    EXPECT_GE(uniformCells, 14);
    // The 380 × 90 crop at (590, 460) covers the blurred band, rows 470..540 and the scanned x
    // range.
    const QString hidden = readTextWithTesseract(rgb.copy(590, 460, 380, 90), root_.path());
    EXPECT_FALSE(hidden.contains("3027")) << hidden.toStdString();

    // And the text mark reads back, so the reader works.
    const QString text = readTextWithTesseract(rgb.copy(400, 500, 320, 100), root_.path());
    // Reading back a known text shows that the reader works on this kind of image, so the failed
    // reading of the digits above means something.
    EXPECT_EQ(text, "Look here!");
}

// Builds its own environment instead of calling launch(), because launch() waits for one process
// to finish before returning. Both processes share one HOME and write into the same save folder.
TEST_F(RenderSelfTestRun, twoRunsAtOnceKeepBothSavedCopies) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home());
    environment.insert("XDG_CONFIG_HOME", home() + "/.config");
    environment.remove("PICTAVO_EDITOR_TEST");
    QProcess first, second;
    for (QProcess* run : {&first, &second}) {
        // insert() replaces the target for the second process. Each QProcess keeps the environment
        // value it was given, so the first keeps "one.png".
        environment.insert("PICTAVO_RENDER_TEST", run == &first ? "one.png" : "two.png");
        run->setProcessEnvironment(environment);
        run->setWorkingDirectory(work());
        run->start(PICTAVO_BINARY, {});
    }
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    const QStringList shots = savedShots();
    ASSERT_EQ(shots.size(), 2) << shots.join(", ").toStdString();
    for (const QString& shot : shots) {
        EXPECT_FALSE(QImage(saveFolder() + "/" + shot).isNull()) << shot.toStdString();
    }
}

// The target lies in folders that do not exist. The run must still exit 0 with nothing on standard
// error, save its copy, and create none of the missing folders.
TEST_F(RenderSelfTestRun, unwritableTargetStillSavesTheCopyAndExitsCleanly) {
    const ProcessResult run = launch({{"PICTAVO_RENDER_TEST", work() + "/missing/folder/out.png"}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    EXPECT_EQ(savedShots().size(), 1);
    EXPECT_FALSE(QFile::exists(work() + "/missing"));
}

// A regular file named like the save folder stands in its place, so the copy cannot be saved
// there. The target must still be written.
TEST_F(RenderSelfTestRun, blockedSaveFolderStillWritesTheTarget) {
    QDir().mkpath(home() + "/Pictures");
    QFile blocker(saveFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ProcessResult run = launch({{"PICTAVO_RENDER_TEST", "out.png"}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    EXPECT_EQ(QImage(work() + "/out.png").size(), QSize(1000, 640));
    EXPECT_TRUE(QFileInfo(saveFolder()).isFile()) << "the blocking file must be left alone";
    // No temporary file left beside the blocker either.
    EXPECT_EQ(QDir(home() + "/Pictures").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"Pictavo"});
}

// With both variables set, only the editor self-test runs. Its file appears, the render target
// does not, and no screenshot copy is saved.
TEST_F(RenderSelfTestRun, editorVariableTakesPrecedence) {
    const ProcessResult run =
        launch({{"PICTAVO_EDITOR_TEST", "editor.png"}, {"PICTAVO_RENDER_TEST", "out.png"}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(QFile::exists(work() + "/editor.png")) << "the editor self-test ran";
    EXPECT_FALSE(QFile::exists(work() + "/out.png")) << "the render self-test must not run";
    EXPECT_TRUE(savedShots().isEmpty());
}
