#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// Where files written for the user go and how their names are spelled:
// "<prefix> <timestamp>.<extension>" in one save folder.
namespace OutputPaths {

// The save folder: the user's Pictures folder + "Pictavo", else home + "Pictavo". Created on the
// way when missing; a failure to create it shows up later as the writer's error.
QString saveDirectory();

// "yyyy-MM-dd at HH.mm.ss" in local time with ASCII digits and a 24-hour clock, whatever the
// user's locale says.
QString timestamp();
QString timestamp(const QDateTime& moment);

// The file name for the `attempt`th try at a name: "<prefix> <timestamp>.<extension>" first, then
// "<prefix> <timestamp> (2).<extension>", " (3)" … for names already taken.
QString fileName(const QString& prefix, const QString& stamp, const QString& extension,
                 int attempt);

// The names a new file in the save folder may take, stamped now, in the order they are tried:
// a file never replaces an earlier capture made in the same second.
std::function<QString(int attempt)> newFileNames(const QString& prefix, const QString& extension);

} // namespace OutputPaths
