// A running Pictavo driven as a person would: its tray icon in a real tray (trayer), its menu, its
// global hot keys, and later starts of the program that hand their commands over.
#include "support/Codes.h"
#include "support/Desktop.h"
#include "support/EventLoop.h"
#include "support/Tesseract.h"

#include <QColorSpace>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

// Pictavo started as a user starts it, with its home, runtime folder and session bus of its own.
class RunningPictavo : public testing::Test {
protected:
    // The runtime folder is given owner-only permissions, the mode XDG_RUNTIME_DIR is expected to
    // have. Pictavo's session socket is created in that folder.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
        }
        QDir(root_.path()).mkpath("home");
        QDir(root_.path()).mkpath("runtime");
        QFile::setPermissions(root_.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A known screen: the root window painted one colour.
        Desktop::run("xsetroot", {"-solid", "#3366cc"});
    }
    void TearDown() override {
        // On failure, Pictavo's standard error is printed to help explain it. Output already read
        // by a test is not repeated.
        if (HasFailure()) {
            std::cerr << "Pictavo's output:\n" << pictavo_.readAllStandardError().toStdString();
        }
        // Each process still running is asked to terminate and is killed if it has not ended after
        // 5 s.
        for (QProcess* process : {&pictavo_, &tray_, &bus_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished();
                }
            }
        }
        // Restores a black root, so the next test does not start on this test's colour.
        Desktop::run("xsetroot", {"-solid", "black"});
    }

    void startTray() {
        // Puts the tray at the top right, sized to its icons and 32 px high. chooseFromTrayMenu
        // clicks at the right end of this panel.
        tray_.start("trayer",
                    {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                     "32", "--SetDockType", "true", "--transparent", "false"});
        ASSERT_TRUE(tray_.waitForStarted());
        ASSERT_FALSE(Desktop::waitForWindow("panel").isEmpty()) << "trayer did not show";
    }

    QString startBus() {
        // --print-address makes the daemon print its address as the first line of output, read
        // once output is ready. --nofork keeps it a child process, so TearDown can end it.
        bus_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address",
                                   "--address=unix:path=" + root_.filePath("bus")});
        EXPECT_TRUE(bus_.waitForReadyRead(10000));
        return QString::fromUtf8(bus_.readLine()).trimmed();
    }

    // Every start, the first and each later runAgain, gets the same home and runtime folder. Later
    // starts therefore see the running instance's session.
    QProcessEnvironment environment(const QString& busAddress = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root_.filePath("home"));
        env.insert("XDG_CONFIG_HOME", root_.filePath("home/.config"));
        env.insert("XDG_RUNTIME_DIR", root_.filePath("runtime"));
        env.remove("PICTAVO_EDITOR_TEST");
        env.remove("PICTAVO_RENDER_TEST");
        if (busAddress.isEmpty()) {
            // No session bus: an address that leads nowhere (unset, libdbus would start one for the
            // X display).
            env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pictavo-no-bus");
        } else {
            env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        }
        return env;
    }

    // Starts Pictavo and waits until it has claimed the session and taken its hot keys.
    void startPictavo(const QString& busAddress = {}) {
        pictavo_.setProcessEnvironment(environment(busAddress));
        pictavo_.start(PICTAVO_BINARY, {});
        ASSERT_TRUE(pictavo_.waitForStarted());
        // The socket name is DISPLAY with ':' and '.' replaced by '_'. For example, ":1.0" gives
        // runtime/pictavo-_1_0.
        const QString socket =
            root_.filePath("runtime/pictavo-" +
                           qEnvironmentVariable("DISPLAY").replace(':', '_').replace('.', '_'));
        ASSERT_TRUE(runEventLoopUntil([&] { return QFile::exists(socket); }, 10000))
            << "Pictavo did not claim the session";
        // The tray icon, the menu and the hot keys follow within the same turn of its event
        // loop. (Asking the X server whether the keys are held would take them for a moment and
        // make Pictavo's own grab fail.)
        runEventLoopUntil([] { return false; }, 1000);
    }

    // Runs `pictavo ARGUMENTS` the way a script would and returns its exit code.
    int runAgain(const QStringList& arguments, int* milliseconds = nullptr) {
        // Uses environment() without a bus address, so a later start can reach the running
        // instance only through the shared runtime folder and display.
        QProcess again;
        again.setProcessEnvironment(environment());
        QElapsedTimer clock;
        clock.start();
        again.start(PICTAVO_BINARY, arguments);
        EXPECT_TRUE(again.waitForFinished(10000));
        if (milliseconds != nullptr) {
            *milliseconds = int(clock.elapsed());
        }
        // A crash or a timeout is reported as -1, never as a real exit code.
        return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -1;
    }

    // Opens the tray menu by clicking Pictavo's icon in the tray and picks the `index`th item.
    void chooseFromTrayMenu(int index) {
        // xdotool's --shell output has lines such as "X=…", "Y=…", "WIDTH=…" and "HEIGHT=…". The
        // text after '=' is parsed for each.
        const QString panel = Desktop::waitForWindow("panel");
        const QString geometry =
            QString::fromUtf8(Desktop::xdotool({"getwindowgeometry", "--shell", panel}));
        int x = 0, y = 0, width = 0, height = 0;
        for (const QString& line : geometry.split('\n')) {
            const QString value = line.section('=', 1);
            if (line.startsWith("X=")) {
                x = value.toInt();
            } else if (line.startsWith("Y=")) {
                y = value.toInt();
            } else if (line.startsWith("WIDTH=")) {
                width = value.toInt();
            } else if (line.startsWith("HEIGHT=")) {
                height = value.toInt();
            }
        }
        // Clicks the centre of a square as wide as the panel is high, at its right end. For a
        // panel at x 1800, 120 wide and 32 high, that is (1904, y + 16).
        Desktop::click(QPoint(x + width - height / 2, y + height / 2));
        // Half a second for the menu to open before keys are sent.
        runEventLoopUntil([] { return false; }, 500);
        // Sends "key", then index × "Down", then "Return". As the call with 2 for Capture Full
        // Screen shows, the first Down lands on the first item.
        QStringList keys{"key"};
        for (int i = 0; i < index; ++i) {
            keys << "Down";
        }
        keys << "Return";
        Desktop::xdotool(keys);
    }

    QTemporaryDir root_;
    QProcess pictavo_;
    QProcess tray_;
    QProcess bus_;
};

