#include "sharing/Uploader.h"

#include "platform/Dispatch.h"
#include "platform/FileManager.h"
#include "platform/SmallFile.h"
#include "sharing/MultipartBody.h"
#include "toasts/ToastCenter.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <cstring>

namespace {

int transferTimeoutMs = 60000;
constexpr int kMaxRedirects = 5;

QString seconds(int ms) {
    return QString::number(ms / 1000.0) +
           (ms == 1000 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

QString answerLate() {
    return QStringLiteral("the server did not answer within ") + seconds(transferTimeoutMs);
}

const QString kBrokenAnswer = QStringLiteral("the connection broke before the answer was complete");

bool isWeb(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const auto defaultPort = [](const QUrl& u) {
        return u.scheme() == QLatin1String("https") ? 443 : 80;
    };
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// Whether a 2xx answer arrived whole, going by its framing.
bool isComplete(QNetworkReply* reply, qsizetype received) {
    const QNetworkReply::NetworkError error = reply->error();
    const bool endedByClose = error == QNetworkReply::RemoteHostClosedError ||
                              error == QNetworkReply::ContentReSendError; // Qt's retry refused
    if (error != QNetworkReply::NoError && !endedByClose) {
        return false;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) {
        return length.toLongLong() == received;
    }
    // Chunks end with a last chunk, and a decompressed answer had a length Qt dropped: only an
    // answer with neither framing ends with the connection.
    const bool chunked = reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
    const bool decompressed =
        reply->attribute(QNetworkRequest::OriginalContentLengthAttribute).isValid();
    return error == QNetworkReply::NoError || (!chunked && !decompressed);
}

void openConfig() {
    FileManager::showItem(UploadConfig::configPath());
}

// The body of one request, readable once. When a connection closes before an answer, Qt's HTTP
// layer rewinds the body and sends the request again, up to three times more, on a fresh
// connection; it gives up with an error only when the body cannot be rewound. An upload must
// reach the server at most once.
class SendOnceBody : public QIODevice {
public:
    SendOnceBody(QByteArray bytes, QObject* parent) : QIODevice(parent), bytes_(std::move(bytes)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }
    bool seek(qint64 pos) override { return pos == offset_ && QIODevice::seek(pos); }
    bool reset() override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::min(maxSize, qint64(bytes_.size()) - offset_);
        std::memcpy(data, bytes_.constData() + offset_, size_t(n));
        offset_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 offset_ = 0;
};

} // namespace

struct Uploader::Transfer {
    QUrl origin; // where the token may go
    QByteArray boundary;
    QByteArray body;
    std::optional<QByteArray> token;
};

struct Uploader::Exchange {
    std::shared_ptr<Transfer> transfer;
    bool post = true;
    int redirectsLeft = 0;
    bool answering = false;     // the request is out, or the answer has begun
    QTimer* deadline = nullptr; // the answer's time-out
    QByteArray answer;
    std::optional<QString> cutShort; // why the exchange was aborted here
};

void Uploader::setTransferTimeoutMs(int ms) {
    transferTimeoutMs = ms;
}

void Uploader::configError(const QString& message) {
    ToastCenter::shared().show(ToastKind::warning, message,
                               ToastAction{QStringLiteral("Open Config"), openConfig});
}

void Uploader::upload(const QString& filePath, UploadDestination destination) {
    UploadConfig::ensureTemplate();
    const SmallFile::Contents file = SmallFile::read(UploadConfig::configPath(), configCap);
    if (file.status == SmallFile::Status::notRegularFile) {
        configError(QStringLiteral("config.json is not a regular file"));
        return;
    }
    if (file.status == SmallFile::Status::tooLarge) {
        configError(QStringLiteral("config.json is too large (over 1 MiB)"));
        return;
    }
    const std::optional<UploadConfig::Config> config =
        file.status == SmallFile::Status::ok ? UploadConfig::decode(file.bytes) : std::nullopt;
    if (!config) {
        configError(QStringLiteral("Set up upload in config.json"));
        return;
    }
    const std::optional<UploadConfig::Endpoint>& endpoint =
        destination == UploadDestination::drive ? config->drive : config->share;
    if (!endpoint || endpoint->uploadURL.isEmpty()) {
        configError(destination == UploadDestination::drive
                        ? QStringLiteral("Drive not configured")
                        : QStringLiteral("Share endpoint not configured"));
        return;
    }
    // A pasted token often ends in a line break; one inside it would end the header early and
    // let the rest of the token pass as headers of its own.
    const QString token = endpoint->token.value_or(QString()).trimmed();
    for (const QChar c : token) {
        if (c.category() == QChar::Other_Control) {
            configError(QStringLiteral("The token in config.json holds control characters"));
            return;
        }
    }
    ToastCenter::shared().show(ToastKind::info, QStringLiteral("Uploading\u2026"));
    uploadMultipart(filePath, *endpoint,
                    token.isEmpty() ? std::nullopt : std::optional<QString>(token));
}

void Uploader::uploadMultipart(const QString& filePath, const UploadConfig::Endpoint& endpoint,
                               const std::optional<QString>& token) {
    const QUrl url(endpoint.uploadURL, QUrl::StrictMode);
    auto transfer = std::make_shared<Transfer>();
    transfer->boundary = MultipartBody::newBoundary();
    std::optional<QByteArray> body =
        MultipartBody::build(transfer->boundary, filePath, endpoint.folder);
    if (!body || !url.isValid() || !isWeb(url) || url.host().isEmpty()) {
        fail(QStringLiteral("bad config"));
        return;
    }
    transfer->origin = url;
    transfer->body = std::move(*body);
    if (token) {
        transfer->token = token->toUtf8();
    }
    send(transfer, url, true, kMaxRedirects);
}

void Uploader::send(const std::shared_ptr<Transfer>& transfer, const QUrl& url, bool post,
                    int redirectsLeft) {
    // A manager, and so a connection, of its own for every request: a kept-alive connection
    // may be closed by the server just as the upload goes out, and the upload is never resent.
    // Redirects are followed by hand so the bearer token never travels to another origin.
    auto* manager = new QNetworkAccessManager;
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // HTTP/1.1: its one-attempt behaviour is the one known and tested.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (transfer->token && sameOrigin(url, transfer->origin)) {
        request.setRawHeader("Authorization", "Bearer " + *transfer->token);
    }
    QNetworkReply* reply = nullptr;
    if (post) {
        request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + transfer->boundary);
        request.setHeader(QNetworkRequest::ContentLengthHeader, transfer->body.size());
        auto* body = new SendOnceBody(transfer->body, manager);
        reply = manager->post(request, body);
        body->setParent(reply);
    } else {
        reply = manager->get(request);
    }
    // Qt's network thread only learns the limit once the request has started there, and a POST
    // starts from the event loop; set it again right after that. Without the limit, an answer
    // that comes faster than it is read piles up in memory and keeps the abort from landing.
    reply->setReadBufferSize(answerCap);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(answerCap); }, Qt::QueuedConnection);

    auto exchange = std::make_shared<Exchange>();
    exchange->transfer = transfer;
    exchange->post = post;
    exchange->redirectsLeft = redirectsLeft;
    exchange->deadline = new QTimer(reply);
    exchange->deadline->setSingleShot(true);

    const auto cut = [reply, exchange](const QString& reason) {
        exchange->cutShort = reason;
        if (!reply->isFinished()) {
            reply->abort(); // finishes the reply at once
        }
    };
    const auto take = [reply, exchange, cut] {
        if (exchange->cutShort) {
            return;
        }
        exchange->answer += reply->read(answerCap + 1 - exchange->answer.size());
        if (exchange->answer.size() > answerCap) {
            cut(QStringLiteral("the server's answer is larger than 64 KiB"));
        }
    };
    // Qt's transfer time-out only measures silence, so an answer dripped byte by byte would
    // never end; the answer gets the time-out as a whole. It starts once the request is out (a
    // large upload may take long to send) or as soon as the answer begins.
    const auto answering = [exchange] {
        if (!exchange->answering) {
            exchange->answering = true;
            exchange->deadline->start(transferTimeoutMs);
        }
    };
    QObject::connect(exchange->deadline, &QTimer::timeout, reply, [cut] { cut(answerLate()); });
    if (post) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                         [answering](qint64 sent, qint64 total) {
                             if (total > 0 && sent == total) {
                                 answering();
                             }
                         });
    } else {
        QObject::connect(reply, &QNetworkReply::requestSent, reply, answering);
    }
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, answering);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, exchange, take, manager] {
        take();
        exchange->deadline->stop();
        finish(reply, exchange);
        manager->deleteLater();
    });
}

