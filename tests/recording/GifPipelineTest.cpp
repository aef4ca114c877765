// Frames that wait for the encoding worker, raw or compressed, end up in the same file as frames
// encoded one by one.
#include "recording/GifPipeline.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Diagonal stripes that move with `n` (the whole picture changes), and a block that moves over
// them.
QImage movingStripes(QSize size, int n) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            line[x] = ((x + y + n * 5) / 16) % 2 ? qRgb(230, 230, 240) : qRgb(40, 60, 120);
        }
    }
    QPainter(&image).fillRect(QRect(20 + n * 11, 40, 120, 80), QColor(250, 180, 20));
    return image;
}

std::vector<QImage> clip(QSize size, int count) {
    std::vector<QImage> frames;
    for (int n = 0; n < count; ++n) {
        // Every fourth frame repeats the one before: a still moment.
        frames.push_back(n % 4 == 3 ? frames.back() : movingStripes(size, n));
    }
    return frames;
}

} // namespace

TEST(GifPipeline, framesWaitingForTheWorkerEncodeAsFramesHandedOneByOne) {
    const QSize size(900, 563);
    const std::vector<QImage> frames = clip(size, 40); // 2 MB each: most wait compressed
    GifWriter direct(size, 8);
    for (const QImage& frame : frames) {
        ASSERT_TRUE(direct.add(frame));
    }
    const auto expected = direct.finish();
    ASSERT_TRUE(expected.has_value());

    GifPipeline pipeline(size, 8);
    for (const QImage& frame : frames) {
        pipeline.add(frame);
    }
    EXPECT_EQ(pipeline.frameCount(), 40);
    const auto bytes = pipeline.finish();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(*bytes == *expected) << "the same file, byte for byte";
}

TEST(GifPipeline, aPipelineDroppedBeforeItsFinishLeavesQuietly) {
    const std::vector<QImage> frames = clip(QSize(900, 563), 30);
    auto pipeline = std::make_unique<GifPipeline>(QSize(900, 563), 8);
    for (const QImage& frame : frames) {
        pipeline->add(frame);
    }
    pipeline.reset();
    SUCCEED();
}