// The words on the toast cards hanging below the top of the screen, centred.
QString toastText() {
    const QImage screen = Desktop::rootPixels();
    // A 460-wide band centred on the screen, starting 56 px from the top: the widest card and the
    // stack's top gap in ToastCenterTest.
    const QImage cards = screen.copy(QRect(screen.width() / 2 - 230, 56, 460, 200));
    // The crop is enlarged three times with smoothing and made grayscale before it is read.
    QImage ink = cards.scaled(cards.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_Grayscale8);
    // The cards' light words become black on white, whatever the desktop behind them.
    for (int y = 0; y < ink.height(); ++y) {
        uchar* row = ink.scanLine(y);
        for (int x = 0; x < ink.width(); ++x) {
            // Values above 150 become 0 and the rest 255, so light text turns into black ink on a
            // white ground.
            row[x] = row[x] > 150 ? 0 : 255;
        }
    }
    ink.setColorSpace(QColorSpace());
    return readTextWithTesseract(ink, 6).simplified();
}

// A picture at a fixed place on the test desktop, above the other windows.
class PictureWindow : public QLabel {
public:
    // Bypassing the window manager places the picture exactly at `where`, with no frame to shift
    // it.
    PictureWindow(const QImage& picture, QPoint where)
        : QLabel(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
        setPixmap(QPixmap::fromImage(picture));
        setGeometry(QRect(where, picture.size()));
        show();
    }
};

QString clipboardText() {
    // Reads the clipboard as UTF-8 text with xclip, waiting at most 3 s.
    return QString::fromUtf8(
        Desktop::run("xclip", {"-selection", "clipboard", "-t", "UTF8_STRING", "-o"}, 3000));
}

// The editor window's id once one has opened, else empty.
QString editorWindow() {
    return Desktop::waitForWindow("Pictavo Editor");
}

} // namespace

// The tray is started first, so the menu can be opened from its icon.
TEST_F(RunningPictavo, theTrayMenuCapturesTheFullScreenIntoTheEditor) {
    startTray();
    startPictavo();
    chooseFromTrayMenu(2); // Capture Area, Capture Full Screen …
    const QString editor = editorWindow();
    ASSERT_FALSE(editor.isEmpty()) << "no editor after Capture Full Screen";
    // The editor shows the screen: the blue root and, at its top, the tray.
    const QImage shown = Desktop::screenshot(editor, root_.filePath("editor.png"));
    ASSERT_FALSE(shown.isNull());
    const QRgb middle = shown.pixel(shown.width() / 2, shown.height() / 2);
    // The middle of the captured screen must be within 8 of the 0x3366cc root colour in both blue
    // and red.
    EXPECT_LT(std::abs(qBlue(middle) - 0xcc), 8) << std::hex << middle;
    EXPECT_LT(std::abs(qRed(middle) - 0x33), 8) << std::hex << middle;
}

