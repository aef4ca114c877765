// The editor's output buttons driven as a person would: real clicks in a running Pictavo, then
// the file in the save folder, the link on the X clipboard (read by another program) and the
// file manager asked over D-Bus to show the saved file.
#include "support/Desktop.h"
#include "support/DesktopStandIns.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/Pixels.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary home and a private session bus. On that bus the fixture itself
// owns the FileManager1 name and object, so the program's reveal request arrives in fileManager_.
// Any config must be written before startEditor, because the program reads it at launch.
class EditorOutputs : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
        }
        // A missing tool skips the test instead of failing it: xclip reads the clipboard,
        // dbus-daemon runs the bus, and xdotool drives the window.
        for (const char* tool : {"xclip", "dbus-daemon", "xdotool"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
            }
        }
        QDir(root_.path()).mkpath("home/.config/pictavo");
        // --print-address makes the daemon write its bus address as the first output line, and
        // --nofork keeps the daemon inside this QProcess so that TearDown can stop it.
        bus_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address",
                                   "--address=unix:path=" + root_.filePath("bus")});
        // The bus counts as ready once its address line can be read, with up to ten seconds
        // allowed.
        ASSERT_TRUE(bus_.waitForReadyRead(10000));
        busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
        // The test's connection is given a name so that TearDown can disconnect it by that same
        // name.
        QDBusConnection connection =
            QDBusConnection::connectToBus(busAddress_, "fake-file-manager");
        ASSERT_TRUE(connection.isConnected());
        // ExportAllSlots makes the public slots of fileManager_ callable over the bus at the
        // FileManager1 object path.
        ASSERT_TRUE(connection.registerObject("/org/freedesktop/FileManager1", &fileManager_,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService("org.freedesktop.FileManager1"));
    }

    void TearDown() override {
        // The program is stopped before the bus it talks to; each process gets five seconds after
        // terminate before it is killed.
        for (QProcess* p : {&pictavo_, &bus_}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished();
                }
            }
        }
        QDBusConnection::disconnectFromBus("fake-file-manager");
    }

    void startEditor() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root_.filePath("home"));
        env.insert("XDG_CONFIG_HOME", root_.filePath("home/.config"));
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
        // An empty PICTAVO_EDITOR_TEST still selects the editor self-test road, as the LaunchRoad
        // cases show, and without a .png output the editor window stays open. The render variable
        // is removed so that an inherited value cannot reach the child.
        env.insert("PICTAVO_EDITOR_TEST", "");
        env.remove("PICTAVO_RENDER_TEST");
        pictavo_.setProcessEnvironment(env);
        pictavo_.start(PICTAVO_BINARY, {});
        ASSERT_TRUE(pictavo_.waitForStarted());
        // The window is found by its title; an empty id means that no window appeared.
        window_ = Desktop::waitForWindow("Pictavo Editor");
        ASSERT_FALSE(window_.isEmpty());
        // --sync waits until the window is active, so the clicks that follow land in it.
        Desktop::xdotool({"windowactivate", "--sync", window_});
        // This is the client origin in screen coordinates; button centres and canvas offsets are
        // added to it.
        client_ = Desktop::windowOrigin(window_);
    }

    // Saved shots are matched by name pattern in the save folder under the temporary home.
    QStringList savedShots() const {
        return QDir(root_.filePath("home/Pictures/Pictavo"))
            .entryList({"Screenshot *.png"}, QDir::Files);
    }

    QTemporaryDir root_;
    QProcess bus_;
    QProcess pictavo_;
    QString busAddress_;
    FakeFileManager fileManager_;
    QString window_;
    QPoint client_;
};

// Where the snapshot of the editor shows each output button (1200-wide window, bar at 856..912).
QPoint buttonAt(const QString& title) {
    // The centres are in window coordinates, and all sit at y 884, the middle of the 856..912 bar.
    static const QMap<QString, QPoint> centres = {{"Copy", {655, 884}},
                                                  {"Save", {743, 884}},
                                                  {"Pin", {831, 884}},
                                                  {"Save to Drive", {924, 884}},
                                                  {"Upload & Share", {1038, 884}},
                                                  {"Done", {1147, 884}}};
    // An unknown title yields a default QPoint(0, 0), so the click would land at the window's
    // top-left corner.
    return centres.value(title);
}

} // namespace

