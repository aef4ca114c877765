#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Global hot keys through the desktop's GlobalShortcuts portal (KDE Plasma 5.27 and later): the
// desktop asks the user once to accept the keys (and may let them pick others), then reports
// every press. Created and used on the main thread; the portal's questions are asked on a
// worker.
class PortalGlobalShortcuts {
public:
    struct Shortcut {
        QString id;
        QString description;
        QString preferredTrigger; // the shortcuts spec's syntax: "CTRL+SHIFT+2"
    };
    // Nothing when the keys are bound; else why not (`unsupported` when the desktop has no
    // such portal).
    struct Problem {
        bool unsupported = false;
        QString description;
    };
    using Bound = std::function<void(std::optional<Problem>)>;

    explicit PortalGlobalShortcuts(std::function<void(const QString& id)> onPress);
    ~PortalGlobalShortcuts();
    PortalGlobalShortcuts(const PortalGlobalShortcuts&) = delete;
    PortalGlobalShortcuts& operator=(const PortalGlobalShortcuts&) = delete;

    // Answers once, on the main thread.
    void bind(std::vector<Shortcut> shortcuts, Bound bound);

private:
    class Listener;
    std::function<void(const QString&)> onPress_;
    std::unique_ptr<Listener> listener_; // once bound
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
