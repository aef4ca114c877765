#include "platform/PngEncoder.h"

#include "platform/png/PngRowFilter.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>
#include <zlib.h>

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
QImage screenImage(int w, int h, QImage::Format format, bool panel = true) {
    QImage image(w, h, format);
    const bool alpha = image.hasAlphaChannel() && panel;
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

// Smooth colours with a little noise, like a photo: neighbouring bytes are close, so the Paeth
// filter wins many rows and its distances tie often. Straight alpha, varied too if asked.
QImage photoImage(int w, int h, bool translucent) {
    QImage image(w, h, QImage::Format_ARGB32);
    QRandomGenerator random(5);
    const auto channel = [&](int x, int y, int k) {
        return std::clamp(int(100 + 60 * std::sin(x / 9.0 + k) + 40 * std::cos(y / 7.0)) +
                              int(random.bounded(4)),
                          0, 255);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int alpha = translucent ? 60 + channel(x, y, 3) / 2 : 255;
            image.setPixel(x, y,
                           qRgba(channel(x, y, 0), channel(x, y, 1), channel(x, y, 2), alpha));
        }
    }
    return image;
}

// One translucent pixel, at `where`, in an otherwise opaque premultiplied picture.
QImage oneTranslucentPixel(int w, int h, QPoint where) {
    QImage image = noiseImage(w, h, false).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setPixel(where, qPremultiply(qRgba(200, 100, 50, 254)));
    return image;
}

// An RGB32 picture whose unused top byte holds anything: Qt's painter in Source mode leaves a
// colour's alpha there.
QImage rgb32WithGarbageInTheUnusedByte(int w, int h) {
    QImage image = screenImage(w, h, QImage::Format_RGB32);
    QRandomGenerator random(8);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            line[x] = (line[x] & 0x00ffffffu) | (random.bounded(256u) << 24);
        }
    }
    return image;
}

// Straight-alpha colours, with fully transparent pixels compared on alpha alone. RGB32's unused
// byte is not the pixel's alpha: the expected pixel is opaque whatever it holds.
void expectSamePixels(const QImage& expected, const QImage& actual, int tolerance) {
    ASSERT_EQ(expected.size(), actual.size());
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb source = expected.pixel(x, y);
            const QRgb pe = expected.format() == QImage::Format_RGB32 ? source | 0xff000000u
                            : expected.format() == QImage::Format_ARGB32_Premultiplied
                                ? qUnpremultiply(source)
                                : source;
            const QRgb pa = a.pixel(x, y);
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

std::uint32_t bigEndian32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

// PNG's Paeth predictor as the standard writes it: nearest of a, b, c to a + b - c, ties to a,
// then b.
int paethAsWritten(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return a;
    }
    if (pb <= pc) {
        return b;
    }
    return c;
}

// A PNG read by code independent of the encoder's: chunks and CRCs, zlib's inflate, and the
// five filters undone as the standard describes them.
struct DecodedPng {
    int width = 0, height = 0, colourType = 0;
    std::vector<std::uint8_t> filters; // each row's filter type
    std::vector<std::uint8_t> bytes;   // the unfiltered rows: RGB or RGBA
    int bytesPerPixel() const { return colourType == 6 ? 4 : 3; }
    QRgb pixel(int x, int y) const {
        const std::uint8_t* p =
            bytes.data() +
            (std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(bytesPerPixel());
        return qRgba(p[0], p[1], p[2], colourType == 6 ? p[3] : 255);
    }
};

std::optional<DecodedPng> decodeIndependently(const QByteArray& png) {
    if (!png.startsWith("\x89PNG\r\n\x1a\n")) {
        return std::nullopt;
    }
    DecodedPng decoded;
    QByteArray compressed;
    bool ended = false;
    for (qsizetype at = 8; at < png.size() && !ended;) {
        if (at + 12 > png.size()) {
            return std::nullopt;
        }
        const std::uint32_t length = bigEndian32(png.constData() + at);
        if (at + 12 + qsizetype(length) > png.size()) {
            return std::nullopt;
        }
        const QByteArray type = png.mid(at + 4, 4);
        const char* data = png.constData() + at + 8;
        const uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(png.constData() + at + 4), uInt(length + 4));
        if (crc != bigEndian32(data + length)) {
            return std::nullopt;
        }
        if (type == "IHDR") {
            if (length != 13 || data[8] != 8 || data[10] != 0 || data[11] != 0 || data[12] != 0) {
                return std::nullopt;
            }
            decoded.width = int(bigEndian32(data));
            decoded.height = int(bigEndian32(data + 4));
            decoded.colourType = data[9];
        } else if (type == "IDAT") {
            compressed.append(data, length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + qsizetype(length);
    }
    if (!ended || (decoded.colourType != 2 && decoded.colourType != 6)) {
        return std::nullopt;
    }
    const std::size_t bpp = std::size_t(decoded.bytesPerPixel());
    const std::size_t stride = std::size_t(decoded.width) * bpp;
    std::vector<std::uint8_t> filtered((stride + 1) * std::size_t(decoded.height) + 1);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return std::nullopt;
    }
    z.next_in = reinterpret_cast<Bytef*>(compressed.data());
    z.avail_in = uInt(compressed.size());
    z.next_out = filtered.data();
    z.avail_out = uInt(filtered.size());
    const int result = inflate(&z, Z_FINISH);
    const bool whole =
        result == Z_STREAM_END && z.avail_in == 0 && z.total_out == filtered.size() - 1;
    inflateEnd(&z);
    if (!whole) {
        return std::nullopt;
    }
    decoded.bytes.assign(stride * std::size_t(decoded.height), 0);
    for (int y = 0; y < decoded.height; ++y) {
        const std::uint8_t* in = filtered.data() + std::size_t(y) * (stride + 1);
        std::uint8_t* row = decoded.bytes.data() + std::size_t(y) * stride;
        const std::uint8_t* prior = y > 0 ? row - stride : nullptr;
        decoded.filters.push_back(in[0]);
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = prior != nullptr ? prior[i] : 0;
            const int c = prior != nullptr && i >= bpp ? prior[i - bpp] : 0;
            int predicted = 0;
            switch (in[0]) {
            case 0:
                predicted = 0;
                break;
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = paethAsWritten(a, b, c);
                break;
            default:
                return std::nullopt;
            }
            row[i] = std::uint8_t(in[1 + i] + predicted);
        }
    }
    return decoded;
}

} // namespace