TEST_F(EditorOutputs, saveWritesTheDrawnPixelsAndRevealAsksTheFileManager) {
    startEditor();
    // The canvas begins 56 pixels below the top of the client area, under the toolbar.
    const QPoint canvas = client_ + QPoint(0, 56);
    Desktop::drag(canvas + QPoint(650, 100), canvas + QPoint(900, 300)); // a red arrow
    Desktop::click(client_ + buttonAt("Save"));
    ASSERT_TRUE(runEventLoopUntil([&] { return savedShots().size() == 1; }, 10000))
        << "no PNG saved";
    const QString saved = root_.filePath("home/Pictures/Pictavo/" + savedShots().first());
    QImage png;
    // The file can exist before it is fully written, so loading is retried until it succeeds.
    ASSERT_TRUE(runEventLoopUntil([&] { return png.load(saved); }, 5000));
    // The saved image is 1200 × 800, which is the window snapshot's 912 height without the two
    // 56-pixel bars.
    ASSERT_EQ(png.size(), QSize(1200, 800));
    // The arrow's middle (775, 200 from the top) is red; the white block is still there.
    const QRgb middle = png.pixel(775, 200);
    EXPECT_GT(qRed(middle), 200);
    EXPECT_LT(qGreen(middle), 110);
    EXPECT_EQ(png.pixel(300, 550), qRgb(255, 255, 255));

    // The "Saved" toast's "Reveal" button sits at the right of the first card, top centre.
    QThread::msleep(400); // the card fades in
    // The whole root window is captured because the toast is a separate window, outside the
    // editor.
    const QImage screen = Desktop::screenshot("root", root_.filePath("screen.png"));
    int revealX = -1;
    // The scan runs right to left along y 82 (56 + 26) and stops at the rightmost pixel with green
    // above 150 and red below 120, which is the end of the button's text.
    for (int x = 1300; x > 960; --x) { // the accent-green button text
        const QRgb p = screen.pixel(x, 56 + 26);
        if (qGreen(p) > 150 && qRed(p) < 120) {
            revealX = x;
            break;
        }
    }
    ASSERT_GT(revealX, 0) << "no Reveal button on screen";
    // Clicking ten pixels left of that edge lands inside the button text.
    Desktop::click(QPoint(revealX - 10, 56 + 26));
    ASSERT_TRUE(runEventLoopUntil([&] { return !fileManager_.shown.isEmpty(); }, 5000));
    EXPECT_EQ(fileManager_.shown.first(), QUrl::fromLocalFile(saved).toString());
}

TEST_F(EditorOutputs, uploadAndSharePutsTheLinkOnTheClipboard) {
    // The local server answers every request with status 200 and a JSON body that holds the link.
    LoopbackHttpServer server([](const auto&) {
        return LoopbackHttpServer::reply(200, R"({"link": "https://s.example/abc"})");
    });
    QFile config(root_.filePath("home/.config/pictavo/config.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The config points uploads at the local server, and it is written before startEditor because
    // the program reads it at start.
    config.write(QStringLiteral(R"({"share": {"uploadURL": "%1", "token": "t0k"}})")
                     .arg(server.url())
                     .toUtf8());
    config.close();
    startEditor();
    Desktop::click(client_ + buttonAt("Upload & Share"));
    ASSERT_TRUE(runEventLoopUntil([&] { return !server.requests().empty(); }, 10000))
        << "nothing uploaded";
    // The token from the config must go out as a Bearer header, and the body must carry PNG data,
    // recognised by the PNG signature bytes.
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer t0k");
    EXPECT_TRUE(server.requests()[0].body.contains("\x89PNG"));
    QString clipboard;
    // A separate program, xclip, polls the clipboard until it holds the link; on timeout, the last
    // value read is printed.
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            clipboard =
                QString::fromUtf8(Desktop::run("xclip", {"-selection", "clipboard", "-o"}, 3000));
            return clipboard == "https://s.example/abc";
        },
        10000))
        << clipboard.toStdString();
    EXPECT_EQ(savedShots().size(), 1) << "an upload leaves a local copy";
}

TEST_F(EditorOutputs, copyOffersThePngToOtherPrograms) {
    startEditor();
    Desktop::click(client_ + buttonAt("Copy"));
    QByteArray png;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            // Only the image/png target is asked for, so a text offer does not count; polling goes
            // on until the PNG signature appears.
            png = Desktop::run("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}, 5000);
            return png.startsWith("\x89PNG");
        },
        10000));
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_EQ(image.size(), QSize(1200, 800));
    EXPECT_EQ(image.pixel(300, 550), qRgb(255, 255, 255));
    // (300, 550) lies inside the white block, and (900, 100) is background that must be exactly
    // the indigo the self-test also checks for, so the copy carries the image untouched there.
    EXPECT_EQ(image.pixel(900, 100), qRgb(88, 86, 214));
}
