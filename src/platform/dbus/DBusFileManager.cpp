/*
 * Shows a file or folder in the desktop's file manager over the org.freedesktop.FileManager1
 * interface. When there is no session bus or the call fails, a folder opens with the default
 * handler instead. showItem falls back to the file's parent folder, showFolder to the folder
 * itself.
 */
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace FileManager {
namespace {

void openWithDefaultHandler(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// Asks the file manager over D-Bus; where none answers, opens `fallbackFolder` instead.
void ask(const QString& method, const QString& path, const QString& fallbackFolder) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openWithDefaultHandler(fallbackFolder);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    // The method takes a list of file URIs and a startup id; the empty string sends none.
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()}
         << QString();
    // The call times out after five seconds and never blocks the caller; the watcher deletes
    // itself when it finishes, on success or on error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallbackFolder](QDBusPendingCallWatcher* w) {
                         if (w->isError()) {
                             openWithDefaultHandler(fallbackFolder);
                         }
                         w->deleteLater();
                     });
}

} // namespace

void showItem(const QString& path) {
    ask(QStringLiteral("ShowItems"), path, QFileInfo(path).absolutePath());
}

void showFolder(const QString& folder) {
    ask(QStringLiteral("ShowFolders"), folder, QFileInfo(folder).absoluteFilePath());
}

} // namespace FileManager
