/*
 * Adds custom GNOME keyboard shortcuts by running gsettings as a child process and waiting for it,
 * up to ten seconds per call. add reads the list of custom-binding paths, then each path's key and
 * command, and skips any binding whose path, keys (compared case-insensitively) or quoted command
 * is already present. For each new binding it writes the name, command and key settings, and only
 * then rewrites the list with the new path appended. canAdd reports yes only when
 * XDG_CURRENT_DESKTOP names GNOME and the list can be read.
 */
#include "platform/DesktopShortcuts.h"

#include <QProcess>
#include <QRegularExpression>

namespace DesktopShortcuts {
namespace {

const QString kListSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kListKey = QStringLiteral("custom-keybindings");
const QString kBindingSchema =
    QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
// A binding's path is this folder, its id and a trailing slash; its settings are addressed as
// kBindingSchema:path.
const QString kFolder =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

// On success text is gsettings' trimmed stdout; on failure it is stderr or a short message.
struct Output {
    bool ok = false;
    QString text;
};

// gsettings gets its arguments as they are, never through a shell.
Output gsettings(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    // On a timeout or crash the process is killed and given one more second to exit.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(1000);
        return {false, QStringLiteral("gsettings did not answer")};
    }
    if (process.exitCode() != 0) {
        return {false, QString::fromUtf8(process.readAllStandardError()).trimmed()};
    }
    return {true, QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

// A GVariant string literal.
QString quoted(QString text) {
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again: it's becomes 'it\'s'.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + text + u'\'';
}

// GVariant's printed strings ('…' with backslash escapes) back to text.
QString unquoted(const QString& literal) {
    QString text = literal.trimmed();
    // The outer pair is dropped whenever the text starts with a quote; after that, each backslash
    // is dropped and the character after it kept as is, so 'a\'b' gives a'b.
    if (text.size() >= 2 && (text.front() == u'\'' || text.front() == u'"')) {
        text = text.mid(1, text.size() - 2);
    }
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            ++i;
        }
        plain += text[i];
    }
    return plain;
}

QStringList paths(const QString& printedList) {
    QStringList list;
    // Each single-quoted item is taken as it stands: "['/a/', '/b/']" gives /a/ and /b/, and "@as
    // []" gives an empty list.
    static const QRegularExpression item(QStringLiteral("'([^']*)'"));
    for (const auto& match : item.globalMatch(printedList)) {
        list << match.captured(1);
    }
    return list;
}

// The desktop splits the command as a shell would (without running one): every word that is not
// plainly safe is single-quoted.
QString commandLine(const QStringList& words) {
    // Words of only these characters go out bare; any other word is wrapped in single quotes, with
    // each quote inside written as '\'', so it's becomes 'it'\''s' and an empty word becomes ''.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    QStringList quotedWords;
    for (const QString& word : words) {
        if (safe.match(word).hasMatch()) {
            quotedWords << word;
        } else {
            QString escaped = word;
            escaped.replace(u'\'', QStringLiteral("'\\''"));
            quotedWords << u'\'' + escaped + u'\'';
        }
    }
    return quotedWords.join(u' ');
}

} // namespace

bool canAdd() {
    // The variable may list several desktops, such as "ubuntu:GNOME", which lower-cases and splits
    // to ubuntu and gnome.
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(u':', Qt::SkipEmptyParts);
    if (!desktops.contains(QStringLiteral("gnome"))) {
        return false;
    }
    return gsettings({QStringLiteral("get"), kListSchema, kListKey}).ok;
}

// Returns how many bindings were added, with skipped ones not counted, or a message at the first
// failed write; bindings written before that failure stay in place.
std::variant<int, QString> add(const std::vector<Binding>& bindings) {
    const Output list = gsettings({QStringLiteral("get"), kListSchema, kListKey});
    if (!list.ok) {
        return QStringLiteral("GNOME's keyboard settings could not be read (%1).").arg(list.text);
    }
    QStringList current = paths(list.text);
    QStringList takenKeys;
    QStringList takenCommands;
    for (const QString& path : current) {
        const QString schema = kBindingSchema + u':' + path;
        takenKeys << unquoted(
                         gsettings({QStringLiteral("get"), schema, QStringLiteral("binding")}).text)
                         .toLower();
        takenCommands << unquoted(
            gsettings({QStringLiteral("get"), schema, QStringLiteral("command")}).text);
    }
    int added = 0;
    for (const Binding& binding : bindings) {
        const QString path = kFolder + binding.id + u'/';
        const QString command = commandLine(binding.command);
        if (current.contains(path) || takenKeys.contains(binding.keys.toLower()) ||
            takenCommands.contains(command)) {
            continue;
        }
        const QString schema = kBindingSchema + u':' + path;
        // An error partway through leaves the earlier keys of this binding set but its path out of
        // the list.
        for (const auto& [key, value] : {std::pair{QStringLiteral("name"), binding.name},
                                         std::pair{QStringLiteral("command"), command},
                                         std::pair{QStringLiteral("binding"), binding.keys}}) {
            const Output set = gsettings({QStringLiteral("set"), schema, key, quoted(value)});
            if (!set.ok) {
                return QStringLiteral("GNOME's keyboard settings could not be changed (%1).")
                    .arg(set.text);
            }
        }
        // Appending to current also makes a later binding with the same id in this call count as
        // taken.
        current << path;
        QStringList items;
        for (const QString& each : current) {
            items << quoted(each);
        }
        // The binding counts only once it is in the list; its settings come first.
        const Output set = gsettings({QStringLiteral("set"), kListSchema, kListKey,
                                      u'[' + items.join(QStringLiteral(", ")) + u']'});
        if (!set.ok) {
            return QStringLiteral("GNOME's keyboard settings could not be changed (%1).")
                .arg(set.text);
        }
        ++added;
    }
    return added;
}

} // namespace DesktopShortcuts
