/*
 * Builds the paths of files written for the user: a save folder under Pictures (or home), created
 * when missing, and a file name of prefix, timestamp and extension.
 */
#include "capture/OutputPaths.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

namespace OutputPaths {

QString saveDirectory() {
    const QStringList pictures =
        QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    const QString base = pictures.isEmpty() ? QDir::homePath() : pictures.first();
    const QString folder = QDir(base).filePath(QStringLiteral("Pictavo"));
    QDir().mkpath(folder);
    return folder;
}

QString timestamp() {
    return timestamp(QDateTime::currentDateTime());
}

QString timestamp(const QDateTime& moment) {
    // The C locale keeps the digits ASCII whatever the user's locale; the quoted 'at' is literal
    // text, and the dots keep colons out of file names.
    return QLocale::c().toString(moment, QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
}

QString newFilePath(const QString& prefix, const QString& extension) {
    const QString stamp = timestamp();
    return QDir(saveDirectory())
        .filePath(prefix + QLatin1Char(' ') + stamp + QLatin1Char('.') + extension);
}

} // namespace OutputPaths
