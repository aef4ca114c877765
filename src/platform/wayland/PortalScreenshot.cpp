#include "platform/wayland/PortalScreenshot.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

namespace PortalScreenshot {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The portal's one answer to a request, received on the thread that waits for it.
class Answer : public QObject {
    Q_OBJECT
public:
    bool received = false;
    uint code = 2;
    QVariantMap results;

public slots:
    void response(uint response, const QVariantMap& values) {
        received = true;
        code = response;
        results = values;
        emit done();
    }

signals:
    void done();
};

} // namespace

ScreenCapture::Result<QImage> take() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return ScreenCapture::Failure{QStringLiteral("No session bus: the desktop's screenshot "
                                                     "service cannot be reached.")};
    }
    // The request's path is known before the call, so the answer cannot come before we listen.
    const QString token = QStringLiteral("pictavo%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString requestPath =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    Answer answer;
    QEventLoop loop;
    QObject::connect(&answer, &Answer::done, &loop, &QEventLoop::quit);
    bus.connect(kService, requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), &answer, SLOT(response(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
        QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), false},
                        {QStringLiteral("modal"), false}};
    const QDBusReply<QDBusObjectPath> handle = bus.call(call, QDBus::Block, 10000);
    if (!handle.isValid()) {
        bus.disconnect(kService, requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                       QStringLiteral("Response"), &answer, SLOT(response(uint, QVariantMap)));
        return ScreenCapture::Failure{
            QStringLiteral("The desktop's screenshot portal did not answer (%1). Install "
                           "xdg-desktop-portal and the portal of your desktop.")
                .arg(handle.error().message())};
    }
    // A desktop may ask the user first; give them time.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (!answer.received) {
        loop.exec();
    }
    bus.disconnect(kService, requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                   QStringLiteral("Response"), &answer, SLOT(response(uint, QVariantMap)));
    if (!answer.received) {
        return ScreenCapture::Failure{
            QStringLiteral("The desktop's screenshot portal gave no picture within a minute.")};
    }
    if (answer.code == 1) {
        return ScreenCapture::Failure{QStringLiteral("The screenshot was cancelled."), true};
    }
    if (answer.code != 0) {
        return ScreenCapture::Failure{
            QStringLiteral("The desktop refused the screenshot. Allow Pictavo to take "
                           "screenshots in the desktop's privacy settings.")};
    }
    const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) {
        return ScreenCapture::Failure{
            QStringLiteral("The desktop's screenshot portal gave no file.")};
    }
    const QString path = uri.toLocalFile();
    // Only a file of our own that the portal wrote for this request is read, and then removed:
    // it is not the user's screenshot to keep. Never a link, never someone else's file.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::getuid()) {
        return ScreenCapture::Failure{
            QStringLiteral("The desktop's screenshot portal gave no usable file.")};
    }
    QImageReader reader(path);
    QImage picture = reader.read();
    if (!picture.isNull()) {
        QFile::remove(path);
    }
    if (picture.isNull()) {
        return ScreenCapture::Failure{
            QStringLiteral("The desktop's screenshot could not be read: %1")
                .arg(reader.errorString())};
    }
    return picture;
}

} // namespace PortalScreenshot

#include "PortalScreenshot.moc"
