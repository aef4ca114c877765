// Pictures read from files, HEIC through the codec module loaded on first use.
#include "platform/ImageFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// 64×48, blue with a red top-left quarter, written by ImageMagick's HEIC encoder.
const QString heic = QStringLiteral(PICTAVO_TEST_DATA "/two-colours.heic");

// True when red, green and blue each differ from the expected colour by less than 24, so a decoder
// need not reproduce the colours exactly; alpha is not compared.
bool near(QRgb pixel, QRgb expected) {
    return std::abs(qRed(pixel) - qRed(expected)) < 24 &&
           std::abs(qGreen(pixel) - qGreen(expected)) < 24 &&
           std::abs(qBlue(pixel) - qBlue(expected)) < 24;
}

} // namespace

TEST(ImageFile, readsAPhoneStyleHeicPicture) {
    const std::optional<QImage> image = ImageFile::load(heic);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(64, 48));
    // (8, 8) lies inside the red 32×24 top-left quarter and (56, 40) lies outside it, in the blue;
    // on failure the actual pixel prints in hex.
    EXPECT_TRUE(near(image->pixel(8, 8), qRgb(0xff, 0, 0))) << std::hex << image->pixel(8, 8);
    EXPECT_TRUE(near(image->pixel(56, 40), qRgb(0x33, 0x66, 0xcc)))
        << std::hex << image->pixel(56, 40);
}

TEST(ImageFile, aBrokenOrForeignFileIsNoPicture) {
    QTemporaryDir dir;
    QFile heicHead(heic);
    ASSERT_TRUE(heicHead.open(QIODevice::ReadOnly));
    // Each case is written under its own name and must load as no picture: the first 200 bytes of
    // the real HEIC, zero bytes, and plain text behind an image extension.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut.heic", heicHead.read(200)}, // a HEIC cut short
        {"empty.png", {}},
        {"text.jpg", "not a picture at all"},
    };
    for (const auto& c : cases) {
        QFile file(dir.filePath(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        EXPECT_FALSE(ImageFile::load(file.fileName()).has_value()) << c.name;
    }
    EXPECT_FALSE(ImageFile::load(dir.filePath("missing.png")).has_value());
}
