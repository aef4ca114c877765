#include "app/AppDelegate.h"

#include "app/LaunchRoad.h"
#include "app/RenderSelfTest.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

void AppDelegate::applicationDidFinishLaunching() {
    const LaunchRoad road =
        chooseLaunchRoad(QProcessEnvironment::systemEnvironment(), QDir::currentPath());
    switch (road.kind) {
    case LaunchRoad::Kind::editorSelfTest:
        // The editor is not part of this build yet; say so rather than pretend to have run it.
        std::fputs("Pictavo: the editor self-test is not available in this build\n", stderr);
        QCoreApplication::exit(2);
        return;
    case LaunchRoad::Kind::renderSelfTest:
        RenderSelfTest::run(road.outputPath);
        QCoreApplication::quit();
        return;
    case LaunchRoad::Kind::normal:
        // Nothing more to set up yet: the process waits in its event loop.
        return;
    }
}
