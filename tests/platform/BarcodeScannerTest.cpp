/*
 * Checks BarcodeScanner::scan against pictures built by the test support helpers. Each ScanCase
 * draws its picture only when its test runs, and it lists the codes expected in that picture. The
 * parameterized test requires exactly as many results as expected codes. It matches each expected
 * code by symbology, text and binary flag, in any order, and requires every reported box to
 * overlap the picture. Separate tests cover null, one-pixel and code-free pictures, and how
 * closely a reported box fits the place a code was pasted.
 */
#include "platform/BarcodeScanner.h"

#include "support/Codes.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using ZXing::BarcodeFormat;

namespace {

// One code the scanner must report. A binary result is expected with an empty text, because the
// match compares the text as well as the flag.
struct Expected {
    QString symbology;
    QString text;
    bool binary = false;
};

struct ScanCase {
    const char* name;
    // Called inside the test, so a picture is only drawn for the case being run.
    std::function<QImage()> picture;
    std::vector<Expected> codes; // in any order
};

std::string binaryContent() {
    std::string bytes;
    // Gives 64 bytes, each (i * 37) % 32 and so below 32; for example, i = 1 gives 5 and i = 2
    // gives 10.
    for (int i = 0; i < 64; ++i) {
        bytes.push_back(char((i * 37) % 32)); // control bytes: data, not text
    }
    return bytes;
}

const QSize fullHd(1920, 1080);

const ScanCase scanCases[] = {
    {"qrWithUtf8Text",
     [] {
         // The UTF-8 character set is requested explicitly. The expected text is built with
         // fromUtf8, so the accented letters, dash and check mark compare as the same characters.
         return codeImage(BarcodeFormat::QRCode, "Hola, señor: año 2024 — ¿qué tal? ✓", 3, 4,
                          ZXing::CharacterSet::UTF8);
     },
     {{"QRCode", QString::fromUtf8("Hola, señor: año 2024 — ¿qué tal? ✓")}}},
    {"qrWithLink",
     [] { return codeImage(BarcodeFormat::QRCode, "https://example.com/path?q=1&r=two#frag", 3); },
     {{"QRCode", "https://example.com/path?q=1&r=two#frag"}}},
    {"qrWithBinaryData",
     [] {
         return codeImage(BarcodeFormat::QRCode, binaryContent(), 3, 4,
                          ZXing::CharacterSet::BINARY);
     },
     {{"QRCode", "", true}}},
    {"invertedQrOnDark",
     [] {
         // The code is inverted and pasted onto a dark page, so the scanner must find light
         // modules on a dark ground.
         const QImage code = invertedImage(codeImage(BarcodeFormat::QRCode, "light on dark", 3));
         return pageWith(QSize(800, 600), {{code, QPoint(480, 90)}}, false, QColor("#202020"));
     },
     {{"QRCode", "light on dark"}}},
    {"qrWithTwoPixelModules",
     [] { return codeImage(BarcodeFormat::QRCode, "small modules", 2); },
     {{"QRCode", "small modules"}}},
    {"aztecAwayFromTheMiddleOfATextPage",
     [] {
         const QImage code = codeImage(BarcodeFormat::Aztec, "Aztec payload 12345", 3, 0);
         // Placed near the lower right of a 1920x1080 page rather than at its centre.
         return pageWith(fullHd, {{code, QPoint(1500, 800)}}, true);
     },
     {{"Aztec", "Aztec payload 12345"}}},
    {"aztecWithTwoPixelModulesInACorner",
     [] {
         const QImage code = codeImage(BarcodeFormat::Aztec, "corner", 2, 0);
         return pageWith(fullHd, {{code, QPoint(30, 40)}}, false);
     },
     {{"Aztec", "corner"}}},
    {"dataMatrixInsideAFullPage",
     [] {
         const QImage code = codeImage(BarcodeFormat::DataMatrix, "DM-0042 lot 7", 2, 1);
         return pageWith(fullHd, {{code, QPoint(1300, 600)}}, true);
     },
     {{"DataMatrix", "DM-0042 lot 7"}}},
    {"twoCodesOfDifferentKinds",
     [] {
         const QImage qr = codeImage(BarcodeFormat::QRCode, "first", 3);
         const QImage dm = codeImage(BarcodeFormat::DataMatrix, "second", 3, 1);
         // Two formats in one picture. The expected list is written in one order, but the matching
         // below ignores order.
         return pageWith(QSize(900, 500), {{qr, QPoint(50, 60)}, {dm, QPoint(600, 300)}}, false);
     },
     {{"QRCode", "first"}, {"DataMatrix", "second"}}},
    {"ean13",
     [] { return codeImage(BarcodeFormat::EAN13, "5901234123457", 2, 10); },
     {{"EAN-13", "5901234123457"}}},
    {"codeInAVeryLargePicture",
     [] {
         const QImage code = codeImage(BarcodeFormat::QRCode, "far corner of 4K", 3);
         return pageWith(QSize(3840, 2160), {{code, QPoint(3600, 1950)}}, true);
     },
     {{"QRCode", "far corner of 4K"}}},
};

// Empty fixture; it exists only to carry the ScanCase parameter.
class Scanning : public testing::TestWithParam<ScanCase> {};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const ScanCase& c, std::ostream* out) {
    *out << c.name;
}

} // namespace

