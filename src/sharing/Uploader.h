#pragma once

#include "sharing/UploadConfig.h"
#include "sharing/UploadDestination.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QNetworkReply;

// Sends a saved PNG to the configured endpoint as a multipart POST and reports through toasts;
// a link in the answer lands on the clipboard. Stateless: the configuration is read afresh for
// every upload, and every request goes out once, on a connection of its own.
class Uploader {
public:
    // The largest answer read; a link answer is tiny, and anything past this is a failure.
    static constexpr qsizetype answerCap = 64 * 1024;
    // The largest config.json read.
    static constexpr qint64 configCap = 1024 * 1024;

    // Main thread; returns before the network exchange ends.
    static void upload(const QString& filePath, UploadDestination destination);

    // The link toast's text: the first 42 user-perceived characters and an ellipsis.
    static QString linkMessage(const QString& link);

    // What a 2xx answer's body says: the link, if the first of url, link, shareUrl, shareURL
    // that is present holds a string.
    static std::optional<QString> linkFrom(const QByteArray& body);

    // The link as an address to copy and open: an absolute http or https URL with a host, written
    // without white space, control or format characters (such as direction overrides) and
    // without the characters a URL never holds unescaped ("<>\"\\^`{|}").
    static std::optional<QUrl> usableLink(const QString& link);

    // Tests shorten the 60-second time-out with this. It bounds the silence while connecting
    // and sending, and the whole answer once the request is out.
    static void setTransferTimeoutMs(int ms);

private:
    struct Transfer; // one upload, through its redirects
    struct Exchange; // one request of it and its answer

    static void uploadMultipart(const QString& filePath, const UploadConfig::Endpoint& endpoint,
                                const std::optional<QString>& token);
    static void send(const std::shared_ptr<Transfer>& transfer, const QUrl& url, bool post,
                     int redirectsLeft);
    static void finish(QNetworkReply* reply, const std::shared_ptr<Exchange>& exchange);
    static void redirect(QNetworkReply* reply, const std::shared_ptr<Exchange>& exchange);
    // The complete body of a 2xx answer.
    static void answer(const QByteArray& body);
    static void succeed(const QString& link);
    static void fail(const QString& reason);
    static void configError(const QString& message);
};
