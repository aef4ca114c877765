// Animated GIFs as a viewer sees them, read back with the tests' own decoder.
#include "platform/GifWriter.h"

#include "support/GifDecoder.h"
#include "support/Pixels.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A flat picture with a few colours, different for every `seed`: the palette holds them exactly.
QImage flatFrame(QSize size, int seed) {
    // The seed moves the first rectangle and changes its green; for example, seed 3 puts it at x =
    // 4 + 21 = 25 with green 40 + 60 = 100. The seed also shifts the blue bar down by seed % 5
    // rows.
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 236));
    QPainter p(&image);
    p.fillRect(QRect(4 + seed * 7 % 50, 6, 30, 20), QColor(200, 40 + seed * 20 % 200, 60));
    p.fillRect(QRect(10, 40 + seed % 5, size.width() - 20, 8), QColor(20, 90, 200));
    p.end();
    return image;
}

// Smooth colour with noise: far more than 256 colours, like a photo.
QImage photo(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // A fixed linear congruential sequence, so every call gives the same photo.
    unsigned state = 7;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // The top three bits, 0 to 7, minus 4 give noise from -4 to 3.
            const int n = int(state >> 29) - 4;
            line[x] = qRgb(std::clamp(40 + x * 200 / size.width() + n, 0, 255),
                           std::clamp(60 + y * 150 / size.height() + n, 0, 255),
                           std::clamp(int(128 + 100 * std::sin(x * 0.05 + y * 0.03)) + n, 0, 255));
        }
    }
    return image;
}

// Encodes the frames at one delay and decodes the bytes. Failures are EXPECTs, and missing bytes
// are decoded as an empty array, so the decoder's error field reports them.
GifDecoder::Animation encode(const std::vector<QImage>& frames, int delay = 8) {
    GifWriter writer(frames.front().size(), delay);
    for (const QImage& frame : frames) {
        EXPECT_TRUE(writer.add(frame));
    }
    const auto bytes = writer.finish();
    EXPECT_TRUE(bytes.has_value());
    return GifDecoder::decode(bytes.value_or(QByteArray()));
}

// The largest difference of any channel of any pixel.
int worstError(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

// Peak signal-to-noise ratio over the three colour channels. Identical images give 100 instead of
// infinity; a mean squared error of 1 gives 10 * log10(65025), about 48.1 dB.
double psnr(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += d * d;
            }
        }
    }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

TEST(GifWriter, framesPlayInOrderEachWithTheSameDelayLoopingForever) {
    std::vector<QImage> frames;
    for (int i = 0; i < 6; ++i) {
        frames.push_back(flatFrame(QSize(96, 64), i));
    }
    const GifDecoder::Animation gif = encode(frames, 8);
    ASSERT_TRUE(gif.error.isEmpty()) << gif.error.toStdString();
    EXPECT_EQ(gif.version, "89a");
    EXPECT_EQ(gif.screen, QSize(96, 64));
    // A loop count of 0 makes the animation repeat forever.
    EXPECT_EQ(gif.loopCount, 0) << "a loop count of 0 plays forever";
    ASSERT_EQ(gif.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(gif.frames[i].delayHundredths, 8) << "frame " << i;
        // firstDifference returns an empty string when the frame shown matches the input.
        EXPECT_EQ(firstDifference(gif.frames[i].shown, frames[i]), "") << "frame " << i;
    }
}

TEST(GifWriter, oneFrameIsAValidLoopingGif) {
    const GifDecoder::Animation gif = encode({flatFrame(QSize(40, 30), 3)});
    ASSERT_TRUE(gif.error.isEmpty()) << gif.error.toStdString();
    EXPECT_EQ(gif.loopCount, 0);
    ASSERT_EQ(gif.frames.size(), 1u);
    // A single frame covers the whole screen.
    EXPECT_EQ(gif.frames[0].rect, QRect(0, 0, 40, 30));
}

