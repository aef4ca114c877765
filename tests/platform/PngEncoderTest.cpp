#include "platform/PngEncoder.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

QImage noiseImage(int w, int h, bool translucent) {
    QImage image(w, h, QImage::Format_ARGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int alpha = translucent ? int(random.bounded(256)) : 255;
            image.setPixel(x, y,
                           qRgba(int(random.bounded(256)), int(random.bounded(256)),
                                 int(random.bounded(256)), alpha));
        }
    }
    return image;
}

// Like a desktop: a gradient, flat windows with lines of glyph-like marks, and a translucent
// panel when the format has alpha. Compresses the way screenshots do, unlike noise. Drawn
// pixel by pixel: Qt's painter fills on threads of its own, which ThreadSanitizer cannot follow.
QImage screenImage(int w, int h, QImage::Format format) {
    QImage image(w, h, format);
    const bool alpha = image.hasAlphaChannel();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int t = (x + y) * 255 / (w + h);
            QRgb p = qRgb(30 + t / 3, 60 - t / 6, 120 - t / 8);
            for (int k = 0; k < 4; ++k) {
                const int left = 40 + k * w / 6, top = 30 + k * h / 8;
                if (x < left || x >= left + w / 2 || y < top || y >= top + h / 2) {
                    continue;
                }
                const int row = y - top, column = x - left;
                const bool glyph = row > 24 && row % 16 < 10 && column % 9 < 6 &&
                                   ((column / 9 * 7 + row / 16 * 3 + k) % 5) != 0 &&
                                   ((column * 3 + row * 5) % 7) < 3;
                p = row < 20 ? qRgb(220, 220, 224) : glyph ? qRgb(40, 40, 40) : qRgb(248, 248, 248);
            }
            if (alpha && x >= w / 3 && x < 2 * w / 3 && y >= h / 3 && y < h / 3 + h / 4) {
                p = qPremultiply(qRgba(0, 160, 80, 120));
            }
            line[x] = p;
        }
    }
    return image;
}

// Straight-alpha colours, with fully transparent pixels compared on alpha alone.
void expectSamePixels(const QImage& expected, const QImage& actual, int tolerance) {
    ASSERT_EQ(expected.size(), actual.size());
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < e.height(); ++y) {
        for (int x = 0; x < e.width(); ++x) {
            const QRgb pe = e.pixel(x, y), pa = a.pixel(x, y);
            ASSERT_EQ(qAlpha(pe), qAlpha(pa)) << x << "," << y;
            if (qAlpha(pe) == 0) {
                continue;
            }
            ASSERT_NEAR(qRed(pe), qRed(pa), tolerance) << x << "," << y;
            ASSERT_NEAR(qGreen(pe), qGreen(pa), tolerance) << x << "," << y;
            ASSERT_NEAR(qBlue(pe), qBlue(pa), tolerance) << x << "," << y;
        }
    }
}

} // namespace

struct RoundTripCase {
    const char* name;
    std::function<QImage()> make; // made in the test: drawing text needs the application
    int tolerance;                // rounding of un-premultiplying may differ by one
    friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
};

class PngRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(PngRoundTrip, decodesToTheSamePixelsAsRgba8) {
    const QImage source = GetParam().make();
    const std::optional<QByteArray> png = PngEncoder::encode(source);
    ASSERT_TRUE(png.has_value());
    ASSERT_TRUE(png->startsWith("\x89PNG\r\n\x1a\n"));
    // Colour type 6 (RGBA), 8 bits per sample, no interlace.
    EXPECT_EQ(png->at(24), 8);
    EXPECT_EQ(png->at(25), 6);
    const QImage decoded = QImage::fromData(*png, "PNG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_TRUE(decoded.hasAlphaChannel());
    expectSamePixels(source, decoded, GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Images, PngRoundTrip,
    testing::Values(
        RoundTripCase{"onePixel", [] { return noiseImage(1, 1, false); }, 0},
        RoundTripCase{"oddWidthOpaque", [] { return noiseImage(37, 130, false); }, 0},
        RoundTripCase{"translucentStraight", [] { return noiseImage(64, 80, true); }, 0},
        RoundTripCase{"translucentPremultiplied",
                      [] {
                          return noiseImage(64, 80, true)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                      },
                      1},
        RoundTripCase{
            "rgb888",
            [] { return noiseImage(50, 70, false).convertToFormat(QImage::Format_RGB888); }, 0},
        RoundTripCase{"tallSingleColumn", [] { return noiseImage(1, 300, false); }, 0},
        RoundTripCase{"screenOpaque", [] { return screenImage(1100, 700, QImage::Format_RGB32); },
                      0},
        RoundTripCase{"screenPremultiplied",
                      [] { return screenImage(900, 500, QImage::Format_ARGB32_Premultiplied); }, 1},
        RoundTripCase{"screenRowsWiderThanOnePass",
                      [] { return screenImage(70000, 4, QImage::Format_RGB32); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PngEncoder, premultipliedHalfAlphaKeepsItsColour) {
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgba(128, 0, 0, 128)); // straight (255, 0, 0, 128)
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    const QImage decoded =
        QImage::fromData(*PngEncoder::encode(image), "PNG").convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(decoded.pixel(0, 0), qRgba(255, 0, 0, 128));
    EXPECT_EQ(qAlpha(decoded.pixel(1, 0)), 0);
}

TEST(PngEncoder, rgb32IsOpaqueWhateverItsUnusedByteHolds) {
    // Qt's painter in Source mode can leave a colour's alpha in RGB32's unused byte.
    QImage image(2, 1, QImage::Format_RGB32);
    reinterpret_cast<QRgb*>(image.scanLine(0))[0] = 0x78ff0000u;
    reinterpret_cast<QRgb*>(image.scanLine(0))[1] = 0x0000ff00u;
    const QImage decoded =
        QImage::fromData(*PngEncoder::encode(image), "PNG").convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(decoded.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(decoded.pixel(1, 0), qRgba(0, 255, 0, 255));
}

TEST(PngEncoder, refusesANullImage) {
    EXPECT_FALSE(PngEncoder::encode(QImage()).has_value());
    QTemporaryDir dir;
    EXPECT_FALSE(PngEncoder::write(QImage(), dir.filePath("null.png")));
    EXPECT_FALSE(QFile::exists(dir.filePath("null.png")));
}

TEST(PngEncoder, failedWriteLeavesNothingBehind) {
    QTemporaryDir dir;
    const QImage image = noiseImage(8, 8, false);
    // The parent "folder" is a plain file: the write must fail without a trace.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(PngEncoder::write(image, dir.filePath("blocker/out.png")));
    EXPECT_FALSE(PngEncoder::write(image, dir.filePath("missing/out.png")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"blocker"});
}

TEST(PngEncoder, writeReplacesAnExistingFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    ASSERT_TRUE(PngEncoder::write(noiseImage(300, 200, false), path));
    ASSERT_TRUE(PngEncoder::write(noiseImage(3, 2, false), path));
    EXPECT_EQ(QImage(path).size(), QSize(3, 2));
}
