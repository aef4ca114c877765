/*
 * Finds Pictavo's module libraries by name and resolves symbols in them. resolve() looks for
 * lib<name>.so in ../lib/pictavo beside the running program, and also in the build tree's modules
 * folder when the program runs from inside that tree. It keeps the first library that loads for
 * the rest of the process. fits() compares a module's version string with Pictavo's own. Errors
 * come back as text for the user through an optional out-parameter.
 */
#include "platform/LoadableModule.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <cstring>
#include <map>

namespace LoadableModule {
namespace {

QStringList folders() {
    // /proc/self/exe rather than the application object: modules may be needed before, or
    // without, one.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString programFolder = QFileInfo(program).absolutePath();
    QStringList folders{QDir(programFolder).absoluteFilePath(QStringLiteral("../lib/pictavo"))};
    const QString buildTree = QFileInfo(QStringLiteral(PICTAVO_BUILD_DIR)).canonicalFilePath();
    // The trailing slash keeps a sibling folder from matching: with the build tree at /src/build,
    // /src/build/bin/pictavo matches but /src/build2/pictavo does not; a build tree that does not
    // exist gives an empty path and adds nothing.
    if (!buildTree.isEmpty() && program.startsWith(buildTree + QLatin1Char('/'))) {
        folders << buildTree + QStringLiteral("/modules");
    }
    return folders;
}

} // namespace

QFunctionPointer resolve(const QString& name, const char* symbol, QString* error) {
    static QMutex mutex;
    // Never unloaded, and kept reachable to the end: code from a module may still run at exit.
    static auto* loaded = new std::map<QString, QLibrary*>;
    // The lock covers the search, the load and the lookup, so two threads never load one module
    // twice.
    QMutexLocker lock(&mutex);
    // operator[] adds a null slot on the first lookup; it is erased when nothing loads, so a later
    // call searches again.
    QLibrary*& library = (*loaded)[name];
    if (library == nullptr) {
        QString reasons;
        for (const QString& folder : folders()) {
            const QString path = folder + QStringLiteral("/lib") + name + QStringLiteral(".so");
            if (!QFileInfo::exists(path)) {
                continue;
            }
            auto* candidate = new QLibrary(path);
            if (candidate->load()) {
                library = candidate;
                break;
            }
            // Each failed load adds its error, after a space, to the message below.
            reasons += QLatin1Char(' ') + candidate->errorString();
            delete candidate;
        }
        if (library == nullptr) {
            loaded->erase(name);
            if (error != nullptr) {
                *error = QStringLiteral("Pictavo's module lib%1.so is missing or broken; "
                                        "reinstall Pictavo.%2")
                             .arg(name, reasons);
            }
            return nullptr;
        }
    }
    // A missing symbol leaves the library loaded and reports that it does not fit.
    const QFunctionPointer function = library->resolve(symbol);
    if (function == nullptr && error != nullptr) {
        *error = QStringLiteral("Pictavo's module lib%1.so does not fit this Pictavo; reinstall "
                                "Pictavo.")
                     .arg(name);
    }
    return function;
}

bool fits(const QString& name, const char* version, QString* error) {
    // Only an exact string match passes.
    if (std::strcmp(version, PICTAVO_VERSION) == 0) {
        return true;
    }
    if (error != nullptr) {
        *error = QStringLiteral("Pictavo's module lib%1.so is of version %2, Pictavo of %3; "
                                "reinstall Pictavo.")
                     .arg(name, QString::fromUtf8(version), QStringLiteral(PICTAVO_VERSION));
    }
    return false;
}

} // namespace LoadableModule
