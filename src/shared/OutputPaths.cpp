/*
 * Spells where user files are saved and what they are called. saveDirectory finds or creates the
 * folder and timestamp formats the moment. newFileNames fixes both once and returns a function
 * that gives the path for each numbered attempt.
 */
#include "shared/OutputPaths.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

namespace OutputPaths {

QString saveDirectory() {
    const QStringList pictures =
        QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    // With no Pictures location known, the folder goes under the home directory.
    const QString base = pictures.isEmpty() ? QDir::homePath() : pictures.first();
    const QString folder = QDir(base).filePath(QStringLiteral("Pictavo"));
    // The result of mkpath is ignored.
    QDir().mkpath(folder);
    return folder;
}

QString timestamp() {
    return timestamp(QDateTime::currentDateTime());
}

QString timestamp(const QDateTime& moment) {
    // The C locale keeps the digits ASCII; the quoted 'at' is literal text.
    return QLocale::c().toString(moment, QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
}

QString fileName(const QString& prefix, const QString& stamp, const QString& extension,
                 int attempt) {
    // Attempts 1 and below get no counter; attempt 3 gives "<prefix> <stamp> (3).<extension>".
    const QString counter = attempt > 1 ? QStringLiteral(" (%1)").arg(attempt) : QString();
    return prefix + QLatin1Char(' ') + stamp + counter + QLatin1Char('.') + extension;
}

std::function<QString(int)> newFileNames(const QString& prefix, const QString& extension) {
    // Stamped once, so every attempt carries the same second.
    const QString stamp = timestamp();
    // Plain strings only: the names are made on whatever thread writes the file.
    const QString folder = saveDirectory() + QLatin1Char('/');
    return [=](int attempt) { return folder + fileName(prefix, stamp, extension, attempt); };
}

} // namespace OutputPaths
