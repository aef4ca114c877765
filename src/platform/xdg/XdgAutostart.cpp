/*
 * Enables or disables start at login through an XDG autostart desktop entry under the user's
 * config folder. The program path is turned into one escaped Exec argument; enable refuses a
 * relative path or one with control characters, writes the entry atomically, and reports failures
 * as text. Disable removes the entry and counts an absent one as done.
 */
#include "platform/Autostart.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Autostart {
namespace {

constexpr auto kFileName = "io.github.pictavo.Pictavo.desktop";

// XDG_CONFIG_HOME counts only when absolute, as the base directory rules say.
QString configHome() {
    const QString set = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty or relative value falls back to ~/.config.
    if (!set.isEmpty() && QDir::isAbsolutePath(set)) {
        return set;
    }
    return QDir::homePath() + QStringLiteral("/.config");
}

// One Exec argument: quoted when it needs it, then escaped once more as a string value.
std::optional<QString> execArgument(const QString& argument) {
    for (const QChar c : argument) {
        if (c.category() == QChar::Other_Control) {
            return std::nullopt; // a line break would end the key
        }
    }
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (const QChar c : argument) {
        // Any single reserved character makes the whole argument quoted.
        quote = quote || reserved.contains(c);
    }
    QString quoted;
    for (const QChar c : argument) {
        // Percent signs are doubled whether quoted or not, as Exec reserves % for field codes.
        if (c == u'%') {
            quoted += QStringLiteral("%%");
            continue;
        }
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) {
            quoted += u'\\';
        }
        quoted += c;
    }
    if (quote) {
        quoted = u'"' + quoted + u'"';
    }
    // A single backslash in a quoted path thus becomes two inside the quotes, then four in the
    // file.
    return quoted.replace(u'\\', QStringLiteral("\\\\"));
}

} // namespace

QString entryPath() {
    return configHome() + QStringLiteral("/autostart/") + QLatin1String(kFileName);
}

std::optional<QByteArray> entryFor(const QString& program) {
    const std::optional<QString> exec = execArgument(program);
    // Both checks must pass; a relative path is refused even when it escapes cleanly.
    if (!exec || !QDir::isAbsolutePath(program)) {
        return std::nullopt;
    }
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Pictavo\n"
                          "Comment=Screenshots, recordings and text from the screen\n"
                          "Exec=%1\n"
                          "Icon=io.github.pictavo.Pictavo\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(*exec)
        .toUtf8();
}

std::optional<QString> enable(const QString& program) {
    const std::optional<QByteArray> entry = entryFor(program);
    if (!entry) {
        return QStringLiteral("the program's path cannot be written into a desktop entry: %1")
            .arg(program);
    }
    const QString path = entryPath();
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot create the folder %1").arg(folder);
    }
    QSaveFile file(path);
    // A short write or failed commit leaves any earlier entry untouched, as QSaveFile replaces the
    // file only on commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(*entry) != entry->size() || !file.commit()) {
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    }
    return std::nullopt;
}

std::optional<QString> disable() {
    const QString path = entryPath();
    QFile file(path);
    // exists() follows links, so a dangling symlink still counts as an entry to remove.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) {
        return std::nullopt;
    }
    // A folder at the entry's path is reported rather than removed.
    if (QFileInfo(path).isDir() || !file.remove()) {
        return QStringLiteral("cannot remove %1: %2")
            .arg(path,
                 QFileInfo(path).isDir() ? QStringLiteral("it is a folder") : file.errorString());
    }
    return std::nullopt;
}

} // namespace Autostart
