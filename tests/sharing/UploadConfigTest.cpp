/*
 * Tests of the upload configuration and of the request body built from it. A table of JSON inputs
 * goes through UploadConfig::decode and is checked for whether a value comes back and which of the
 * two endpoints it holds. The template tests run inside a TempHome, so configPath() resolves into
 * a throwaway home; they check the folder and file permissions, the exact text ensureTemplate
 * writes and the hosts it names, and that an existing file is left alone. MultipartBody::build is
 * then compared byte for byte against a hand-written body.
 */
#include "sharing/UploadConfig.h"

#include "sharing/MultipartBody.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

// One decoder input and what decode must make of it: ok says whether any value comes back; share
// and drive say whether each endpoint is present in it, and are only checked when ok is true.
struct DecodeCase {
    const char* name;
    QByteArray json;
    bool ok;
    bool share;
    bool drive;
    // GoogleTest prints just the case name instead of the JSON bytes, which for the nesting case
    // run to megabytes.
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class ConfigDecoding : public testing::TestWithParam<DecodeCase> {};

// The table shows that a wrongly typed endpoint fails the whole file, not just that endpoint
// ("tokenWithoutUrlFailsBoth"), while a null endpoint, token or folder counts as absent.
TEST_P(ConfigDecoding, followsTheStrictRules) {
    const auto config = UploadConfig::decode(GetParam().json);
    // An ASSERT, so a mismatch stops here before the optional is dereferenced below.
    ASSERT_EQ(config.has_value(), GetParam().ok);
    if (config) {
        EXPECT_EQ(config->share.has_value(), GetParam().share);
        EXPECT_EQ(config->drive.has_value(), GetParam().drive);
    }
}

namespace {
// 5 MiB of '[' then 5 MiB of ']' under "share". Even if decode got through the depth, an array
// under "share" has the wrong type, as shareIsString shows for a string, so the expected result is
// a failure either way.
QByteArray deepNesting() {
    QByteArray json = "{\"share\": ";
    json += QByteArray(5 * 1024 * 1024, '[') + QByteArray(5 * 1024 * 1024, ']');
    return json + "}";
}
} // namespace

// Keys are matched with their exact case, unknown keys at any level are ignored, an empty object
// decodes with neither endpoint, and an empty file, invalid UTF-8 inside a string, or a top level
// that is not an object gives no value. The last argument names each generated test after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigDecoding,
    testing::Values(
        DecodeCase{"template", UploadConfig::templateText().toUtf8(), true, true, true},
        DecodeCase{"driveWithOnlyUrl", R"({"drive": {"uploadURL": "https://d"}})", true, false,
                   true},
        DecodeCase{"nullShare", R"({"share": null, "drive": {"uploadURL": "u"}})", true, false,
                   true},
        DecodeCase{"extraKeysIgnored", R"({"comment": 5, "share": {"uploadURL": "u", "x": []}})",
                   true, true, false},
        DecodeCase{"nullTokenAndFolder",
                   R"({"share": {"uploadURL": "u", "token": null, "folder": null}})", true, true,
                   false},
        DecodeCase{"emptyObject", "{}", true, false, false},
        DecodeCase{"emptyFile", "", false, false, false},
        DecodeCase{"notJson", "share = https://x", false, false, false},
        DecodeCase{"topLevelArray", "[]", false, false, false},
        DecodeCase{"shareIsString", R"({"share": "https://x"})", false, false, false},
        DecodeCase{"tokenWithoutUrlFailsBoth",
                   R"({"share": {"token": "t"}, "drive": {"uploadURL": "u"}})", false, false,
                   false},
        DecodeCase{"nullUrl", R"({"share": {"uploadURL": null}})", false, false, false},
        DecodeCase{"numericToken", R"({"share": {"uploadURL": "u", "token": 7}})", false, false,
                   false},
        DecodeCase{"caseMatters", R"({"Share": {"uploadURL": "u"}, "drive": {"uploadurl": "u"}})",
                   false, false, false},
        DecodeCase{"invalidUtf8", QByteArray("{\"share\": {\"uploadURL\": \"\xff\xfe\"}}"), false,
                   false, false},
        DecodeCase{"tenMegabytesOfNesting", deepNesting(), false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Hosts reserved for examples and tests (RFC 2606, RFC 6761): they never reach a real service.
bool isReservedHost(const QString& host) {
    // Only subdomains match here, because of the leading dot: "api.test" and "x.localhost" are
    // reserved, but a bare "test" or "localhost" is not.
    for (const char* domain : {"example", "test", "invalid", "localhost"}) {
        if (host.endsWith("." + QString(domain))) {
            return true;
        }
    }
    // These names match themselves or any subdomain: "example.com" and "a.example.com" match,
    // while "notexample.com" does not, because the suffix must start with a dot.
    for (const char* domain : {"example.com", "example.net", "example.org"}) {
        if (host == domain || host.endsWith("." + QString(domain))) {
            return true;
        }
    }
    return false;
}

// Wraps the text in double quotes without escaping anything, so the expected line only equals the
// file's line when the URL holds no quote or backslash.
QString quoted(const QString& text) {
    return "\"" + text + "\"";
}

} // namespace

TEST(UploadConfigFile, templateHasTheDocumentedShapeAndPrivatePermissions) {
    TempHome home;
    const QString path = UploadConfig::configPath();
    EXPECT_EQ(path, home.path() + "/.config/pictavo/config.json");
    // The folder is checked before ensureTemplate runs, so it must already exist with mode 0700
    // once the fresh home is set up and configPath() has been called. Qt reports the owner's bits
    // twice, as Owner and as User flags, because the test process owns the folder.
    EXPECT_EQ(QFileInfo(home.path() + "/.config/pictavo").permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                  QFile::WriteUser | QFile::ExeUser)
        << "the folder of a file with tokens is private (0700)";
    // Writes the template because no file exists yet; the file must come out as 0600.
    UploadConfig::ensureTemplate();
    EXPECT_EQ(QFileInfo(path).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
        << "0600";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();

    // What the strict decoder makes of it: both endpoints, https on reserved example hosts,
    // empty tokens, and a folder for drive only.
    const auto config = UploadConfig::decode(text);
    ASSERT_TRUE(config && config->share && config->drive);
    // StrictMode makes any invalid character in the URL leave the QUrl invalid, which the isValid
    // check below then catches.
    const QUrl share(config->share->uploadURL, QUrl::StrictMode);
    const QUrl drive(config->drive->uploadURL, QUrl::StrictMode);
    for (const QUrl& url : {share, drive}) {
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_TRUE(isReservedHost(url.host())) << url.host().toStdString();
    }
    EXPECT_EQ(share.path(), "/api/upload.php");
    EXPECT_EQ(drive.path(), "/api/upload");
    EXPECT_EQ(config->share->token, QString(""));
    EXPECT_EQ(config->drive->token, QString(""));
    EXPECT_EQ(config->share->folder, QString(""));
    EXPECT_EQ(config->drive->folder, QString("Screenshots"));

    // The documented layout: two spaces per level, one member a line, "key": value, commas
    // between members, objects closing at their key's indentation, LF and no final line feed.
    const QStringList lines = {
        "{",
        "  \"share\": {",
        "    \"uploadURL\": " + quoted(config->share->uploadURL) + ",",
        "    \"token\": \"\",",
        "    \"folder\": \"\"",
        "  },",
        "  \"drive\": {",
        "    \"uploadURL\": " + quoted(config->drive->uploadURL) + ",",
        "    \"token\": \"\",",
        "    \"folder\": \"Screenshots\"",
        "  }",
        "}",
    };
    // A byte-for-byte comparison: join puts '\n' only between lines, which matches the rule of no
    // final line feed.
    EXPECT_EQ(QString::fromUtf8(text), lines.join('\n'));
}

// Even an empty file, which decode rejects, counts as existing: ensureTemplate must not replace
// it, so its size stays 0.
TEST(UploadConfigFile, existingFilesAreNeverTouched) {
    TempHome home;
    const QString path = UploadConfig::configPath();
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    UploadConfig::ensureTemplate();
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(MultipartBodyLayout, isExactByteForByte) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Screenshot 2026-03-05 at 14.03.07.png");
    QFile png(file);
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    // The length is given because the bytes contain a zero byte, where the const char* constructor
    // would stop. With CR, LF and zero bytes in it, the file content has to be copied into the
    // body raw.
    const QByteArray bytes("\x89PNG\r\n\x1a\n\x00\x01\x02", 11);
    png.write(bytes);
    png.close();

    // A fixed boundary makes the whole body predictable, so it can be compared as one string.
    const QByteArray b = "pictavo-B";
    // Each part is a boundary line, its headers, a blank line and the raw content, followed by
    // CRLF; the body ends with the boundary followed by "--".
    const QByteArray fileOnly =
        "--pictavo-B\r\n"
        "Content-Disposition: form-data; name=\"file\"; filename=\"Screenshot 2026-03-05 at "
        "14.03.07.png\"\r\n"
        "Content-Type: image/png\r\n\r\n" +
        bytes + "\r\n--pictavo-B--\r\n";
    EXPECT_EQ(MultipartBody::build(b, file, std::nullopt), fileOnly);
    // An empty folder string is treated like no folder: no folder part is written.
    EXPECT_EQ(MultipartBody::build(b, file, QString()), fileOnly) << "an empty folder is no folder";
    // The folder part comes first, before the file part.
    const QByteArray withFolder =
        "--pictavo-B\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\nScreenshots\r\n" +
        fileOnly;
    EXPECT_EQ(MultipartBody::build(b, file, QString("Screenshots")), withFolder);
    // A file that cannot be read gives no body at all instead of one with an empty file part.
    EXPECT_FALSE(MultipartBody::build(b, dir.filePath("missing.png"), std::nullopt).has_value());

    // A fresh boundary is a fixed prefix followed by a UUID in upper-case hex, and two calls must
    // give different values.
    const QByteArray boundary = MultipartBody::newBoundary();
    EXPECT_TRUE(
        QRegularExpression("^pictavo-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
            .match(QString::fromLatin1(boundary))
            .hasMatch())
        << boundary.constData();
    EXPECT_NE(boundary, MultipartBody::newBoundary());
}