// Runs on the main thread, where QNetworkAccessManager delivers its replies.
void Uploader::finish(QNetworkReply* reply, const std::shared_ptr<Exchange>& exchange) {
    if (exchange->cutShort) {
        fail(*exchange->cutShort);
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
        switch (error) {
        case QNetworkReply::OperationCanceledError: // Qt's transfer time-out
            fail(exchange->answering ? answerLate()
                                     : QStringLiteral("the server did not respond for ") +
                                           seconds(transferTimeoutMs));
            return;
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::ContentReSendError: // Qt wanted to send it again after a close
            fail(QStringLiteral("the server closed the connection without answering"));
            return;
        default:
            fail(error != QNetworkReply::NoError ? reply->errorString()
                                                 : QStringLiteral("HTTP -1"));
            return;
        }
    }
    const int status = statusAttribute.toInt();
    if (status >= 300 && status < 400 && !reply->rawHeader("Location").isEmpty()) {
        redirect(reply, exchange);
        return;
    }
    if (status < 200 || status > 299) {
        fail(QStringLiteral("HTTP ") + QString::number(status));
        return;
    }
    // An incomplete answer is a failure whatever the status said. Qt now and then reports the
    // connection's end as an error after a complete answer, and its code has a path that ends
    // an answer short of its Content-Length without one, so the answer's framing decides.
    if (error == QNetworkReply::OperationCanceledError) {
        fail(answerLate());
        return;
    }
    if (!isComplete(reply, exchange->answer.size())) {
        fail(kBrokenAnswer);
        return;
    }
    answer(exchange->answer);
}