TEST_F(RunningPictavo, theAreaHotKeyAndADragOpenTheEditorWithExactlyThosePixels) {
    startPictavo();
    Desktop::key("ctrl+shift+2");
    ASSERT_FALSE(Desktop::waitForWindow("Pictavo Selection").isEmpty()) << "no overlay";
    // The drag from (300, 300) to (500, 400) selects 200 × 100 pixels of plain root, checked below
    // by size and by the colour at its centre.
    Desktop::drag(QPoint(300, 300), QPoint(500, 400));
    const QString editor = editorWindow();
    ASSERT_FALSE(editor.isEmpty()) << "no editor after the drag";
    Desktop::xdotool({"windowactivate", "--sync", editor});
    // Ctrl+C in the editor puts the image on the clipboard. It is read back as PNG, polling for up
    // to 10 s.
    Desktop::key("ctrl+c");
    QImage copied;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            copied = QImage::fromData(
                Desktop::run("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}, 3000),
                "PNG");
            return !copied.isNull();
        },
        10000));
    EXPECT_EQ(copied.size(), QSize(200, 100));
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32).pixel(100, 50), qRgb(0x33, 0x66, 0xcc));
}

TEST_F(RunningPictavo, aKeyHeldByAnotherProgramIsLoggedAndTheMenuStillWorks) {
    // A second X client grabs r with Control and Mod1 on the root window before Pictavo starts, so
    // Pictavo's own grab of that key fails.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 'r');
    xcb_grab_key(other, 1, xcb_setup_roots_iterator(xcb_get_setup(other)).data->root,
                 XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, codes[0], XCB_GRAB_MODE_ASYNC,
                 XCB_GRAB_MODE_ASYNC);
    // The reply to this request can only arrive after the server has handled the grab, so the grab
    // is in place before Pictavo starts.
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    std::free(codes);
    xcb_key_symbols_free(symbols);

    startTray();
    startPictavo();
    const QByteArray log = pictavo_.readAllStandardError();
    // Pictavo's log must carry this exact line, including the status number it reports.
    EXPECT_TRUE(log.contains("Pictavo: failed to register hotkey (status 10)\n")) << log.data();
    chooseFromTrayMenu(2);
    EXPECT_FALSE(editorWindow().isEmpty()) << "the menu no longer works";
    // Closing the connection releases the grab.
    xcb_disconnect(other);
}

TEST_F(RunningPictavo, aSecondStartHandsItsCommandOverAndEndsAtOnce) {
    startPictavo();
    int milliseconds = 0;
    EXPECT_EQ(runAgain({"--capture-screen"}, &milliseconds), 0);
    // A second start must hand over its command and end within 3 s.
    EXPECT_LT(milliseconds, 3000);
    EXPECT_FALSE(editorWindow().isEmpty()) << "the running Pictavo did not capture";
    // The first instance stays running after the handover.
    EXPECT_EQ(pictavo_.state(), QProcess::Running);

    EXPECT_EQ(runAgain({"--quit"}), 0);
    EXPECT_TRUE(pictavo_.waitForFinished(10000)) << "--quit did not end the running Pictavo";
    EXPECT_EQ(pictavo_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pictavo_.exitCode(), 0);
    // With no Pictavo running, --quit starts nothing.
    EXPECT_EQ(runAgain({"--quit"}), 0);
}

TEST_F(RunningPictavo, scriptsRunCommandsOverDBus) {
    // Starts a private bus, gives its address to Pictavo, and calls Run with "capture-screen" on a
    // named connection, blocking for at most 5 s.
    const QString address = startBus();
    startPictavo(address);
    QDBusConnection bus = QDBusConnection::connectToBus(address, "tray-test");
    ASSERT_TRUE(bus.isConnected());
    QDBusMessage call =
        QDBusMessage::createMethodCall("io.github.pictavo.Pictavo", "/io/github/pictavo/Pictavo",
                                       "io.github.pictavo.Pictavo", "Run");
    call << QString("capture-screen");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    EXPECT_FALSE(editorWindow().isEmpty());
    // Drops the named connection, so its name is free again.
    QDBusConnection::disconnectFromBus("tray-test");
}

