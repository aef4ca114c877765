/*
 * Opens a screen cast through the ScreenCast portal in the order the portal needs: CreateSession,
 * SelectSources on that session, then Start, where the user may pick a monitor. OpenPipeWireRemote
 * then gives a descriptor, which is handed with the first stream's node to PipeWireFrames. After
 * the session exists, a Closer closes it on every failure. On success the session passes to
 * PortalCast, whose destructor drops the frames first and then closes the session. A restore token
 * from Start is kept in QSettings and sent with the next SelectSources, and PortalCast::frame
 * letterboxes frames whose size differs from the one asked for.
 */
#include "platform/wayland/ScreenCast.h"

#include "platform/wayland/PipeWireFrames.h"
#include "platform/wayland/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <fcntl.h>

namespace {

using ScreenCapture::Failure;

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
// The desktop's token for the monitor the user chose, so later recordings do not ask again.
const QString kRestoreTokenKey = QStringLiteral("screenCast/restoreToken");

// Bit values of the portal's cursor modes, tested against the AvailableCursorModes bitmask and
// sent as the chosen mode.
enum CursorMode : uint { hiddenCursor = 1, embeddedCursor = 2 };
enum SourceType : uint { monitorSource = 1 };
enum PersistMode : uint { persistUntilRevoked = 2 };

// The reply is waited for up to two seconds and its result ignored.
void closeSession(const QString& session) {
    QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(kService, session,
                                       QStringLiteral("org.freedesktop.portal.Session"),
                                       QStringLiteral("Close")),
        QDBus::Block, 2000);
}

// Abandonment becomes a cancellation, like code 1 in `refused`; noAnswer breaks out to the message
// after the switch.
Failure unanswered(const PortalRequest::Problem& problem) {
    switch (problem.kind) {
    case PortalRequest::Problem::unreachable:
        return Failure{QStringLiteral("The desktop's screen-cast portal did not answer (%1). "
                                      "Install xdg-desktop-portal and the portal of your desktop.")
                           .arg(problem.detail)};
    case PortalRequest::Problem::abandoned:
        return Failure{QStringLiteral("The screen recording was cancelled."), true};
    case PortalRequest::Problem::noAnswer:
        break;
    }
    return Failure{QStringLiteral("The desktop did not answer the request to record the screen.")};
}

Failure refused(uint code) {
    if (code == 1) {
        return Failure{QStringLiteral("The screen recording was cancelled."), true};
    }
    return Failure{QStringLiteral("The desktop refused the screen recording. Allow Pictavo to "
                                  "record the screen in the desktop's privacy settings.")};
}

// The first stream's PipeWire node of the Start answer's "streams" (a(ua{sv})).
std::optional<std::uint32_t> firstNode(const QVariant& streams) {
    // A value not delivered as a D-Bus argument, such as a missing key, gives no node.
    if (!streams.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const QDBusArgument argument = streams.value<QDBusArgument>();
    std::optional<std::uint32_t> node;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint id = 0;
        QVariantMap properties;
        argument.beginStructure();
        // Each element must be read to move through the array; only the first id is kept.
        argument >> id >> properties;
        argument.endStructure();
        if (!node) {
            node = id;
        }
    }
    argument.endArray();
    return node;
}

class PortalCast final : public ScreenCast {
public:
    PortalCast(QString session, std::unique_ptr<PipeWireFrames> frames)
        : session_(std::move(session)), frames_(std::move(frames)) {}
    // The stream is dropped before the portal session is closed.
    ~PortalCast() override {
        frames_.reset();
        closeSession(session_);
    }

    ScreenCapture::Result<QImage> frame(QSize pixelSize, std::chrono::milliseconds wait) override {
        auto got = frames_->latest(wait);
        auto* image = std::get_if<QImage>(&got);
        // A failure, or a frame already of the asked size, is returned as it is.
        if (image == nullptr || image->size() == pixelSize) {
            return got;
        }
        // The user may pick another monitor than the one asked for: fitted in, never stretched.
        QImage fitted(pixelSize, QImage::Format_RGB32);
        fitted.fill(Qt::black);
        const QImage scaled =
            image->scaled(pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&fitted);
        painter.drawImage((pixelSize.width() - scaled.width()) / 2,
                          (pixelSize.height() - scaled.height()) / 2, scaled);
        painter.end();
        return fitted;
    }

private:
    QString session_;
    std::unique_ptr<PipeWireFrames> frames_;
};

} // namespace

