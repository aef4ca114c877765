#include "sharing/Uploader.h"

#include "app/ToastCenter.h"
#include "platform/Dispatch.h"
#include "platform/FileManager.h"
#include "sharing/MultipartBody.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextBoundaryFinder>

namespace {

int transferTimeoutMs = 60000;
constexpr int kMaxRedirects = 5;

QNetworkAccessManager& network() {
    // Redirects are followed by hand so the bearer token never travels to another origin.
    static auto* manager = [] {
        auto* m = new QNetworkAccessManager;
        m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return m;
    }();
    return *manager;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const auto defaultPort = [](const QUrl& u) {
        return u.scheme() == QLatin1String("https") ? 443 : 80;
    };
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

void openConfig() {
    FileManager::showItem(UploadConfig::configPath());
}

struct Transfer {
    QUrl origin; // where the token may go
    QByteArray boundary;
    QByteArray body;
    std::optional<QString> token;
};

void send(const std::shared_ptr<Transfer>& transfer, const QUrl& url, bool post, int redirectsLeft);

void handle(QNetworkReply* reply, const std::shared_ptr<Transfer>& transfer, bool post,
            int redirectsLeft);

} // namespace

void Uploader::setTransferTimeoutMs(int ms) {
    transferTimeoutMs = ms;
}

void Uploader::configError(const QString& message) {
    ToastCenter::shared().show(ToastKind::warning, message,
                               ToastAction{QStringLiteral("Open Config"), openConfig});
}

void Uploader::upload(const QString& filePath, UploadDestination destination) {
    UploadConfig::ensureTemplate();
    QFile file(UploadConfig::configPath());
    const std::optional<UploadConfig::Config> config =
        file.open(QIODevice::ReadOnly) ? UploadConfig::decode(file.readAll()) : std::nullopt;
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
    ToastCenter::shared().show(ToastKind::info, QStringLiteral("Uploading\u2026"));
    uploadMultipart(filePath, *endpoint);
}

void Uploader::uploadMultipart(const QString& filePath, const UploadConfig::Endpoint& endpoint) {
    const QUrl url(endpoint.uploadURL, QUrl::StrictMode);
    auto transfer = std::make_shared<Transfer>();
    transfer->boundary = MultipartBody::newBoundary();
    std::optional<QByteArray> body =
        MultipartBody::build(transfer->boundary, filePath, endpoint.folder);
    const bool httpUrl =
        url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!body || !url.isValid() || !httpUrl || url.host().isEmpty()) {
        fail(QStringLiteral("bad config"));
        return;
    }
    transfer->origin = url;
    transfer->body = std::move(*body);
    if (endpoint.token && !endpoint.token->isEmpty()) {
        transfer->token = endpoint.token;
    }
    send(transfer, url, true, kMaxRedirects);
}

namespace {

void send(const std::shared_ptr<Transfer>& transfer, const QUrl& url, bool post,
          int redirectsLeft) {
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    if (transfer->token && sameOrigin(url, transfer->origin)) {
        request.setRawHeader("Authorization", "Bearer " + transfer->token->toUtf8());
    }
    QNetworkReply* reply = nullptr;
    if (post) {
        request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + transfer->boundary);
        reply = network().post(request, transfer->body);
    } else {
        reply = network().get(request);
    }
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, transfer, post, redirectsLeft] {
                         handle(reply, transfer, post, redirectsLeft);
                         reply->deleteLater();
                     });
}

// Runs on the main thread, where QNetworkAccessManager delivers its replies.
void handle(QNetworkReply* reply, const std::shared_ptr<Transfer>& transfer, bool post,
            int redirectsLeft) {
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
        Uploader::answer(reply, {}, -1);
        return;
    }
    const int status = statusAttribute.toInt();
    const QByteArray location = reply->rawHeader("Location");
    if (status >= 300 && status < 400 && !location.isEmpty() && redirectsLeft > 0) {
        const QUrl target = reply->url().resolved(QUrl::fromEncoded(location));
        const bool downgrade = reply->url().scheme() == QLatin1String("https") &&
                               target.scheme() != QLatin1String("https");
        if (target.isValid() && !downgrade &&
            (target.scheme() == QLatin1String("http") ||
             target.scheme() == QLatin1String("https"))) {
            // 307 and 308 repeat the POST; the older codes turn it into a GET, as browsers do.
            const bool keepPost = post && (status == 307 || status == 308);
            send(transfer, target, keepPost, redirectsLeft - 1);
            return;
        }
    }
    Uploader::answer(reply, reply->readAll(), status);
}

} // namespace

void Uploader::answer(QNetworkReply* reply, const QByteArray& body, int status) {
    if (status < 0) {
        fail(reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                      : QStringLiteral("HTTP -1"));
        return;
    }
    if (status < 200 || status > 299) {
        fail(QStringLiteral("HTTP ") + QString::number(status));
        return;
    }
    if (const std::optional<QString> link = linkFrom(body)) {
        succeed(*link);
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
                                                   const QUrl url(link, QUrl::StrictMode);
                                                   if (url.isValid() && !url.isRelative()) {
                                                       QDesktopServices::openUrl(url);
                                                   }
                                               }});
    });
}

void Uploader::fail(const QString& reason) {
    Dispatch::toMain([reason] {
        ToastCenter::shared().show(ToastKind::error, QStringLiteral("Upload failed: ") + reason);
    });
}