// No tray is started, so Pictavo shows a toast explaining how to reach it.
TEST_F(RunningPictavo, withoutATrayItSaysHowToReachPictavo) {
    startPictavo();
    runEventLoopUntil([] { return false; }, 500); // the card fades in
    const QString text = toastText();
    EXPECT_TRUE(text.contains("tray")) << text.toStdString();
    EXPECT_TRUE(text.contains("Shift+2")) << text.toStdString();
    EXPECT_TRUE(text.contains("pictavo --help")) << text.toStdString();
}

TEST_F(RunningPictavo, theVideoHotKeyRecordsTheScreenWithItsSoundUntilPressedAgain) {
    startTray();
    startPictavo();
    const QDir saved(root_.filePath("home/Pictures/Pictavo"));
    Desktop::xdotool({"mousemove", "200", "200"});
    Desktop::key("ctrl+alt+r");
    QString text;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            text = toastText();
            // Polls the toast text through OCR for up to 10 s until the recording toast appears.
            return text.contains("Recording");
        },
        10000))
        << "no toast after the start: " << text.toStdString();
    EXPECT_TRUE(text.contains("Alt+R to stop")) << text.toStdString();

    // A GIF cannot start over a running video; the video goes on.
    Desktop::key("ctrl+alt+g");
    ASSERT_TRUE(
        runEventLoopUntil([&] { return toastText().contains("screen recording first"); }, 5000))
        << toastText().toStdString();
    // The root turns red while recording, so the final frame can be checked for red.
    Desktop::run("xsetroot", {"-solid", "#cc3333"}); // something happens on the screen
    // These 1.5 s of recording are what the duration check below relies on.
    runEventLoopUntil([] { return false; }, 1500);

    Desktop::key("ctrl+alt+r");
    QStringList files;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            files = saved.entryList({"Recording *.mp4"}, QDir::Files);
            // Passes only once the file exists and the saved toast is showing.
            return !files.isEmpty() && toastText().contains("Recording saved");
        },
        15000))
        << "files: " << files.join(", ").toStdString() << "; toasts: " << toastText().toStdString();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(toastText().contains("Reveal")) << toastText().toStdString();

    // A file any player plays: H.264 and AAC, as long as the recording ran, ending red.
    const QString path = saved.filePath(files.first());
    // ffprobe prints one codec name per stream, such as h264 or aac.
    const QString streams = QString::fromUtf8(Desktop::run(
        "ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", path},
        10000));
    EXPECT_TRUE(streams.contains("h264")) << streams.toStdString();
    EXPECT_TRUE(streams.contains("aac")) << streams.toStdString();
    const double seconds =
        QString::fromUtf8(Desktop::run("ffprobe",
                                       {"-v", "error", "-show_entries", "format=duration", "-of",
                                        "csv=p=0", path},
                                       10000))
            .trimmed()
            .toDouble();
    EXPECT_GT(seconds, 1.5);
    // -sseof -0.3 starts 0.3 s before the end. One frame is written to standard output as PNG.
    const QImage last =
        QImage::fromData(Desktop::run("ffmpeg",
                                      {"-v", "error", "-sseof", "-0.3", "-i", path, "-frames:v",
                                       "1", "-f", "image2pipe", "-vcodec", "png", "-"},
                                      10000),
                         "PNG");
    ASSERT_FALSE(last.isNull());
    const QRgb corner = last.pixel(last.width() - 20, last.height() - 20);
    // #cc3333 is red 204 and green 51, hence the limits of more than 180 red and less than 90
    // green.
    EXPECT_GT(qRed(corner), 180) << std::hex << corner;
    EXPECT_LT(qGreen(corner), 90) << std::hex << corner;
}