struct RoundTripCase {
    const char* name;
    std::function<QImage()> make;
    int colourType; // 2: RGB, for pictures whose every pixel is opaque; 6: RGBA
    int tolerance;  // rounding of un-premultiplying may differ by one
    friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
};

class PngRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(PngRoundTrip, decodesToTheSamePixels) {
    const QImage source = GetParam().make();
    const std::optional<QByteArray> png = PngEncoder::encode(source);
    ASSERT_TRUE(png.has_value());
    const std::optional<DecodedPng> ours = decodeIndependently(*png);
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(ours->colourType, GetParam().colourType);
    ASSERT_EQ(QSize(ours->width, ours->height), source.size());
    QImage fromOurs(source.size(), QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            fromOurs.setPixel(x, y, ours->pixel(x, y));
        }
    }
    expectSamePixels(source, fromOurs, GetParam().tolerance);
    // And through libpng, as every other program reads it.
    const QImage decoded = QImage::fromData(*png, "PNG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.hasAlphaChannel(), GetParam().colourType == 6);
    expectSamePixels(source, decoded, GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Images, PngRoundTrip,
    testing::Values(
        RoundTripCase{"onePixel", [] { return noiseImage(1, 1, false); }, 2, 0},
        RoundTripCase{"onePixelTranslucent", [] { return noiseImage(1, 1, true); }, 6, 0},
        RoundTripCase{"oddWidthOpaque", [] { return noiseImage(37, 130, false); }, 2, 0},
        RoundTripCase{"translucentStraight", [] { return noiseImage(64, 80, true); }, 6, 0},
        RoundTripCase{"translucentPremultiplied",
                      [] {
                          return noiseImage(64, 80, true)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                      },
                      6, 1},
        RoundTripCase{
            "opaquePremultiplied",
            [] { return screenImage(300, 120, QImage::Format_ARGB32_Premultiplied, false); }, 2, 0},
        RoundTripCase{"oneTranslucentPixelInTheTopHalf",
                      [] {
                          return oneTranslucentPixel(90, 100, {0, 0});
                      },
                      6, 0},
        RoundTripCase{"oneTranslucentPixelInTheBottomHalf",
                      [] {
                          return oneTranslucentPixel(90, 100, {89, 99});
                      },
                      6, 0},
        RoundTripCase{
            "rgb888",
            [] { return noiseImage(50, 70, false).convertToFormat(QImage::Format_RGB888); }, 2, 0},
        RoundTripCase{"tallSingleColumn", [] { return noiseImage(1, 300, false); }, 2, 0},
        RoundTripCase{"screenOpaque", [] { return screenImage(1100, 700, QImage::Format_RGB32); },
                      2, 0},
        RoundTripCase{"rgb32WithGarbageInTheUnusedByte",
                      [] { return rgb32WithGarbageInTheUnusedByte(333, 90); }, 2, 0},
        RoundTripCase{"screenPremultiplied",
                      [] { return screenImage(900, 500, QImage::Format_ARGB32_Premultiplied); }, 6,
                      1},
        RoundTripCase{"photoOpaque", [] { return photoImage(160, 90, false); }, 2, 0},
        RoundTripCase{"photoTranslucent", [] { return photoImage(160, 90, true); }, 6, 0},
        RoundTripCase{"screenRowsWiderThanOnePass",
                      [] { return screenImage(70000, 4, QImage::Format_RGB32); }, 2, 0},
        RoundTripCase{
            "opaquePremultipliedRowsWiderThanOnePass",
            [] { return screenImage(70000, 4, QImage::Format_ARGB32_Premultiplied, false); }, 2, 0},
        RoundTripCase{"translucentRowsWiderThanOnePass",
                      [] {
                          return oneTranslucentPixel(70000, 4, {69999, 3});
                      },
                      6, 0}),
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
    const std::optional<QByteArray> png = PngEncoder::encode(image);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->at(25), 2); // IHDR's colour type: RGB
    const QImage decoded = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(decoded.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(decoded.pixel(1, 0), qRgba(0, 255, 0, 255));
}

// Every decoder predicts with the standard's Paeth rule: an encoder that breaks a tie another
// way writes residuals that decode to wrong colours. When pa == pb, a and b are equal or c lies
// halfway between them (pc is 0), so only the ties with c can change a byte.
TEST(PngRowFilter, paethPredictorBreaksTiesAsTheStandardDoes) {
    struct Case {
        int a, b, c, expected;
    };
    const Case cases[] = {
        {10, 25, 20, 10},     // p = 15: pa = 5, pb = 10, pc = 5: a before c
        {230, 20, 90, 230},   // p = 160: pa = 70, pb = 140, pc = 70: a before c
        {90, 255, 200, 90},   // p = 145: pa = 55, pb = 110, pc = 55: a before c
        {0, 15, 5, 15},       // p = 10: pa = 10, pb = 5, pc = 5: b before c
        {0, 255, 85, 255},    // p = 170: pa = 170, pb = 85, pc = 85: b before c
        {250, 175, 225, 175}, // p = 200: pa = 50, pb = 25, pc = 25: b before c
        {20, 20, 10, 20},     // p = 30: pa = pb = 10, pc = 20: a, the same as b
        {255, 255, 0, 255},   // p = 510: pa = pb = 255, pc = 510
        {7, 7, 7, 7},         // all three agree
        {200, 10, 10, 200},   // p = 200: pa = 0
        {10, 200, 10, 200},   // p = 200: pb = 0
        {100, 200, 150, 150}, // p = 150: pc = 0
        {255, 0, 128, 128},   // p = 127: pa = 128, pb = 127, pc = 1
        {0, 0, 255, 0},       // p = -255: pa = pb = 255, pc = 510
    };
    for (const Case& t : cases) {
        EXPECT_EQ(
            PngRowFilter::paethPredictor(std::uint8_t(t.a), std::uint8_t(t.b), std::uint8_t(t.c)),
            t.expected)
            << "a " << t.a << ", b " << t.b << ", c " << t.c;
    }
    // And the branch-free form agrees with the standard's on every input.
    int differing = 0;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            for (int c = 0; c < 256; ++c) {
                differing +=
                    PngRowFilter::paethPredictor(std::uint8_t(a), std::uint8_t(b),
                                                 std::uint8_t(c)) != paethAsWritten(a, b, c);
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

// The same through the whole encoder: rows the encoder filters with Paeth, full of ties with c,
// decoded by the standard's rule.
TEST(PngEncoder, paethRowsWithTiesDecodeToTheSamePixels) {
    for (const bool translucent : {false, true}) {
        const QImage source = photoImage(96, 80, translucent);
        const std::optional<QByteArray> png = PngEncoder::encode(source);
        ASSERT_TRUE(png.has_value());
        const std::optional<DecodedPng> decoded = decodeIndependently(*png);
        ASSERT_TRUE(decoded.has_value());
        // The picture must exercise the ties: Paeth rows where the tie order picks the byte.
        const std::size_t bpp = std::size_t(decoded->bytesPerPixel());
        const std::size_t stride = std::size_t(source.width()) * bpp;
        int paethRows = 0, decidingTies = 0;
        for (int y = 1; y < source.height(); ++y) {
            if (decoded->filters[std::size_t(y)] != 4) {
                continue;
            }
            ++paethRows;
            const std::uint8_t* row = decoded->bytes.data() + std::size_t(y) * stride;
            const std::uint8_t* prior = row - stride;
            for (std::size_t i = bpp; i < stride; ++i) {
                const int a = row[i - bpp], b = prior[i], c = prior[i - bpp];
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                decidingTies += (pa == pc && pa <= pb && a != c) || (pb == pc && pb < pa && b != c);
            }
        }
        EXPECT_GE(paethRows, source.height() / 4) << "translucent " << translucent;
        EXPECT_GE(decidingTies, 100) << "translucent " << translucent;
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                ASSERT_EQ(decoded->pixel(x, y), source.pixel(x, y))
                    << x << "," << y << " translucent " << translucent;
            }
        }
    }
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