// Only what changed is encoded: a still frame is one transparent pixel, a changed block is a
// rectangle just around it whose other pixels are transparent.
TEST(GifWriter, framesCarryOnlyTheRectangleThatChanged) {
    const QImage first = flatFrame(QSize(120, 80), 1);
    QImage changed = first.copy();
    QPainter(&changed).fillRect(QRect(50, 30, 12, 7), QColor(10, 10, 10));
    // One pixel inside the block keeps its old colour. The other three corners changed, so the
    // frame's rectangle still spans the whole block, while that pixel must come out unchanged.
    changed.setPixel(61, 30, first.pixel(61, 30)); // a corner that stays
    const GifDecoder::Animation gif = encode({first, first, changed, changed});
    ASSERT_TRUE(gif.error.isEmpty()) << gif.error.toStdString();
    ASSERT_EQ(gif.frames.size(), 4u);
    // A repeated frame changes nothing and is encoded as one transparent pixel.
    EXPECT_EQ(gif.frames[1].rect.size(), QSize(1, 1));
    EXPECT_GE(gif.frames[1].transparentIndex, 0);
    EXPECT_EQ(gif.frames[2].rect, QRect(50, 30, 12, 7));
    EXPECT_GE(gif.frames[2].transparentIndex, 0);
    // At most 4 palette entries: the two colours and the transparent one.
    EXPECT_LE(gif.frames[2].paletteSize, 4) << "two colours and the transparent one";
    EXPECT_EQ(gif.frames[3].rect.size(), QSize(1, 1));
    const QImage* expected[] = {&first, &first, &changed, &changed};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(firstDifference(gif.frames[i].shown, *expected[i]), "") << "frame " << i;
        // Disposal 1 leaves each frame in place, so the next frame draws only its changes over it.
        EXPECT_EQ(gif.frames[i].disposal, 1) << "every frame stays under the next";
    }
}

TEST(GifWriter, aStillPhotoSharpensOverTheNextFrames) {
    const QImage picture = photo(QSize(160, 100));
    // Thirty copies of one photo; later frames are expected to refine what the first frame could
    // not hold in its palette.
    const GifDecoder::Animation gif = encode(std::vector<QImage>(30, picture));
    ASSERT_TRUE(gif.error.isEmpty()) << gif.error.toStdString();
    ASSERT_EQ(gif.frames.size(), 30u);
    const double first = psnr(gif.frames.front().shown, picture);
    const double last = psnr(gif.frames.back().shown, picture);
    std::printf("photo: %.2f dB after the first frame, %.2f dB after 30\n", first, last);
    // At least 30 dB after the first frame, and at least 2 dB better after the last.
    EXPECT_GE(first, 30.0);
    EXPECT_GE(last, first + 2.0);
}

// Text on a flat background beside a photo that takes most of the palette: the background
// comes back exact and no pixel of the text strays visibly.
TEST(GifWriter, textBesideAPhotoStaysCrisp) {
    QImage screen(240, 100, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter p(&screen);
    p.drawImage(0, 0, photo(QSize(120, 100)));
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    p.drawText(QRect(124, 4, 112, 92), Qt::TextWordWrap,
               "The quick brown fox jumps over the lazy dog 0123456789");
    p.end();
    const GifDecoder::Animation gif = encode({screen});
    ASSERT_TRUE(gif.error.isEmpty()) << gif.error.toStdString();
    const QImage shown = gif.frames.back().shown;
    int worstText = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 120; x < 240; ++x) {
            const QRgb want = screen.pixel(x, y);
            // White pixels of the text half must come back exactly; anti-aliased text pixels are
            // only bounded.
            if (want == qRgb(255, 255, 255)) {
                ASSERT_EQ(shown.pixel(x, y), want) << "background at " << x << "," << y;
            } else {
                worstText = std::max(worstText,
                                     worstError(shown.copy(x, y, 1, 1), screen.copy(x, y, 1, 1)));
            }
        }
    }
    // No text pixel may differ by more than 8 in any channel.
    EXPECT_LE(worstText, 8);
}

TEST(GifWriter, delaysAreTheNearestHundredthAndNeverBelowTwo) {
    const struct {
        double seconds;
        int hundredths;
    } cases[] = {{1.0 / 12, 8}, {0.1, 10}, {1.0 / 30, 3}, {0.015, 2},
                 {0.004, 2},    {0, 2},    {2.5, 250}};
    // Expected rounding: 1/12 s is 8.33 hundredths, giving 8; 1/30 s gives 3; 0.015 s is 1.5,
    // giving 2; 0.004 s and 0 s round below 2 and are raised to 2.
    for (const auto& c : cases) {
        EXPECT_EQ(GifWriter::delayHundredths(c.seconds), c.hundredths) << c.seconds << " s";
    }
}

TEST(GifWriter, aFrameOfAnotherSizeFailsTheWholeFile) {
    GifWriter writer(QSize(40, 30), 8);
    EXPECT_TRUE(writer.add(flatFrame(QSize(40, 30), 1)));
    // A width of 41 does not match the 40x30 writer and is rejected.
    EXPECT_FALSE(writer.add(flatFrame(QSize(41, 30), 1)));
    // After a failure, even a frame of the right size is refused and finish gives no file.
    EXPECT_FALSE(writer.add(flatFrame(QSize(40, 30), 2))) << "nothing more after a failure";
    EXPECT_FALSE(writer.finish().has_value());
}

TEST(GifWriter, noFramesNoFile) {
    GifWriter writer(QSize(40, 30), 8);
    // A writer with no frames gives no file.
    EXPECT_FALSE(writer.finish().has_value());
}
