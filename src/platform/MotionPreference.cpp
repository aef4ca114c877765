/*
 * Keeps the desktop's reduced-motion wish in one atomic flag: load() starts a single background
 * read of KDE's kdeglobals, then GNOME's gsettings, and reduced() returns the flag, which stays
 * false until that read ends.
 */
#include "platform/MotionPreference.h"

#include "platform/Dispatch.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <atomic>
#include <mutex>

namespace MotionPreference {
namespace {

std::atomic<bool> reducedMotion{false};

// Runs on a background worker: gsettings is a process start, too slow for the UI thread.
bool readDesktopSetting() {
    const QString kdeglobals =
        QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
    if (!kdeglobals.isEmpty()) {
        QSettings kde(kdeglobals, QSettings::IniFormat);
        bool ok = false;
        const double factor =
            kde.value(QStringLiteral("KDE/AnimationDurationFactor")).toDouble(&ok);
        // Only a factor of exactly 0 (instant) counts; a factor such as 0.5 falls through to the
        // GNOME check.
        if (ok && factor == 0) {
            return true;
        }
    }
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) {
        return false;
    }
    QProcess process;
    process.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                              QStringLiteral("enable-animations")});
    // A gsettings that hangs is killed after two seconds and taken as no preference.
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    // Any output other than a bare false, an error message included, reads as not reduced.
    return process.readAllStandardOutput().trimmed() == "false";
}

} // namespace

void load() {
    static std::once_flag once;
    std::call_once(once,
                   [] { Dispatch::background([] { reducedMotion = readDesktopSetting(); }); });
}

bool reduced() {
    return reducedMotion.load();
}

} // namespace MotionPreference
