#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Pictavo's command line: every tray command as an option, so that scripts and desktops without
// global hot keys can bind them. A start while Pictavo runs hands its options to the running one.
namespace CommandLine {

struct Parsed {
    QStringList commands;          // tray command names, in the order given
    std::optional<int> exitStatus; // set when the process should end at once (help, version, a
                                   // mistake), after printing `output`
    QString output;                // for standard output (help, version) or error (a mistake)
    bool outputIsError = false;
    std::optional<bool> autostart; // --autostart on|off: set or clear the login entry, then end
};

Parsed parse(const QStringList& arguments);

// The tray command a D-Bus Run() call names ("capture-area" …), or nothing.
std::optional<QString> commandNamed(const QString& name);

QString usage();

} // namespace CommandLine
