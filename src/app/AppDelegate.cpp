#include "app/AppDelegate.h"

#include "app/EditorSelfTest.h"
#include "app/LaunchRoad.h"
#include "app/RenderSelfTest.h"
#include "editor/EditorWindowController.h"
#include "sharing/PinWindow.h"

#include <QCoreApplication>
#include <QDir>

void AppDelegate::applicationDidFinishLaunching() {
    const LaunchRoad road =
        chooseLaunchRoad(QProcessEnvironment::systemEnvironment(), QDir::currentPath());
    switch (road.kind) {
    case LaunchRoad::Kind::editorSelfTest:
        EditorSelfTest::run(road);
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

void AppDelegate::applicationWillTerminate() {
    EditorWindowController::closeAll();
    PinWindow::closeAll();
}
