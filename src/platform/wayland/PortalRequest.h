#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <variant>

// One request to the desktop portal (org.freedesktop.portal.Desktop): the method is called with
// a fresh handle token, and its answer, which comes later as the request's Response signal, is
// awaited on the calling thread. Blocks that thread: call it from a worker only.
namespace PortalRequest {

struct Answer {
    uint code = 2; // 0 granted, 1 cancelled by the user, 2 refused or failed
    QVariantMap results;
};

struct Problem {
    enum Kind { unreachable, noAnswer, abandoned } kind;
    QString detail; // the bus's own words, for `unreachable`
};

// `options` are the method's last argument, after `arguments`. `abandon` is asked every tenth
// of a second while the answer is awaited; true ends the wait.
std::variant<Answer, Problem> call(const QString& interface, const QString& method,
                                   const QVariantList& arguments, QVariantMap options,
                                   int answerTimeoutMs, const std::function<bool()>& abandon = {});

// A numeric property of one of the portal's interfaces ("version", "AvailableCursorModes" …); 0
// when the portal does not have it. Blocks for the bus round trip.
uint property(const QString& interface, const QString& name);

} // namespace PortalRequest
