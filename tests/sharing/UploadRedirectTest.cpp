// Redirects of an upload: where the file and the token may go, and where they never go.
#include "UploadFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTls.h"

// The first request to /same is redirected with 307 to /upload on the same server, where the token
// is kept; that one is redirected with 308 to /final on another server, which must get the same
// body but no Authorization header.
TEST_F(Uploads, aRedirectToAnotherOriginDoesNotCarryTheToken) {
    LoopbackHttpServer elsewhere([](const auto&) {
        return LoopbackHttpServer::reply(200, R"({"url": "https://l.example/moved"})");
    });
    LoopbackHttpServer first([&](const auto& request) {
        if (request.head.startsWith("POST /same")) {
            return LoopbackHttpServer::reply(307, {}, "Location: /upload\r\n");
        }
        if (request.head.startsWith("POST /upload")) {
            return LoopbackHttpServer::reply(
                308, {}, "Location: " + elsewhere.url("/final").toUtf8() + "\r\n");
        }
        // Any other request gets a 500, so a request to an unexpected path shows up as a failed
        // upload.
        return LoopbackHttpServer::reply(500);
    });
    configure(first.url("/same"), "s3cret");
    upload();
    // Request 0 went to /same and request 1 to /upload.
    ASSERT_EQ(first.requests().size(), 2u);
    EXPECT_EQ(first.requests()[1].header("Authorization"), "Bearer s3cret")
        << "same origin keeps it";
    // 307 and 308 re-send the POST unchanged, so both bodies must be identical.
    EXPECT_EQ(first.requests()[1].body, first.requests()[0].body);
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    EXPECT_TRUE(elsewhere.requests()[0].head.startsWith("POST /final"));
    EXPECT_FALSE(elsewhere.requests()[0].head.toLower().contains("authorization"));
    EXPECT_EQ(elsewhere.requests()[0].body, first.requests()[0].body);
    EXPECT_EQ(messages().last(), "Link copied: https://l.example/moved\u2026");
}

// The redirect status to answer with, and whether Location points back to the same server (a
// relative path) or to another one.
struct OlderRedirectCase {
    const char* name;
    int status;
    bool sameOrigin;
    friend void PrintTo(const OlderRedirectCase& c, std::ostream* os) { *os << c.name; }
};

class OlderRedirects : public Uploads, public testing::WithParamInterface<OlderRedirectCase> {};

// A 301, 302 or 303 after the POST must be followed as a GET with no body, no Content-Type and a
// zero Content-Length; the token goes along only when the target is the same origin.
TEST_P(OlderRedirects, becomeAGetWithoutTheUpload) {
    const OlderRedirectCase& c = GetParam();
    LoopbackHttpServer elsewhere([](const auto&) {
        return LoopbackHttpServer::reply(200, R"({"url": "https://l.example/got"})");
    });
    LoopbackHttpServer first([&](const auto& request) {
        if (request.head.startsWith("POST /upload")) {
            const QString target = c.sameOrigin ? "/result" : elsewhere.url("/result");
            return LoopbackHttpServer::reply(c.status, {}, "Location: " + target.toUtf8() + "\r\n");
        }
        // The GET to /result on the first server ends in the link answer.
        return LoopbackHttpServer::reply(200, R"({"url": "https://l.example/got"})");
    });
    configure(first.url(), "s3cret");
    upload();
    // The GET is the first server's second request on a same-origin redirect, or the other
    // server's only request otherwise.
    const auto& followed = c.sameOrigin ? first.requests() : elsewhere.requests();
    ASSERT_EQ(followed.size(), c.sameOrigin ? 2u : 1u);
    const auto& get = followed.back();
    EXPECT_TRUE(get.head.startsWith("GET /result HTTP/1.1\r\n")) << get.head.constData();
    EXPECT_TRUE(get.body.isEmpty());
    EXPECT_TRUE(get.header("Content-Type").isEmpty());
    EXPECT_EQ(get.header("Content-Length").toInt(), 0);
    EXPECT_EQ(get.header("Authorization"), c.sameOrigin ? "Bearer s3cret" : "");
    EXPECT_EQ(first.requests()[0].method(), "POST");
    EXPECT_EQ(messages().last(), "Link copied: https://l.example/got\u2026");
}

INSTANTIATE_TEST_SUITE_P(Statuses, OlderRedirects,
                         testing::Values(OlderRedirectCase{"movedPermanently", 301, false},
                                         OlderRedirectCase{"found", 302, false},
                                         OlderRedirectCase{"seeOther", 303, false},
                                         OlderRedirectCase{"foundSameOrigin", 302, true},
                                         OlderRedirectCase{"seeOtherSameOrigin", 303, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Uploads, fiveRedirectsAreFollowedAndASixthIsRefused) {
    LoopbackHttpServer server([](const auto& request) {
        // The hop number is the single character four places after the first '/': in "POST /hop3 "
        // the '/' is at index 5, so index 9 holds "3". This works for hops 0 to 9.
        const int hop = request.head.mid(request.head.indexOf('/') + 4, 1).toInt();
        return LoopbackHttpServer::reply(307, {},
                                         "Location: /hop" + QByteArray::number(hop + 1) + "\r\n");
    });
    configure(server.url("/hop0"));
    upload();
    // Six requests: the original to /hop0 and five followed redirects, /hop1 to /hop5; the
    // redirect /hop5 answers with, to /hop6, is refused.
    ASSERT_EQ(server.requests().size(), 6u);
    EXPECT_TRUE(server.requests()[5].head.startsWith("POST /hop5 "));
    EXPECT_EQ(messages().last(), "Upload failed: too many redirects (more than 5)");
}

TEST_F(Uploads, aRedirectToAnotherKindOfAddressIsRefused) {
    for (const QByteArray& location :
         {QByteArray("ftp://127.0.0.1/upload"), QByteArray("file:///etc/passwd"),
          QByteArray("javascript:alert(1)")}) {
        // A new server for each location, so every pass starts counting requests from zero.
        LoopbackHttpServer server([&](const auto&) {
            return LoopbackHttpServer::reply(307, {}, "Location: " + location + "\r\n");
        });
        configure(server.url());
        upload();
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(messages().last(),
                  "Upload failed: the server redirected to an address that is not http or https")
            << location.constData();
        // Clears the toasts by hand between locations; GoogleTest runs TearDown once more at the
        // end.
        TearDown();
    }
}

struct DowngradeCase {
    const char* name;
    int status;
    friend void PrintTo(const DowngradeCase& c, std::ostream* os) { *os << c.name; }
};

class HttpsUploads : public Uploads, public testing::WithParamInterface<DowngradeCase> {};

// Over TLS, the first redirect stays on the same origin and is followed with the token; the second
// points at a plain http server and must be refused whatever its status.
TEST_P(HttpsUploads, neverFollowARedirectToPlainHttp) {
    LoopbackTls tls;
    ASSERT_TRUE(tls.error().isEmpty()) << tls.error().toStdString();
    LoopbackHttpServer plain([](const auto&) {
        return LoopbackHttpServer::reply(200, R"({"url": "https://l.example/plain"})");
    });
    LoopbackHttpServer secure(
        [&](const auto& request) {
            if (request.head.startsWith("POST /upload ")) {
                return LoopbackHttpServer::reply(307, {}, "Location: /next\r\n");
            }
            // Every request after the first one, here the one to /next, is sent to plain http.
            return LoopbackHttpServer::reply(GetParam().status, {},
                                             "Location: " + plain.url("/stolen").toUtf8() + "\r\n");
        },
        tls.server());
    configure(secure.url(), "s3cret");
    upload();
    ASSERT_EQ(secure.requests().size(), 2u) << "the upload and a same-origin redirect over TLS";
    EXPECT_EQ(secure.requests()[1].header("Authorization"), "Bearer s3cret");
    // This counts connections, not requests, so even opening a connection to the plain server
    // without sending anything would fail the check.
    EXPECT_EQ(plain.connections(), 0) << "nothing goes out unencrypted";
    EXPECT_EQ(messages().last(),
              "Upload failed: the server redirected to an insecure http address");
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpsUploads,
                         testing::Values(DowngradeCase{"found", 302},
                                         DowngradeCase{"seeOther", 303},
                                         DowngradeCase{"temporary", 307},
                                         DowngradeCase{"permanent", 308}),
                         [](const auto& info) { return std::string(info.param.name); });
