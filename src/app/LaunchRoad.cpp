/*
 * Maps the two self-test variables to a launch road, checking the editor variable first. When
 * neither is set, it falls back to the default normal road with empty strings.
 */
#include "app/LaunchRoad.h"

#include <QDir>

LaunchRoad chooseLaunchRoad(const QProcessEnvironment& environment,
                            const QString& workingDirectory) {
    // Relative values are joined to the working directory and cleaned: in "/home/u",
    // "out/../shot.png" becomes "/home/u/shot.png".
    const auto resolved = [&](const QString& name) {
        const QString value = environment.value(name);
        return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(value));
    };
    const QString editorTest = QStringLiteral("PICTAVO_EDITOR_TEST");
    const QString renderTest = QStringLiteral("PICTAVO_RENDER_TEST");
    if (environment.contains(editorTest)) {
        return {LaunchRoad::Kind::editorSelfTest, resolved(editorTest),
                environment.value(editorTest)};
    }
    if (environment.contains(renderTest)) {
        return {LaunchRoad::Kind::renderSelfTest, resolved(renderTest),
                environment.value(renderTest)};
    }
    return {};
}
