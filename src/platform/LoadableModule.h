#pragma once

#include <QString>
#include <QtGlobal>

// Pictavo's parts that need large libraries (FFmpeg, libheif) are built as modules of their own
// and loaded on first use, so that the idle tray process does not map them.
namespace LoadableModule {

// The function `symbol` of the module `name` (libNAME.so), looked for beside the installed
// program (../lib/pictavo) and, for a program run from its build tree, in that tree's modules
// folder; never on a search path the environment could steer. Null with `error` set when the
// module or the function is missing. A module stays loaded once loaded. Any thread.
QFunctionPointer resolve(const QString& name, const char* symbol, QString* error);

// Whether a module made for `version` fits this build; `error` says why not.
bool fits(const QString& name, const char* version, QString* error);

// The table a module's entry function `symbol` returns; null with `error` set when the module is
// missing, broken or of another build. Entry starts with `const char* version`.
template <typename Entry>
const Entry* entry(const QString& name, const char* symbol, QString* error) {
    using EntryFunction = const Entry* (*)();
    const auto function = reinterpret_cast<EntryFunction>(resolve(name, symbol, error));
    if (function == nullptr) {
        return nullptr;
    }
    const Entry* found = function();
    return fits(name, found->version, error) ? found : nullptr;
}

} // namespace LoadableModule
