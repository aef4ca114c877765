/*
 * End-to-end tests of Uploader against servers on loopback: the exact request it sends, how server
 * answers become toasts and clipboard text, which links may be copied, how cut-off, oversized,
 * endless, slow or silent answers end, how tokens are cleaned, what the toast buttons open, how
 * unusable config files are reported, and how linkMessage shortens a link. A private session bus
 * is set up once for the whole test binary, so the file-manager test talks to a fake service on
 * it.
 */
#include "UploadFixture.h"
#include "support/DesktopStandIns.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTls.h"
#include "support/PrivateSessionBus.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

namespace {

// GoogleTest owns the registered environment; the variable only exists so that the call runs
// during static initialisation.
[[maybe_unused]] testing::Environment* const bus =
    testing::AddGlobalTestEnvironment(new PrivateSessionBus);

// The link is put into the JSON unescaped, so LinkCase values are written already in JSON string
// syntax.
QByteArray linkAnswer(const QByteArray& link) {
    return R"({"url": ")" + link + R"("})";
}

} // namespace

TEST_F(Uploads, sendsTheExactRequestAndCopiesTheLink) {
    LoopbackHttpServer server([](const auto&) {
        return LoopbackHttpServer::reply(200, R"({"url": "https://l.example/x"})");
    });
    configure(server.url(), "s3cret", "Screenshots");
    // The clipboard is set to "old" first, so the check at the end shows the upload replaced it.
    QGuiApplication::clipboard()->setText("old");
    upload();
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests()[0];
    EXPECT_TRUE(request.head.startsWith("POST /upload HTTP/1.1\r\n"));
    EXPECT_EQ(request.header("Authorization"), "Bearer s3cret");
    const QByteArray type = request.header("Content-Type");
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=pictavo-"));
    // The boundary is everything after the first '=' of the Content-Type, which is used here to
    // rebuild the exact body expected.
    const QByteArray b = type.mid(type.indexOf('=') + 1);
    EXPECT_EQ(request.body,
              "--" + b +
                  "\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\nScreenshots\r\n--" +
                  b +
                  "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"Screenshot "
                  "2026-03-05 at 14.03.07.png\"\r\nContent-Type: image/png\r\n\r\n" +
                  QByteArray("\x89PNG\r\n\x1a\npixels", 14) + "\r\n--" + b + "--\r\n");
    // Exactly two toasts: the progress toast and the result, with the link followed by an
    // ellipsis.
    EXPECT_EQ(messages(),
              QStringList({"Uploading\u2026", "Link copied: https://l.example/x\u2026"}));
    EXPECT_EQ(last()->button()->text(), "Open");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://l.example/x");
}

TEST_F(Uploads, emptyTokenSendsNoAuthorizationAndNoFolderPart) {
    // A 201 with an empty body still counts as success: the message is "Uploaded".
    LoopbackHttpServer server([](const auto&) { return LoopbackHttpServer::reply(201); });
    configure(server.url());
    upload();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(server.requests()[0].head.toLower().contains("authorization"));
    EXPECT_FALSE(server.requests()[0].body.contains("name=\"folder\""));
    EXPECT_EQ(messages().last(), "Uploaded");
}

// One server answer and what it must turn into: the final message, and the text the clipboard must
// then hold, where empty means it must still hold what it had before.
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
    // The expected kind follows from the message: an error for a failure, a success for anything
    // else.
    EXPECT_EQ(last()->kind(),
              c.message.startsWith("Upload failed: ") ? ToastKind::error : ToastKind::success);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              c.clipboard.isEmpty() ? "untouched" : c.clipboard);
}

