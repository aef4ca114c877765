/*
 * Builds a multipart/form-data upload body in a single buffer. newBoundary makes the separator.
 * build writes the optional folder field, then the file field's headers, then the file's bytes
 * read directly into place, then the closing boundary. It answers nothing when the file cannot be
 * opened or its length changes while it is read.
 */
#include "sharing/MultipartBody.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace MultipartBody {

QByteArray newBoundary() {
    // A UUID without braces, upper-cased, after the fixed prefix.
    return QByteArrayLiteral("pictavo-") +
           QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
}

std::optional<QByteArray> build(const QByteArray& boundary, const QString& filePath,
                                const std::optional<QString>& folder) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray crlf = QByteArrayLiteral("\r\n");
    QByteArray head;
    // An empty folder string counts as none, so no folder field is written.
    if (folder && !folder->isEmpty()) {
        head += "--" + boundary + crlf;
        head += "Content-Disposition: form-data; name=\"folder\"" + crlf + crlf;
        head += folder->toUtf8() + crlf;
    }
    head += "--" + boundary + crlf;
    head += "Content-Disposition: form-data; name=\"file\"; filename=\"" +
            QFileInfo(filePath).fileName().toUtf8() + "\"" + crlf;
    head += "Content-Type: image/png" + crlf + crlf;
    // The leading CRLF ends the file data; the "--" after the boundary marks it as the last one.
    const QByteArray tail = crlf + "--" + boundary + "--" + crlf;

    const qint64 size = file.size();
    QByteArray body;
    // Reserving the full size up front means appending the tail does not reallocate.
    body.reserve(head.size() + size + tail.size());
    body += head;
    // Grows the buffer so the file's bytes can be read straight into the space after the head.
    body.resize(head.size() + size);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(body.data() + head.size() + got, size - got);
        if (n <= 0) {
            return std::nullopt; // shorter than it said: a file changing under us
        }
        got += n;
    }
    // A file longer than the size taken earlier is refused too, so the body never holds a cut-off
    // file.
    if (!file.atEnd()) {
        return std::nullopt;
    }
    body += tail;
    return body;
}

} // namespace MultipartBody