ScreenCapture::Result<std::unique_ptr<ScreenCast>>
ScreenCast::open(bool withPointer, const std::function<bool()>& abandon) {
    const auto created = PortalRequest::call(
        kScreenCast, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"),
          QStringLiteral("pictavo%1").arg(QRandomGenerator::global()->generate())}},
        10000, abandon);
    if (const auto* problem = std::get_if<PortalRequest::Problem>(&created)) {
        return unanswered(*problem);
    }
    // Code 1 is a cancellation by the user; any other non-zero code is a refusal.
    if (std::get<PortalRequest::Answer>(created).code != 0) {
        return refused(std::get<PortalRequest::Answer>(created).code);
    }
    const QString session = std::get<PortalRequest::Answer>(created)
                                .results.value(QStringLiteral("session_handle"))
                                .toString();
    // Even with code 0, an answer without a session handle cannot go on.
    if (session.isEmpty()) {
        return Failure{QStringLiteral("The desktop's screen-cast portal gave no session.")};
    }
    // From here on, every way out that does not hand the session on closes it.
    struct Closer {
        // Cleared once PortalCast owns the session, which disarms the close.
        QString session;
        ~Closer() {
            if (!session.isEmpty()) {
                closeSession(session);
            }
        }
    } closer{session};

    // 0 when the portal cannot be asked: then no mode bit is set and no cursor_mode is sent,
    // leaving the portal's default.
    const uint cursorModes =
        PortalRequest::property(kScreenCast, QStringLiteral("AvailableCursorModes"));
    QVariantMap selection{{QStringLiteral("types"), uint(monitorSource)},
                          {QStringLiteral("multiple"), false}};
    // The embedded pointer only when it is wanted and offered; otherwise the hidden one if
    // offered, even when the pointer was wanted.
    if (withPointer && (cursorModes & embeddedCursor) != 0) {
        selection.insert(QStringLiteral("cursor_mode"), uint(embeddedCursor));
    } else if ((cursorModes & hiddenCursor) != 0) {
        selection.insert(QStringLiteral("cursor_mode"), uint(hiddenCursor));
    }
    // persist_mode and restore_token go only to portal version 4 or later; an unreadable version
    // reads as 0 and gets neither.
    if (PortalRequest::property(kScreenCast, QStringLiteral("version")) >= 4) {
        selection.insert(QStringLiteral("persist_mode"), uint(persistUntilRevoked));
        const QString token = QSettings().value(kRestoreTokenKey).toString();
        if (!token.isEmpty()) {
            // A token saved by an earlier recording, with which the portal may start without
            // asking the user again.
            selection.insert(QStringLiteral("restore_token"), token);
        }
    }
    const auto selected = PortalRequest::call(kScreenCast, QStringLiteral("SelectSources"),
                                              {QVariant::fromValue(QDBusObjectPath(session))},
                                              selection, 10000, abandon);
    if (const auto* problem = std::get_if<PortalRequest::Problem>(&selected)) {
        return unanswered(*problem);
    }
    if (std::get<PortalRequest::Answer>(selected).code != 0) {
        return refused(std::get<PortalRequest::Answer>(selected).code);
    }
    // The user picks the monitor now, unless the desktop remembered the choice.
    const auto started = PortalRequest::call(
        kScreenCast, QStringLiteral("Start"),
        {QVariant::fromValue(QDBusObjectPath(session)), QString()}, {}, 5 * 60 * 1000, abandon);
    if (const auto* problem = std::get_if<PortalRequest::Problem>(&started)) {
        return unanswered(*problem);
    }
    const auto& answer = std::get<PortalRequest::Answer>(started);
    if (answer.code != 0) {
        return refused(answer.code);
    }
    const auto node = firstNode(answer.results.value(QStringLiteral("streams")));
    if (!node) {
        return Failure{QStringLiteral("The desktop shared no screen.")};
    }
    // A returned token replaces the saved one; an answer without a token leaves the saved one as
    // it is.
    const QString restoreToken = answer.results.value(QStringLiteral("restore_token")).toString();
    if (!restoreToken.isEmpty()) {
        QSettings().setValue(kRestoreTokenKey, restoreToken);
    }

    QDBusMessage openRemote = QDBusMessage::createMethodCall(kService, kPath, kScreenCast,
                                                             QStringLiteral("OpenPipeWireRemote"));
    // The arguments are the session path and an empty options map.
    openRemote << QVariant::fromValue(QDBusObjectPath(session)) << QVariantMap();
    const QDBusReply<QDBusUnixFileDescriptor> remote =
        QDBusConnection::sessionBus().call(openRemote, QDBus::Block, 10000);
    if (!remote.isValid() || !remote.value().isValid()) {
        return Failure{QStringLiteral("The desktop opened no screen stream (%1).")
                           .arg(remote.error().message())};
    }
    // The reply closes its own descriptor; PipeWire gets one of its own.
    const int fd = ::fcntl(remote.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        return Failure{QStringLiteral("The desktop's screen stream could not be opened.")};
    }
    auto frames = PipeWireFrames::connect(fd, *node);
    if (auto* failure = std::get_if<Failure>(&frames)) {
        return *failure;
    }
    auto cast = std::make_unique<PortalCast>(
        session, std::move(std::get<std::unique_ptr<PipeWireFrames>>(frames)));
    // Cleared only once PortalCast exists, so a failure anywhere above still closes the session.
    closer.session.clear();
    return std::unique_ptr<ScreenCast>(std::move(cast));
}
