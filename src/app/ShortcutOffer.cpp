/*
 * Offers, at most once per settings store, to add three GNOME keyboard bindings that launch this
 * program with a capture or recording option. The support check and the adding both run in the
 * background. Every toast and settings write comes back on the main thread.
 */
#include "app/ShortcutOffer.h"

#include "platform/DesktopShortcuts.h"
#include "platform/Dispatch.h"
#include "toasts/ToastCenter.h"

#include <QCoreApplication>
#include <QSettings>

namespace ShortcutOffer {
namespace {

// Set when the offer is shown, not when it is accepted, so ignoring the toast also ends the
// offers. If the desktop cannot take bindings the key stays unset and the check repeats at the
// next launch.
constexpr const char* kOfferedKey = "desktopShortcutsOffered";

std::vector<DesktopShortcuts::Binding> pictavoBindings() {
    // Each binding runs this executable's own path with a command-line option, so it works
    // wherever the program lives.
    const QString program = QCoreApplication::applicationFilePath();
    return {
        {QStringLiteral("pictavo-capture-area"),
         QStringLiteral("Pictavo: capture an area"),
         {program, QStringLiteral("--capture-area")},
         QStringLiteral("<Ctrl><Shift>2")},
        {QStringLiteral("pictavo-record-video"),
         QStringLiteral("Pictavo: record the screen"),
         {program, QStringLiteral("--record-video")},
         QStringLiteral("<Ctrl><Alt>r")},
        {QStringLiteral("pictavo-record-gif"),
         QStringLiteral("Pictavo: record a GIF"),
         {program, QStringLiteral("--record-gif")},
         QStringLiteral("<Ctrl><Alt>g")},
    };
}

void addBindings() {
    // The bindings are built on the calling thread when the lambda is created. A QString result is
    // a problem to show; otherwise the number added comes back, and 0 is reported as keys already
    // taken.
    Dispatch::background([bindings = pictavoBindings()] {
        auto result = DesktopShortcuts::add(bindings);
        Dispatch::toMain([result = std::move(result)] {
            if (const auto* problem = std::get_if<QString>(&result)) {
                ToastCenter::shared().show(ToastKind::error, *problem);
            } else if (std::get<int>(result) == 0) {
                ToastCenter::shared().show(ToastKind::info,
                                           QStringLiteral("The keys are taken in GNOME's keyboard "
                                                          "settings already"));
            } else {
                ToastCenter::shared().show(ToastKind::success,
                                           QStringLiteral("Hot keys added to GNOME's keyboard "
                                                          "settings"));
            }
        });
    });
}

} // namespace

void offerOnce() {
    if (QSettings().value(QLatin1String(kOfferedKey)).toBool()) {
        return;
    }
    Dispatch::background([] {
        if (!DesktopShortcuts::canAdd()) {
            return;
        }
        Dispatch::toMain([] {
            QSettings().setValue(QLatin1String(kOfferedKey), true);
            ToastCenter::shared().show(
                ToastKind::warning,
                QStringLiteral("Add Ctrl+Shift+2, Ctrl+Alt+R and Ctrl+Alt+G for Pictavo to "
                               "GNOME's keyboard shortcuts?"),
                ToastAction{QStringLiteral("Add"), addBindings});
        });
    });
}

} // namespace ShortcutOffer
