/*
 * A single option table maps each long option to a tray command and a line of help. usage() builds
 * the help text from that table; commandNamed() looks a name up in it, both for the D-Bus Run()
 * call and for parse(). parse() walks the arguments and returns a Parsed: either a result that
 * ends the process, with its output and exit status, or the collected commands and an optional
 * autostart choice. "ocr" and "qr" both lead to the same tray command.
 */
#include "app/CommandLine.h"

#include <array>

namespace CommandLine {
namespace {

struct Option {
    const char* name;    // without the leading dashes; also the D-Bus command name
    const char* command; // the tray command it runs
    const char* help;
};

// The count must match the initializers: with fewer of them, std::array would fill the remaining
// entries with null pointers, which usage() and commandNamed() would then read.
constexpr std::array<Option, 8> kOptions = {{
    {"capture-area", "captureAreaMenu", "select an area and open it in the editor"},
    {"capture-screen", "captureFull", "capture the screen under the pointer into the editor"},
    {"record-video", "toggleRec", "start a screen recording, or stop the one running"},
    {"record-gif", "toggleGif", "start a GIF recording, or stop the one running"},
    {"ocr", "ocr", "select an area and copy its text, or the code in it"},
    {"qr", "ocr", "the same as --ocr: a QR or other code is read first"},
    {"pin-clipboard", "pinClipboard", "pin the clipboard's image as a floating window"},
    {"quit", "quit", "quit the running Pictavo"},
}};

} // namespace

QString usage() {
    QString text = QStringLiteral(
        "Usage: pictavo [COMMAND…] [--autostart on|off | --help | --version]\n"
        "\n"
        "Pictavo, a screenshot utility for the Linux desktop. It lives in the tray; started again\n"
        "while it runs, it hands the commands to the running Pictavo and exits.\n"
        "\n"
        "Commands:\n");
    for (const Option& option : kOptions) {
        // A field width of -18 left-aligns the name in 18 characters, so "capture-area" (12
        // characters) gets 6 spaces and each help text starts in column 22, the same column as the
        // fixed lines below. A name longer than 18 characters pushes its help to the right.
        text += QStringLiteral("  --%1%2\n")
                    .arg(QLatin1String(option.name), -18)
                    .arg(QLatin1String(option.help));
    }
    text += QStringLiteral(
        "  --autostart on|off  start Pictavo at login, or no longer, and exit\n"
        "  --help              show this help and exit\n"
        "  --version           show the version and exit\n"
        "\n"
        "The same commands over D-Bus, for scripts and the desktop's shortcut settings:\n"
        "  gdbus call --session --dest io.github.pictavo.Pictavo \\\n"
        "    --object-path /io/github/pictavo/Pictavo --method io.github.pictavo.Pictavo.Run \\\n"
        "    capture-area\n"
        "\n"
        "Self-tests, chosen by the environment (each takes an output path that is overwritten):\n"
        "  PICTAVO_RENDER_TEST=OUTPUT.png   render a sample capture with marks to OUTPUT.png (and\n"
        "                                   a copy into the save folder), then quit\n"
        "  PICTAVO_EDITOR_TEST=OUTPUT.png   open the editor on a sample image, write a snapshot\n"
        "                                   of its window to OUTPUT.png, then quit; any value "
        "that\n"
        "                                   does not end in .png keeps the editor open\n");
    return text;
}

std::optional<QString> commandNamed(const QString& name) {
    // The lookup is exact and case-sensitive, and the first match wins.
    for (const Option& option : kOptions) {
        if (name == QLatin1String(option.name)) {
            return QString::fromLatin1(option.command);
        }
    }
    return std::nullopt;
}

Parsed parse(const QStringList& arguments) {
    Parsed parsed;
    // A mistake replaces the output with the message followed by the whole usage text, sent to
    // standard error, with status 64; parse() returns this copy at once.
    const auto mistake = [&parsed](const QString& text) {
        parsed.output = QStringLiteral("pictavo: %1\n\n").arg(text) + usage();
        parsed.outputIsError = true;
        parsed.exitStatus = 64;
        return parsed;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--autostart") ||
            argument.startsWith(QLatin1String("--autostart="))) {
            // "--autostart=on" takes everything after the first '=', so "--autostart=on=x" yields
            // "on=x" and is rejected. In the two-word form, ++i consumes the next argument; if
            // there is none, value() gives an empty string, reported as ''. Parsing goes on
            // afterwards, and a later --autostart overrides an earlier one.
            const QString value =
                argument.contains(u'=') ? argument.section(u'=', 1) : arguments.value(++i);
            if (value != QLatin1String("on") && value != QLatin1String("off")) {
                return mistake(QStringLiteral("--autostart takes on or off, not '%1'").arg(value));
            }
            parsed.autostart = value == QLatin1String("on");
            continue;
        }
        // Help and version end parsing at once: the arguments after them are never looked at, and
        // any commands collected before them are dropped.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            parsed.output = usage();
            parsed.exitStatus = 0;
            return parsed;
        }
        if (argument == QLatin1String("--version")) {
            parsed.output = QStringLiteral("Pictavo %1\n").arg(QStringLiteral(PICTAVO_VERSION));
            parsed.exitStatus = 0;
            return parsed;
        }
        // Bare words and single-dash arguments are skipped without complaint; "-h" was already
        // handled above.
        if (!argument.startsWith(QLatin1String("--"))) {
            continue; // single-dash options (-platform, -display …) are Qt's own
        }
        // mid(2) strips the dashes, so "--capture-area" gives "capture-area", while a bare "--"
        // gives an empty name and counts as unknown.
        if (const std::optional<QString> command = commandNamed(argument.mid(2))) {
            parsed.commands << *command;
            continue;
        }
        // The first unknown option stops parsing, even when known commands come after it.
        return mistake(QStringLiteral("unknown option '%1'").arg(argument));
    }
    return parsed;
}

} // namespace CommandLine