TEST_P(Scanning, findsEveryCodeOnce) {
    const ScanCase& c = GetParam();
    const QImage picture = c.picture();
    ASSERT_FALSE(picture.isNull());
    const std::vector<BarcodeScanner::Code> found = BarcodeScanner::scan(picture);
    // The count is checked first, so a code reported twice fails even when every expected code is
    // present.
    ASSERT_EQ(found.size(), c.codes.size());
    for (const Expected& want : c.codes) {
        const bool present = std::any_of(found.begin(), found.end(), [&](const auto& code) {
            return code.symbology == want.symbology && code.text == want.text &&
                   code.binary == want.binary;
        });
        EXPECT_TRUE(present) << want.symbology.toStdString() << " " << want.text.toStdString();
    }
    for (const auto& code : found) {
        // Each box must at least touch the picture's rectangle; a box lying wholly outside it
        // fails.
        EXPECT_TRUE(picture.rect().intersects(code.box)) << "the code's place lies in the picture";
    }
}

INSTANTIATE_TEST_SUITE_P(BarcodeScanner, Scanning, testing::ValuesIn(scanCases),
                         [](const testing::TestParamInfo<ScanCase>& info) {
                             // Test names come from the case names, so each name must be unique
                             // and usable as a gtest name.
                             return std::string(info.param.name);
                         });

TEST(BarcodeScanner, findsNothingInEmptyTinyOrBlankPictures) {
    // A null image, a single black pixel and a page with no codes must all give an empty result.
    EXPECT_TRUE(BarcodeScanner::scan(QImage()).empty());
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::black);
    EXPECT_TRUE(BarcodeScanner::scan(pixel).empty());
    EXPECT_TRUE(BarcodeScanner::scan(pageWith(QSize(640, 480), {}, true)).empty());
}

TEST(BarcodeScanner, placesEachCodeWhereItIs) {
    const QImage code = codeImage(BarcodeFormat::QRCode, "here", 4, 0);
    const QPoint at(700, 420);
    const auto found = BarcodeScanner::scan(pageWith(QSize(1200, 800), {{code, at}}, false));
    ASSERT_EQ(found.size(), 1u);
    const QRect where(at, code.size());
    // The box must lie inside the pasted rectangle grown by 4 pixels on every side.
    EXPECT_TRUE(where.adjusted(-4, -4, 4, 4).contains(found[0].box))
        << found[0].box.x() << "," << found[0].box.y() << " " << found[0].box.width() << "x"
        << found[0].box.height();
    // The box must also be at least three quarters of the code's width, rounded down; for example,
    // a 100-pixel code needs a box at least 75 pixels wide.
    EXPECT_GE(found[0].box.width(), code.width() * 3 / 4);
}
