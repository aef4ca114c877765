#include "app/AppDelegate.h"
#include "app/CommandLine.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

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
