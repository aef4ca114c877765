// The end of a Pictavo process with its windows open: the X server going away (a logout, a crash
// of the server) must end it like any X program, not with a crash of its own.
#include "app/AppDelegate.h"
#include "editor/EditorWindowController.h"
#include "sharing/PinWindow.h"
#include "support/PrivateXServer.h"

#include <QDir>
#include <QPoint>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Shutdown, theXServerGoingAwayWithAnEditorAPinAndAToastOpenIsNoCrash) {
    PrivateXServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    QTemporaryDir root;
    QDir(root.path()).mkpath("home");
    QProcess pictavo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", server.display());
    environment.insert("HOME", root.filePath("home"));
    environment.insert("XDG_CONFIG_HOME", root.filePath("home/.config"));
    environment.insert("PICTAVO_EDITOR_TEST", ""); // the editor stays open
    environment.remove("PICTAVO_RENDER_TEST");
    // No session bus: an address that leads nowhere (unset, libdbus would start one for the
    // X display).
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pictavo-no-bus");
    pictavo.setProcessEnvironment(environment);
    pictavo.setProcessChannelMode(QProcess::MergedChannels);
    pictavo.start(PICTAVO_BINARY, {});
    ASSERT_TRUE(pictavo.waitForStarted());

    const QString editor =
        QString::fromUtf8(server.run("xdotool", {"search", "--sync", "--onlyvisible", "--name",
                                                 "^Pictavo Editor$"}))
            .split('\n', Qt::SkipEmptyParts)
            .value(0);
    ASSERT_FALSE(editor.isEmpty()) << "no editor window";
    // No window manager here: the 1200 × 912 editor sits centred on the 1920 × 1080 screen, its
    // action bar's Pin and Save buttons where the editor self-test snapshot shows them.
    const QPoint origin((1920 - 1200) / 2, (1080 - 912) / 2);
    for (const QPoint button : {QPoint(831, 884), QPoint(743, 884)}) {
        const QPoint at = origin + button;
        server.run("xdotool", {"mousemove", "--sync", QString::number(at.x()),
                               QString::number(at.y()), "click", "1"});
    }
    const QString pin = QString::fromUtf8(
        server.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Pictavo Pin$"}));
    ASSERT_FALSE(pin.isEmpty()) << "no pin window";

    server.stop();
    ASSERT_TRUE(pictavo.waitForFinished(10000));
    EXPECT_EQ(pictavo.exitStatus(), QProcess::NormalExit) << pictavo.readAll().toStdString();
}

TEST(Shutdown, quittingClosesEveryEditorAndPinWhileTheApplicationStillExists) {
    EditorWindowController* editor =
        EditorWindowController::present(QImage(300, 200, QImage::Format_RGB32));
    QPointer<QWidget> editorWindow = editor->window();
    QPointer<PinWindow> pin = PinWindow::show(QImage(100, 100, QImage::Format_RGB32));
    AppDelegate().applicationWillTerminate();
    EXPECT_TRUE(EditorWindowController::open().empty());
    EXPECT_TRUE(PinWindow::openPins().empty());
    EXPECT_TRUE(editorWindow.isNull());
    EXPECT_TRUE(pin.isNull());
}
