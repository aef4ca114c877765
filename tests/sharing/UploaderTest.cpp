// Uploads against a real HTTP server on loopback; what the user gets is read from the toasts and
// the clipboard.
#include "sharing/Uploader.h"

#include "app/ClickThroughView.h"
#include "app/ToastCenter.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class Uploads : public testing::Test {
protected:
    void SetUp() override {
        ToastCenter::shared().setTimeScale(1000); // toasts stay until read
        png_ = home_.path() + "/Screenshot 2026-03-05 at 14.03.07.png";
        QFile file(png_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x89PNG\r\n\x1a\npixels", 14));
    }
    void TearDown() override {
        while (!ToastCenter::shared().panels().empty()) {
            ToastCenter::shared().panels().front()->card()->onClick();
        }
        ToastCenter::shared().setTimeScale(1);
        Uploader::setTransferTimeoutMs(60000);
    }

    void writeConfig(const QByteArray& json) {
        QFile file(UploadConfig::configPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    void configure(const QString& url, const QString& token = {}, const QString& folder = {}) {
        writeConfig(
            QStringLiteral(R"({"share": {"uploadURL": "%1", "token": "%2", "folder": "%3"}})")
                .arg(url, token, folder)
                .toUtf8());
    }

    static QStringList messages() {
        QStringList list;
        for (ToastPanel* p : ToastCenter::shared().panels()) {
            list << p->message();
        }
        return list;
    }
    static ToastPanel* last() { return ToastCenter::shared().panels().back(); }

    // Uploads and waits for the final toast.
    void upload(UploadDestination destination = UploadDestination::share) {
        Uploader::upload(png_, destination);
        runEventLoopUntil(
            [] {
                const QStringList m = messages();
                return !m.isEmpty() && m.last() != QStringLiteral("Uploading\u2026");
            },
            10000);
    }

    TempHome home_;
    QString png_;
};

} // namespace

TEST_F(Uploads, sendsTheExactRequestAndCopiesTheLink) {
    LoopbackHttpServer server([](const auto&) {
        return LoopbackHttpServer::reply(200, R"({"url": "https://l.example/x"})");
    });
    configure(server.url(), "s3cret", "Screenshots");
    QGuiApplication::clipboard()->setText("old");
    upload();
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests()[0];
    EXPECT_TRUE(request.head.startsWith("POST /upload HTTP/1.1\r\n"));
    EXPECT_EQ(request.header("Authorization"), "Bearer s3cret");
    const QByteArray type = request.header("Content-Type");
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=pictavo-"));
    const QByteArray b = type.mid(type.indexOf('=') + 1);
    EXPECT_EQ(request.body,
              "--" + b +
                  "\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\nScreenshots\r\n--" +
                  b +
                  "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"Screenshot "
                  "2026-03-05 at 14.03.07.png\"\r\nContent-Type: image/png\r\n\r\n" +
                  QByteArray("\x89PNG\r\n\x1a\npixels", 14) + "\r\n--" + b + "--\r\n");
    EXPECT_EQ(messages(),
              QStringList({"Uploading\u2026", "Link copied: https://l.example/x\u2026"}));
    EXPECT_EQ(last()->button()->text(), "Open");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://l.example/x");
}

TEST_F(Uploads, emptyTokenSendsNoAuthorizationAndNoFolderPart) {
    LoopbackHttpServer server([](const auto&) { return LoopbackHttpServer::reply(201); });
    configure(server.url());
    upload();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(server.requests()[0].head.toLower().contains("authorization"));
    EXPECT_FALSE(server.requests()[0].body.contains("name=\"folder\""));
    EXPECT_EQ(messages().last(), "Uploaded");
}

struct AnswerCase {
    const char* name;
    int status;
    QByteArray body;
    QString message;
    QString clipboard; // empty: untouched
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class UploadAnswers : public Uploads, public testing::WithParamInterface<AnswerCase> {};

TEST_P(UploadAnswers, becomeTheRightToast) {
    const AnswerCase& c = GetParam();
    LoopbackHttpServer server(
        [&](const auto&) { return LoopbackHttpServer::reply(c.status, c.body); });
    configure(server.url());
    QGuiApplication::clipboard()->setText("untouched");
    upload();
    EXPECT_EQ(messages().last(), c.message);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              c.clipboard.isEmpty() ? "untouched" : c.clipboard);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, UploadAnswers,
    testing::Values(
        AnswerCase{"url", 200, R"({"url": "U"})", "Link copied: U\u2026", "U"},
        AnswerCase{"link", 200, R"({"link": "L"})", "Link copied: L\u2026", "L"},
        AnswerCase{"shareUrl", 200, R"({"shareUrl": "S"})", "Link copied: S\u2026", "S"},
        AnswerCase{"shareURL", 200, R"({"shareURL": "T"})", "Link copied: T\u2026", "T"},
        AnswerCase{"firstPresentKeyWinsEvenIfNotAString", 200, R"({"link": "L", "url": 5})",
                   "Uploaded", ""},
        AnswerCase{"nullUrl", 200, R"({"url": null})", "Uploaded", ""},
        AnswerCase{"bareString", 200, R"("https://x")", "Uploaded", ""},
        AnswerCase{"array", 200, R"(["https://x"])", "Uploaded", ""},
        AnswerCase{"notJson", 200, "<html>ok</html>", "Uploaded", ""},
        AnswerCase{"deepNesting", 200, QByteArray(200000, '[') + QByteArray(200000, ']'),
                   "Uploaded", ""},
        AnswerCase{"hugeBody", 200, R"({"url": "H", "pad": ")" + QByteArray(8 << 20, 'x') + R"("})",
                   "Link copied: H\u2026", "H"},
        AnswerCase{"createdEmpty", 201, "", "Uploaded", ""},
        AnswerCase{"notFound", 404, R"({"url": "U"})", "Upload failed: HTTP 404", ""},
        AnswerCase{"serverError", 500, "boom", "Upload failed: HTTP 500", ""},
        AnswerCase{"tooLarge", 413, "", "Upload failed: HTTP 413", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Uploads, aRedirectToAnotherOriginDoesNotCarryTheToken) {
    LoopbackHttpServer elsewhere(
        [](const auto&) { return LoopbackHttpServer::reply(200, R"({"url": "moved"})"); });
    LoopbackHttpServer first([&](const auto& request) {
        if (request.head.startsWith("POST /same")) {
            return LoopbackHttpServer::reply(307, {}, "Location: /upload\r\n");
        }
        if (request.head.startsWith("POST /upload")) {
            return LoopbackHttpServer::reply(
                308, {}, "Location: " + elsewhere.url("/final").toUtf8() + "\r\n");
        }
        return LoopbackHttpServer::reply(500);
    });
    configure(first.url("/same"), "s3cret");
    upload();
    ASSERT_EQ(first.requests().size(), 2u);
    EXPECT_EQ(first.requests()[1].header("Authorization"), "Bearer s3cret")
        << "same origin keeps it";
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    EXPECT_TRUE(elsewhere.requests()[0].head.startsWith("POST /final"));
    EXPECT_FALSE(elsewhere.requests()[0].head.toLower().contains("authorization"));
    EXPECT_EQ(elsewhere.requests()[0].body, first.requests()[0].body);
    EXPECT_EQ(messages().last(), "Link copied: moved\u2026");
}

TEST_F(Uploads, aServerThatNeverAnswersTimesOut) {
    LoopbackHttpServer silent([](const auto&) { return QByteArray(); });
    configure(silent.url());
    Uploader::setTransferTimeoutMs(300);
    upload();
    EXPECT_TRUE(messages().last().startsWith("Upload failed: ")) << messages().last().toStdString();
    EXPECT_EQ(last()->kind(), ToastKind::error);
}

TEST_F(Uploads, configurationProblemsWarnWithOpenConfig) {
    // First attempt on a clean account writes the template and goes to its placeholder host,
    // which does not exist.
    upload();
    EXPECT_TRUE(QFile::exists(UploadConfig::configPath()));
    EXPECT_TRUE(messages().last().startsWith("Upload failed: ")) << messages().last().toStdString();
    TearDown();
    SetUp();
    writeConfig("");
    Uploader::upload(png_, UploadDestination::share);
    EXPECT_EQ(messages().last(), "Set up upload in config.json");
    EXPECT_EQ(last()->kind(), ToastKind::warning);
    EXPECT_EQ(last()->button()->text(), "Open Config");

    writeConfig(R"({"drive": {"uploadURL": "https://d.example/up"}})");
    Uploader::upload(png_, UploadDestination::share);
    EXPECT_EQ(messages().last(), "Share endpoint not configured");
    writeConfig(R"({"share": {"uploadURL": "https://s.example/up"}, "drive": {"uploadURL": ""}})");
    Uploader::upload(png_, UploadDestination::drive);
    EXPECT_EQ(messages().last(), "Drive not configured");
}

TEST_F(Uploads, anUnparsableUrlFailsAfterUploading) {
    configure("http://exa mple.com:99999/up");
    upload();
    EXPECT_EQ(messages(), QStringList({"Uploading\u2026", "Upload failed: bad config"}));
}

TEST(UploadLinkMessage, countsUserPerceivedCharacters) {
    EXPECT_EQ(Uploader::linkMessage("0123456789"), "Link copied: 0123456789\u2026");
    const QString fifty = QString("x").repeated(50);
    EXPECT_EQ(Uploader::linkMessage(fifty), "Link copied: " + QString("x").repeated(42) + "\u2026");
    // 40 plain letters, then a family emoji (one character of 7 code points) and an e with a
    // combining accent: all 42 characters stay whole.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString accented = QString::fromUtf8("e\u0301");
    const QString link = QString("a").repeated(40) + family + accented + "tail";
    EXPECT_EQ(Uploader::linkMessage(link),
              "Link copied: " + QString("a").repeated(40) + family + accented + "\u2026");
}
