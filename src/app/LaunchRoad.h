#pragma once

#include <QProcessEnvironment>
#include <QString>

// Which of the three ways a launch goes, chosen by the environment.
struct LaunchRoad {
    enum class Kind { editorSelfTest, renderSelfTest, normal };
    Kind kind = Kind::normal;
    QString outputPath; // absolute; empty for the normal start
    QString value;      // the variable's value as given
};

// "PICTAVO_EDITOR_TEST" wins over "PICTAVO_RENDER_TEST"; a variable set to the empty string
// still counts. Relative paths are resolved against `workingDirectory`.
LaunchRoad chooseLaunchRoad(const QProcessEnvironment& environment,
                            const QString& workingDirectory);
