#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "platform/Autostart.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace {

// The login entry names this very program, wherever it was installed or built.
int setAutostart(bool on) {
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const std::optional<QString> error = on ? Autostart::enable(program) : Autostart::disable();
    if (error) {
        std::fprintf(stderr, "pictavo: %s\n", error->toLocal8Bit().constData());
        return 1;
    }
    const QString done =
        on ? QStringLiteral("Pictavo will start at login (%1).\n").arg(Autostart::entryPath())
           : QStringLiteral("Pictavo will no longer start at login.\n");
    std::fputs(done.toLocal8Bit().constData(), stdout);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // Help, version and mistakes are answered before any window system is needed.
    const CommandLine::Parsed parsed = CommandLine::parse(arguments);
    if (parsed.exitStatus) {
        std::fputs(parsed.output.toLocal8Bit().constData(), parsed.outputIsError ? stderr : stdout);
        return *parsed.exitStatus;
    }
    if (parsed.autostart) {
        return setAutostart(*parsed.autostart);
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Pictavo"));
    QApplication::setApplicationName(QStringLiteral("Pictavo"));
    QApplication::setApplicationVersion(QStringLiteral(PICTAVO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("io.github.pictavo.Pictavo"));
    // Pictavo lives in the tray: closing an editor or a pin must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate(parsed.commands);
    QTimer::singleShot(0, &app, [&delegate] { delegate.applicationDidFinishLaunching(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                     [&delegate] { delegate.applicationWillTerminate(); });
    return QApplication::exec();
}
