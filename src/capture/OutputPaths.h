#pragma once

#include <QDateTime>
#include <QString>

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

// The full path of a new file in the save folder, e.g. newFilePath("Screenshot", "png").
QString newFilePath(const QString& prefix, const QString& extension);

} // namespace OutputPaths