// The key order is url, then the other names, and the first key present decides: with both "link"
// and a numeric "url" the result is "Uploaded", so "url" is looked at first and wins though it is
// no string. A status outside 2xx fails with its code even when a link is given. The padded answer
// of about 65,040 bytes is just under 64 KiB (65,536 bytes); 8 MiB is past it.
INSTANTIATE_TEST_SUITE_P(
    Replies, UploadAnswers,
    testing::Values(
        AnswerCase{"url", 200, R"({"url": "https://u.example/1"})",
                   "Link copied: https://u.example/1\u2026", "https://u.example/1"},
        AnswerCase{"link", 200, R"({"link": "https://l.example/2"})",
                   "Link copied: https://l.example/2\u2026", "https://l.example/2"},
        AnswerCase{"shareUrl", 200, R"({"shareUrl": "http://s.example/3"})",
                   "Link copied: http://s.example/3\u2026", "http://s.example/3"},
        AnswerCase{"shareURL", 200, R"({"shareURL": "https://t.example/4"})",
                   "Link copied: https://t.example/4\u2026", "https://t.example/4"},
        AnswerCase{"firstPresentKeyWinsEvenIfNotAString", 200,
                   R"({"link": "https://l.example/", "url": 5})", "Uploaded", ""},
        AnswerCase{"nullUrl", 200, R"({"url": null})", "Uploaded", ""},
        AnswerCase{"bareString", 200, R"("https://x.example")", "Uploaded", ""},
        AnswerCase{"array", 200, R"(["https://x.example"])", "Uploaded", ""},
        AnswerCase{"notJson", 200, "<html>ok</html>", "Uploaded", ""},
        AnswerCase{"deepNesting", 200, QByteArray(30000, '[') + QByteArray(30000, ']'), "Uploaded",
                   ""},
        AnswerCase{"createdEmpty", 201, "", "Uploaded", ""},
        AnswerCase{"notFound", 404, R"({"url": "https://u.example/"})", "Upload failed: HTTP 404",
                   ""},
        AnswerCase{"serverError", 500, "boom", "Upload failed: HTTP 500", ""},
        AnswerCase{"tooLarge", 413, "", "Upload failed: HTTP 413", ""},
        // A link answer is tiny: a large one is not read into memory, whatever it holds.
        AnswerCase{"justUnderTheCap", 200,
                   R"({"url": "https://h.example/", "pad": ")" + QByteArray(65000, 'x') + R"("})",
                   "Link copied: https://h.example/\u2026", "https://h.example/"},
        AnswerCase{"pastTheCap", 200,
                   R"({"url": "https://h.example/", "pad": ")" + QByteArray(8 << 20, 'x') + R"("})",
                   "Upload failed: the server's answer is larger than 64 KiB", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A link as written inside the JSON string, and whether Uploader may copy it.
struct LinkCase {
    const char* name;
    QByteArray link; // as written inside the JSON string
    bool usable;
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

class UploadLinks : public Uploads, public testing::WithParamInterface<LinkCase> {};

TEST_P(UploadLinks, onlyAbsoluteWebAddressesAreCopied) {
    const LinkCase& c = GetParam();
    LoopbackHttpServer server(
        [&](const auto&) { return LoopbackHttpServer::reply(200, linkAnswer(c.link)); });
    configure(server.url());
    QGuiApplication::clipboard()->setText("untouched");
    upload();
    if (c.usable) {
        const QString link = QJsonDocument::fromJson(linkAnswer(c.link)).object()["url"].toString();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
        EXPECT_EQ(messages().last(), Uploader::linkMessage(link));
        EXPECT_EQ(last()->button()->text(), "Open");
    } else {
        EXPECT_EQ(messages().last(), "Upload failed: the server's answer held no usable link");
        EXPECT_EQ(last()->kind(), ToastKind::error);
        EXPECT_EQ(last()->button(), nullptr);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");
    }
}

// Refused: schemes other than http and https, relative or host-less links, the empty string, any
// line break, tab, NUL or space, the bidirectional controls shown, and angle brackets. Accepted:
// query, fragment and percent escapes, an IPv6 literal with a port, and a host with non-ASCII
// letters.
INSTANTIATE_TEST_SUITE_P(
    Links, UploadLinks,
    testing::Values(LinkCase{"javascript", "javascript:alert(1)", false},
                    LinkCase{"file", "file:///etc/passwd", false},
                    LinkCase{"terminal", "x-terminal-emulator:sh", false},
                    LinkCase{"ftp", "ftp://l.example/x", false},
                    LinkCase{"data", "data:text/html,hi", false},
                    LinkCase{"relative", "/files/x.png", false},
                    LinkCase{"noHost", "https://", false}, LinkCase{"empty", "", false},
                    LinkCase{"lineBreak", R"(https://l.example/a\nhttps://evil.example)", false},
                    LinkCase{"carriageReturn", R"(https://l.example/a\r)", false},
                    LinkCase{"tab", R"(https://l.example/\tx)", false},
                    LinkCase{"nul", R"(https://l.example/\u0000x)", false},
                    LinkCase{"space", "https://l.example/a b", false},
                    LinkCase{"rightToLeftOverride", R"(https://l.example/\u202Egnp.exe)", false},
                    LinkCase{"isolate", R"(https://l.example/\u2067x\u2069)", false},
                    LinkCase{"rightToLeftMark", R"(https://l.example/x\u200F)", false},
                    LinkCase{"html", R"(<a href=\"https://l.example/x\">x</a>)", false},
                    LinkCase{"angleBrackets", "https://l.example/<script>", false},
                    LinkCase{"queryAndFragment", "http://l.example/x?q=1&r=%20#top", true},
                    LinkCase{"portAndIpv6", "https://[::1]:8443/s", true},
                    LinkCase{"internationalHost", R"(https://b\u00fccher.example/x)", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Raw response bytes, sent as they are before the server closes, and the final message they must
// give.
struct BrokenCase {
    const char* name;
    QByteArray response; // written whole, then the server closes the connection
    QString message;
    friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }
};

// Over plain HTTP and over TLS, whose sockets Qt reads differently.
class BrokenAnswers : public Uploads,
                      public testing::WithParamInterface<std::tuple<BrokenCase, bool>> {};

// The flag picks TLS: with it a loopback TLS context is built and handed to the server, without it
// the server gets nullopt and speaks plain HTTP.
TEST_P(BrokenAnswers, areFailuresWhateverTheStatusSaid) {
    const auto& [c, secure] = GetParam();
    std::optional<LoopbackTls> tls;
    if (secure) {
        tls.emplace();
        ASSERT_TRUE(tls->error().isEmpty()) << tls->error().toStdString();
    }
    LoopbackHttpServer server([&](const auto&) { return c.response; },
                              tls ? std::optional(tls->server()) : std::nullopt);
    configure(server.url());
    QGuiApplication::clipboard()->setText("untouched");
    upload();
    EXPECT_EQ(messages().last(), c.message);
    // The clipboard is only checked for failures; the two complete answers are checked by their
    // message alone.
    if (c.message.startsWith("Upload failed: ")) {
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");
    }
}

namespace {
// kLink is 30 bytes long.
const QByteArray kLink = linkAnswer("https://l.example/x");
// One chunk in chunked encoding: the length in hex ("1e" for 30 bytes), CRLF, the data, CRLF, with
// no closing zero-length chunk after it.
const QByteArray kChunk = QByteArray::number(kLink.size(), 16) + "\r\n" + kLink + "\r\n";
const QString kBroken = "Upload failed: the connection broke before the answer was complete";
} // namespace

// Each broken case promises more than it sends: 100 bytes against 30, 40 against 25, 30 against
// nothing, a chunked stream with no closing chunk, and a chunk announced as 0x40 (64) bytes with
// only 30 sent. testing::Combine runs every case both over plain HTTP and over TLS.
INSTANTIATE_TEST_SUITE_P(
    Transfers, BrokenAnswers,
    testing::Combine(
        testing::Values(
            BrokenCase{"shortOfContentLength",
                       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + kLink, kBroken},
            BrokenCase{"linkCutOff",
                       "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n" + kLink.left(25), kBroken},
            BrokenCase{"headersOnly", "HTTP/1.1 201 Created\r\nContent-Length: 30\r\n\r\n",
                       kBroken},
            BrokenCase{"chunkedStreamCut",
                       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + kChunk, kBroken},
            BrokenCase{"cutInsideAChunk",
                       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + kLink,
                       kBroken},
            // Complete answers for contrast: closing the connection ends an answer without a
            // length.
            BrokenCase{"endsWithTheConnection", "HTTP/1.1 200 OK\r\n\r\n" + kLink,
                       "Link copied: https://l.example/x\u2026"},
            BrokenCase{"completeChunks",
                       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + kChunk +
                           "0\r\n\r\n",
                       "Link copied: https://l.example/x\u2026"}),
        testing::Bool()),
    [](const auto& info) {
        // Test names get the suffix "OverTls" for the TLS half of the combination.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "OverTls" : "");
    });

// A server in a process of its own, so it streams as fast as the client takes it: after the
// upload it answers with endless chunks up to a budget far past the cap, and prints how much it
// got out before the client hung up.
constexpr char kEndlessServer[] = R"PY(
import socket
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
print(listener.getsockname()[1], flush=True)
peer, _ = listener.accept()
request = b""
while b"\r\n\r\n" not in request:
    request += peer.recv(65536)
head, _, body = request.partition(b"\r\n\r\n")
length = next(int(line.split(b":")[1]) for line in head.split(b"\r\n")
              if line.lower().startswith(b"content-length:"))
while len(body) < length:
    body += peer.recv(65536)
peer.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
             b'13\r\n{"url": "https://x"\r\n')
chunk = b"4000\r\n" + b"x" * 0x4000 + b"\r\n"
written = 0
try:
    while written < 512 << 20:
        peer.sendall(chunk)
        written += len(chunk)
except OSError:
    pass
print(written, flush=True)
)PY";

// The script prints its port on the first line and the number of bytes it wrote on the second. The
// answer opens with a chunk of 0x13 (19) bytes, a JSON object left open, and then keeps sending 16
// KiB chunks up to a budget of 512 MiB.
TEST_F(Uploads, anEndlessAnswerIsCutOffAtTheCap) {
    QProcess server;
    server.start("python3", {"-c", kEndlessServer});
    // Waits for the first line, the port the script bound.
    ASSERT_TRUE(runEventLoopUntil([&] { return server.canReadLine(); }, 10000));
    configure("http://127.0.0.1:" + QString::fromLatin1(server.readLine().trimmed()) + "/upload");
    // A 3-second time-out, so it is the size cap that ends the transfer rather than the clock.
    Uploader::setTransferTimeoutMs(3000);
    upload();
    EXPECT_EQ(messages().last(), "Upload failed: the server's answer is larger than 64 KiB");
    // Waits for the script to exit, so its second line, the byte count, is complete before it is
    // read.
    ASSERT_TRUE(runEventLoopUntil([&] { return server.state() == QProcess::NotRunning; }, 20000));
    // The cap plus what the sockets of both ends buffer; an unlimited client takes it all.
    EXPECT_LT(server.readAll().trimmed().toLongLong(), qint64(32) << 20)
        << "the client read on past the cap";
}

// The handler returns an empty reply, so nothing is ever sent back; the message gives the time-out
// in seconds, 500 ms as "0.5".
TEST_F(Uploads, aServerThatNeverAnswersTimesOut) {
    LoopbackHttpServer silent([](const auto&) { return QByteArray(); });
    configure(silent.url());
    Uploader::setTransferTimeoutMs(500);
    upload();
    EXPECT_EQ(messages(),
              QStringList({"Uploading\u2026", "Upload failed: the server did not answer within 0.5 "
                                              "seconds"}));
    EXPECT_EQ(last()->kind(), ToastKind::error);
}

// The deadline holds even though bytes keep arriving: one every 50 ms, far short of the promised
// 100,000.
TEST_F(Uploads, aDrippingAnswerEndsAtTheDeadline) {
    // A byte every 50 ms keeps the connection busy, far longer than the time-out.
    LoopbackHttpServer server([](const auto&, QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{");
        // The timer is a child of the socket, so it stops and goes away along with the connection.
        auto* drip = new QTimer(socket);
        QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        drip->start(50);
    });
    configure(server.url());
    Uploader::setTransferTimeoutMs(500);
    upload();
    EXPECT_EQ(messages(),
              QStringList({"Uploading\u2026", "Upload failed: the server did not answer within 0.5 "
                                              "seconds"}));
    // Waits 300 ms more, in case a second final toast turns up after the first one.
    runEventLoopUntil([] { return messages().size() > 2; }, 300);
    EXPECT_EQ(messages().size(), 2) << "one final toast";
}

TEST_F(Uploads, aLargeUploadMayTakeLongerToSendThanTheTimeOut) {
    // 16 MiB taken at 256 KiB every 50 ms: over three seconds of sending, against a one-second
    // time-out that only starts once everything is sent.
    QFile file(png_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Replaces the fixture's small file with 8 header bytes and 16 MiB of filler.
    file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(16 << 20, 'p'));
    file.close();
    LoopbackHttpServer server([](const auto&) {
        return LoopbackHttpServer::reply(200, R"({"url": "https://l.example/big"})");
    });
    // Per the comment above: 256 KiB every 50 ms, so 16 MiB takes 64 steps, about 3.2 seconds.
    server.throttle(256 << 10, 50);
    configure(server.url());
    Uploader::setTransferTimeoutMs(1000);
    Uploader::upload(png_, UploadDestination::share);
    // Waits up to 30 seconds for any toast other than the progress one.
    runEventLoopUntil([] { return messages().last() != "Uploading\u2026"; }, 30000);
    ASSERT_EQ(server.requests().size(), 1u);
    // The body is larger than 16 MiB because of the multipart framing around the file.
    EXPECT_GT(server.requests()[0].body.size(), 16 << 20);
    EXPECT_EQ(messages().last(), "Link copied: https://l.example/big\u2026");
}

// The server drops every connection without answering; the upload must fail and must not be sent
// again.
TEST_F(Uploads, aServerThatHangsUpGetsTheUploadOnce) {
    LoopbackHttpServer server(
        [](const auto&, QTcpSocket* socket) { socket->disconnectFromHost(); });
    configure(server.url(), "s3cret");
    upload();
    EXPECT_EQ(messages().last(),
              "Upload failed: the server closed the connection without answering");
    // Gives a retry 500 ms to show up as a second connection before the counts are checked.
    runEventLoopUntil([&] { return server.connections() > 1; }, 500);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.connections(), 1);
}

// A token written raw into the JSON and what the request must then carry: the Authorization value,
// nothing when empty, and no connection at all when "-".
struct TokenCase {
    const char* name;
    QByteArray token;  // as written inside the JSON string
    QByteArray header; // the Authorization line's value; empty: no header; "-": nothing sent
    friend void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }
};

class UploadTokens : public Uploads, public testing::WithParamInterface<TokenCase> {};

TEST_P(UploadTokens, areTrimmedAndNeverCarryControlCharacters) {
    const TokenCase& c = GetParam();
    LoopbackHttpServer server([](const auto&) { return LoopbackHttpServer::reply(201); });
    // The token is spliced raw, so the JSON parser turns its escapes into real CR, LF, tab and
    // other control characters.
    writeConfig(R"({"share": {"uploadURL": ")" + server.url().toUtf8() + R"(", "token": ")" +
                c.token + R"("}})");
    upload();
    // Control characters inside the token stop the upload before any connection: one warning toast
    // with an "Open Config" button, and still no connection after a further 300 ms.
    if (c.header == "-") {
        EXPECT_EQ(messages(), QStringList({"The token in config.json holds control characters"}));
        EXPECT_EQ(last()->kind(), ToastKind::warning);
        EXPECT_EQ(last()->button()->text(), "Open Config");
        runEventLoopUntil([&] { return server.connections() > 0; }, 300);
        EXPECT_EQ(server.connections(), 0);
        return;
    }
    ASSERT_EQ(server.requests().size(), 1u);
    // A CRLF is appended so that the last header line is also framed by CRLF on both sides for the
    // contains check below.
    const QByteArray head = server.requests()[0].head + "\r\n";
    // Counted in lower case, so an Authorization header in any letter case is seen.
    EXPECT_EQ(head.toLower().count("authorization:"), c.header.isEmpty() ? 0 : 1);
    if (!c.header.isEmpty()) {
        EXPECT_TRUE(head.contains("\r\nAuthorization: " + c.header + "\r\n")) << head.constData();
    }
    EXPECT_FALSE(head.contains("X-Injected"));
    EXPECT_EQ(messages().last(), "Uploaded");
}

// Whitespace at either end, including CR, LF and tab, is trimmed; a token that is only whitespace
// sends no header; a line feed, NUL, escape or delete inside the token refuses the upload, which
// also keeps "X-Injected" out of the request.
INSTANTIATE_TEST_SUITE_P(
    Tokens, UploadTokens,
    testing::Values(TokenCase{"plain", "s3cret", "Bearer s3cret"},
                    TokenCase{"trailingNewline", R"(s3cret\n)", "Bearer s3cret"},
                    TokenCase{"spacesAndCrLf", R"(  s3cret \r\n)", "Bearer s3cret"},
                    TokenCase{"onlyWhitespace", R"( \t\r\n )", ""},
                    TokenCase{"injectedHeader", R"(s3cret\r\nX-Injected: yes)", "-"},
                    TokenCase{"lineFeedInside", R"(s3\ncret)", "-"},
                    TokenCase{"nulInside", R"(s3\u0000cret)", "-"},
                    TokenCase{"escapeInside", R"(s3\u001bcret)", "-"},
                    TokenCase{"deleteInside", R"(s3\u007fcret)", "-"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Uploads, openHandsTheLinkToTheBrowser) {
    LoopbackHttpServer server([](const auto&) {
        return LoopbackHttpServer::reply(200, R"({"link": "https://l.example/s/Ab%20c?x=1#f"})");
    });
    configure(server.url());
    LinkOpener browser;
    QDesktopServices::setUrlHandler("https", &browser, "open");
    QDesktopServices::setUrlHandler("http", &browser, "open");
    upload();
    ASSERT_EQ(last()->button()->text(), "Open");
    last()->button()->click();
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    ASSERT_EQ(browser.opened.size(), 1);
    // FullyEncoded shows the link reaches the browser unchanged, with %20 still encoded, the query
    // and the fragment kept.
    EXPECT_EQ(browser.opened[0].toString(QUrl::FullyEncoded), "https://l.example/s/Ab%20c?x=1#f");
}

TEST_F(Uploads, openConfigShowsTheFileInTheFileManager) {
    if (PrivateSessionBus::address().isEmpty()) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs it)";
    }
    FakeFileManager fileManager;
    {
        // A named connection of its own, so the fake service runs apart from the application's
        // connection to the bus; it stays open after the block until disconnectFromBus below.
        QDBusConnection connection =
            QDBusConnection::connectToBus(PrivateSessionBus::address(), "fake-file-manager");
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerObject("/org/freedesktop/FileManager1", &fileManager,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService("org.freedesktop.FileManager1"));
    }
    // "{}" decodes with no share endpoint, which gives a warning whose button opens the config
    // file.
    writeConfig("{}");
    upload();
    ASSERT_EQ(messages().last(), "Share endpoint not configured");
    last()->button()->click();
    runEventLoopUntil([&] { return !fileManager.shown.isEmpty(); }, 5000);
    QDBusConnection::disconnectFromBus("fake-file-manager");
    // The file manager must be asked to show exactly the config file, as a file URL.
    EXPECT_EQ(fileManager.shown,
              QStringList({QUrl::fromLocalFile(UploadConfig::configPath()).toString()}));
}

// A function that puts something unusable at the config path, and the warning it must give.
struct ConfigFileCase {
    const char* name;
    std::function<void(const QString& path)> make;
    QString message;
    friend void PrintTo(const ConfigFileCase& c, std::ostream* os) { *os << c.name; }
};

class UploadConfigFiles : public Uploads, public testing::WithParamInterface<ConfigFileCase> {};

// Only one toast, a warning with "Open Config": no "Uploading" toast, so the file is judged before
// any upload starts, and the device files are not read, as reading /dev/zero would not end.
TEST_P(UploadConfigFiles, thatAreNoSmallRegularFilesWarnWithoutReading) {
    const ConfigFileCase& c = GetParam();
    c.make(UploadConfig::configPath());
    upload();
    EXPECT_EQ(messages(), QStringList({c.message}));
    EXPECT_EQ(last()->kind(), ToastKind::warning);
    ASSERT_NE(last()->button(), nullptr);
    EXPECT_EQ(last()->button()->text(), "Open Config");
}

INSTANTIATE_TEST_SUITE_P(
    Files, UploadConfigFiles,
    testing::Values(
        ConfigFileCase{"linkToDevZero",
                       [](const QString& path) { ASSERT_TRUE(QFile::link("/dev/zero", path)); },
                       "config.json is not a regular file"},
        ConfigFileCase{"linkToDevUrandom",
                       [](const QString& path) { ASSERT_TRUE(QFile::link("/dev/urandom", path)); },
                       "config.json is not a regular file"},
        ConfigFileCase{
            "fifo", [](const QString& path) { ASSERT_EQ(QProcess::execute("mkfifo", {path}), 0); },
            "config.json is not a regular file"},
        ConfigFileCase{"folder", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); },
                       "config.json is not a regular file"},
        ConfigFileCase{"twoMegabytes",
                       [](const QString& path) {
                           QFile file(path);
                           ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                           // A valid config padded past 1 MiB by a 2 MiB string; its endpoint,
                           // port 9 on loopback, is never contacted.
                           file.write(R"({"share": {"uploadURL": "http://127.0.0.1:9/"}, "x": ")" +
                                      QByteArray(2 << 20, 'x') + R"("})");
                       },
                       "config.json is too large (over 1 MiB)"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no config file, the first upload writes the template and goes to its endpoint. The proxy
// answers the tunnel request with 403, so the upload fails without anything leaving the machine.
TEST_F(Uploads, theFirstUploadWritesTheTemplateAndGoesToItsEndpoint) {
    // The template names a placeholder host; a proxy on loopback stands in for the network and
    // sees where the upload goes.
    LoopbackHttpServer proxy([](const auto&) { return LoopbackHttpServer::reply(403); });
    const QNetworkProxy saved = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));
    upload();
    // Puts the previous application proxy back before any ASSERT below can end the test.
    QNetworkProxy::setApplicationProxy(saved);
    QFile file(UploadConfig::configPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto config = UploadConfig::decode(file.readAll());
    ASSERT_TRUE(config && config->share);
    const QUrl endpoint(config->share->uploadURL);
    ASSERT_EQ(proxy.requests().size(), 1u);
    // The template uses https, so the proxy sees a CONNECT to the template's host on port 443.
    EXPECT_TRUE(proxy.requests()[0].head.startsWith(
        QStringLiteral("CONNECT %1:443 HTTP/1.1\r\n").arg(endpoint.host()).toUtf8()))
        << proxy.requests()[0].head.constData();
    EXPECT_EQ(messages().first(), "Uploading\u2026");
    EXPECT_TRUE(messages().last().startsWith("Upload failed: ")) << messages().last().toStdString();
    EXPECT_EQ(last()->kind(), ToastKind::error);
}

// The warnings appear as soon as upload returns, with no event loop run, so these checks follow
// each call directly. An empty file asks for setup, a file with only drive lacks share, and an
// empty drive URL counts as no drive.
TEST_F(Uploads, configurationProblemsWarnWithOpenConfig) {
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
    // The URL holds a space and a port above 65535; decode accepts it as a string, so the failure
    // only comes after "Uploading".
    configure("http://exa mple.com:99999/up");
    upload();
    EXPECT_EQ(messages(), QStringList({"Uploading\u2026", "Upload failed: bad config"}));
}

// linkMessage always appends an ellipsis, even to a short link, and keeps at most 42
// user-perceived characters: a 50-letter link keeps 42 letters.
TEST(UploadLinkMessage, countsUserPerceivedCharacters) {
    EXPECT_EQ(Uploader::linkMessage("0123456789"), "Link copied: 0123456789\u2026");
    const QString fifty = QString("x").repeated(50);
    EXPECT_EQ(Uploader::linkMessage(fifty), "Link copied: " + QString("x").repeated(42) + "\u2026");
    // 40 plain letters, then a family emoji (one character of 7 code points) and an e with a
    // combining accent: all 42 characters stay whole.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString accented = QString::fromUtf8("e\u0301");
    // 40 letters, the emoji and the accented e make 42 characters, so "tail" is cut off whole.
    const QString link = QString("a").repeated(40) + family + accented + "tail";
    EXPECT_EQ(Uploader::linkMessage(link),
              "Link copied: " + QString("a").repeated(40) + family + accented + "\u2026");
}
