/*
 * Takes one non-interactive screenshot through the Screenshot portal, waiting up to a minute for
 * the answer. Each outcome becomes either a QImage or a Failure with a message for the user. The
 * portal answers with a file URI. That file is read only if it is a regular file owned by this
 * user, and it is deleted after a successful read.
 */
#include "platform/wayland/PortalScreenshot.h"

#include "platform/wayland/PortalRequest.h"

#include <QFile>
#include <QImageReader>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

namespace PortalScreenshot {

ScreenCapture::Result<QImage> take() {
    // A desktop may ask the user first; give them time.
    const auto called = PortalRequest::call(
        QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"),
        {QString()}, {{QStringLiteral("interactive"), false}, {QStringLiteral("modal"), false}},
        60000);
    // No `abandon` callback is passed, so a problem is either unreachable or noAnswer; every kind
    // but unreachable gets the one-minute message.
    if (const auto* problem = std::get_if<PortalRequest::Problem>(&called)) {
        if (problem->kind == PortalRequest::Problem::unreachable) {
            return ScreenCapture::Failure{
                QStringLiteral("The desktop's screenshot portal did not answer (%1). Install "
                               "xdg-desktop-portal and the portal of your desktop.")
                    .arg(problem->detail)};
        }
        return ScreenCapture::Failure{
            QStringLiteral("The desktop's screenshot portal gave no picture within a minute.")};
    }
    const auto& answer = std::get<PortalRequest::Answer>(called);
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
    // lstat does not follow links, so a symbolic link fails S_ISREG and is refused, as is a file
    // of another uid.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::getuid()) {
        return ScreenCapture::Failure{
            QStringLiteral("The desktop's screenshot portal gave no usable file.")};
    }
    QImageReader reader(path);
    QImage picture = reader.read();
    // Removed only after a successful read; an unreadable file is left where it is.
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