void Uploader::redirect(QNetworkReply* reply, const std::shared_ptr<Exchange>& exchange) {
    if (exchange->redirectsLeft == 0) {
        fail(QStringLiteral("too many redirects (more than %1)").arg(kMaxRedirects));
        return;
    }
    const QUrl target =
        reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::StrictMode));
    if (!target.isValid()) {
        fail(QStringLiteral("the server redirected to an invalid address"));
        return;
    }
    if (!isWeb(target) || target.host().isEmpty()) {
        fail(QStringLiteral("the server redirected to an address that is not http or https"));
        return;
    }
    if (reply->url().scheme() == QLatin1String("https") &&
        target.scheme() != QLatin1String("https")) {
        fail(QStringLiteral("the server redirected to an insecure http address"));
        return;
    }
    // 307 and 308 repeat the POST; the older codes turn it into a GET, as browsers do.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool keepPost = exchange->post && (status == 307 || status == 308);
    send(exchange->transfer, target, keepPost, exchange->redirectsLeft - 1);
}

void Uploader::answer(const QByteArray& body) {
    if (const std::optional<QString> link = linkFrom(body)) {
        if (usableLink(*link)) {
            succeed(*link);
        } else {
            fail(QStringLiteral("the server's answer held no usable link"));
        }
        return;
    }
    Dispatch::toMain(
        [] { ToastCenter::shared().show(ToastKind::success, QStringLiteral("Uploaded")); });
}

std::optional<QString> Uploader::linkFrom(const QByteArray& body) {
    if (body.isEmpty()) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    for (const char* key : {"url", "link", "shareUrl", "shareURL"}) {
        const auto it = object.constFind(QLatin1String(key));
        if (it != object.constEnd()) {
            return it->isString() ? std::optional<QString>(it->toString()) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QUrl> Uploader::usableLink(const QString& link) {
    // What the user sees must be what opens: no hidden, reordering or line-breaking characters.
    for (const QChar c : link) {
        const QChar::Category category = c.category();
        if (c.isSpace() || category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Other_Surrogate ||
            (c.unicode() < 0x80 && std::strchr("\"<>\\^`{|}", c.toLatin1()) != nullptr)) {
            return std::nullopt;
        }
    }
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !isWeb(url) || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

QString Uploader::linkMessage(const QString& link) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, link);
    int taken = 0;
    qsizetype end = 0;
    while (taken < 42) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0) {
            break;
        }
        end = next;
        ++taken;
    }
    return QStringLiteral("Link copied: ") + link.left(end) + QStringLiteral("\u2026");
}

void Uploader::succeed(const QString& link) {
    Dispatch::toMain([link] {
        QGuiApplication::clipboard()->setText(link);
        ToastCenter::shared().show(ToastKind::success, linkMessage(link),
                                   ToastAction{QStringLiteral("Open"), [link] {
                                                   // Checked again: nothing but a web address
                                                   // ever reaches the desktop's opener.
                                                   if (const auto url = usableLink(link)) {
                                                       QDesktopServices::openUrl(*url);
                                                   }
                                               }});
    });
}

void Uploader::fail(const QString& reason) {
    Dispatch::toMain([reason] {
        ToastCenter::shared().show(ToastKind::error, QStringLiteral("Upload failed: ") + reason);
    });
}