TEST_F(RunningPictavo, theGifHotKeyRecordsALoopingGifUntilPressedAgain) {
    startTray();
    startPictavo();
    const QDir saved(root_.filePath("home/Pictures/Pictavo"));
    Desktop::xdotool({"mousemove", "200", "200"});
    Desktop::key("ctrl+alt+g");
    ASSERT_TRUE(runEventLoopUntil([&] { return toastText().contains("GIF recording"); }, 10000))
        << toastText().toStdString();

    // A video cannot start over a running GIF.
    Desktop::key("ctrl+alt+r");
    ASSERT_TRUE(
        runEventLoopUntil([&] { return toastText().contains("GIF recording first"); }, 5000))
        << toastText().toStdString();
    Desktop::run("xsetroot", {"-solid", "#cc3333"});
    runEventLoopUntil([] { return false; }, 1500);

    Desktop::key("ctrl+alt+g");
    QStringList files;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            files = saved.entryList({"Recording *.gif"}, QDir::Files);
            return !files.isEmpty() && toastText().contains("GIF saved");
        },
        15000))
        << "files: " << files.join(", ").toStdString() << "; toasts: " << toastText().toStdString();
    ASSERT_EQ(files.size(), 1);
    // The refused video left no MP4 behind.
    EXPECT_TRUE(saved.entryList({"*.mp4"}, QDir::Files).isEmpty());

    // An animation that loops forever, 900 pixels wide at most, ending red.
    QImageReader gif(saved.filePath(files.first()));
    // In QImageReader, a loop count of -1 means the animation loops forever.
    EXPECT_EQ(gif.loopCount(), -1);
    EXPECT_GT(gif.imageCount(), 10);
    QImage last;
    for (QImage frame = gif.read(); !frame.isNull(); frame = gif.read()) {
        last = frame;
    }
    ASSERT_FALSE(last.isNull());
    EXPECT_EQ(last.width(), 900);
    const QRgb corner = last.pixel(last.width() - 10, last.height() - 10);
    EXPECT_GT(qRed(corner), 180) << std::hex << corner;
    EXPECT_LT(qGreen(corner), 90) << std::hex << corner;
}

TEST_F(RunningPictavo, readingAnAreaCopiesItsTextOrElseTheCodeInIt) {
    startPictavo();
    const std::string link = "https://example.org/pictavo?id=7";
    QImage picture(900, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        QFont font("DejaVu Sans");
        font.setPixelSize(24);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(20, 60, "Meeting at 10:45 in room B");
        painter.drawText(20, 110, "Bring the blue folder");
        painter.drawImage(650, 20, codeImage(ZXing::BarcodeFormat::QRCode, link, 6));
    }
    const QPoint origin(200, 200);
    PictureWindow window(picture, origin);
    // Waits until the window is exposed and then 300 ms more, so its pixels are on screen before
    // any capture.
    ASSERT_TRUE(runEventLoopUntil([&] { return window.windowHandle()->isExposed(); }, 5000));
    runEventLoopUntil([] { return false; }, 300);

    // Each reading starts a second program with --ocr, waits for the selection overlay, and drags
    // over an area given relative to the picture's origin.
    const auto readArea = [&](QPoint from, QPoint to) {
        EXPECT_EQ(runAgain({"--ocr"}), 0);
        ASSERT_FALSE(Desktop::waitForWindow("Pictavo Selection").isEmpty()) << "no overlay";
        Desktop::drag(origin + from, origin + to);
    };

    // Words only: the lines on the clipboard as they stand, one line in the toast.
    readArea(QPoint(5, 5), QPoint(600, 150));
    QString text;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            text = clipboardText();
            return text.contains("Meeting");
        },
        15000))
        << text.toStdString();
    // The clipboard keeps the two lines separated by "\n". The toast joins them with a space,
    // which gives "room B Bring".
    EXPECT_EQ(text.toStdString(), "Meeting at 10:45 in room B\nBring the blue folder");
    ASSERT_TRUE(runEventLoopUntil([&] { return toastText().contains("Text copied"); }, 5000))
        << toastText().toStdString();
    EXPECT_TRUE(toastText().contains("room B Bring")) << toastText().toStdString();

    // Words and a code: the code wins.
    readArea(QPoint(5, 5), QPoint(895, 295));
    ASSERT_TRUE(
        runEventLoopUntil([&] { return clipboardText() == QString::fromStdString(link); }, 15000))
        << clipboardText().toStdString();
    ASSERT_TRUE(runEventLoopUntil([&] { return toastText().contains("QR copied"); }, 5000))
        << toastText().toStdString();

    // Nothing there: a warning, and the clipboard keeps what it had.
    readArea(QPoint(20, 180), QPoint(500, 290));
    ASSERT_TRUE(
        runEventLoopUntil([&] { return toastText().contains("No text or code found"); }, 15000))
        << toastText().toStdString();
    // The clipboard still holds the link from the previous reading.
    EXPECT_EQ(clipboardText(), QString::fromStdString(link));
}
