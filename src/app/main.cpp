#include "app/AppDelegate.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr const char* kUsage =
    "Usage: pictavo [--help | --version]\n"
    "\n"
    "Pictavo, a screenshot utility for the Linux desktop.\n"
    "\n"
    "Options:\n"
    "  --help     Show this help and exit.\n"
    "  --version  Show the version and exit.\n"
    "\n"
    "Self-tests, chosen by the environment (each takes an output path that is overwritten):\n"
    "  PICTAVO_RENDER_TEST=OUTPUT.png   render a sample capture with marks to OUTPUT.png (and a\n"
    "                                   copy into the save folder), then quit\n"
    "  PICTAVO_EDITOR_TEST=OUTPUT.png   open the editor on a sample image, write a snapshot of\n"
    "                                   its window to OUTPUT.png, then quit; any value that does\n"
    "                                   not end in .png keeps the editor open\n";

// Answers --help and --version before any window system is needed; nothing when neither is given.
std::optional<int> answerInformationRequest(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Pictavo %s\n", PICTAVO_VERSION);
            return 0;
        }
        if (std::strncmp(argv[i], "--", 2) == 0) {
            std::fprintf(stderr, "pictavo: unknown option '%s'\n\n%s", argv[i], kUsage);
            return 64;
        }
        // Single-dash options (-platform, -display …) are Qt's own.
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    if (const std::optional<int> status = answerInformationRequest(argc, argv)) {
        return *status;
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Pictavo"));
    QApplication::setApplicationName(QStringLiteral("Pictavo"));
    QApplication::setApplicationVersion(QStringLiteral(PICTAVO_VERSION));
    // Pictavo lives in the background: closing an editor or a pin must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate;
    QTimer::singleShot(0, &app, [&delegate] { delegate.applicationDidFinishLaunching(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                     [&delegate] { delegate.applicationWillTerminate(); });
    return QApplication::exec();
}
