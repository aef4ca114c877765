#pragma once

#include "sharing/UploadConfig.h"
#include "sharing/UploadDestination.h"

#include <QByteArray>
#include <QString>

class QNetworkReply;

// Sends a saved PNG to the configured endpoint as a multipart POST and reports through toasts;
// a link in the answer lands on the clipboard. Stateless: the configuration is read afresh for
// every upload.
class Uploader {
public:
    // Main thread; returns before the network exchange ends.
    static void upload(const QString& filePath, UploadDestination destination);

    // The link toast's text: the first 42 user-perceived characters and an ellipsis.
    static QString linkMessage(const QString& link);

    // What a 2xx answer's body says: the link, if the first of url, link, shareUrl, shareURL
    // that is present holds a string.
    static std::optional<QString> linkFrom(const QByteArray& body);

    // Tests shorten the 60-second transfer time-out with this.
    static void setTransferTimeoutMs(int ms);

    // The final answer of an upload (after any redirects): `status` is the HTTP status, or -1
    // when there was no HTTP answer at all.
    static void answer(QNetworkReply* reply, const QByteArray& body, int status);

private:
    static void uploadMultipart(const QString& filePath, const UploadConfig::Endpoint& endpoint);
    static void succeed(const QString& link);
    static void fail(const QString& reason);
    static void configError(const QString& message);
};
