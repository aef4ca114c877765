// What a blur mark hides, checked on the exported pixels: real OCR on small pictures, the cell
// arithmetic on hand-made fixtures, very long pictures, and running out of memory.
#include "editor/CanvasDocument.h"
#include "shared/ImageSpace.h"
#include "editor/Pixellate.h"
#include "platform/SystemFont.h"
#include "support/Pixels.h"
#include "support/Tesseract.h"

#include <QFontMetrics>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

AnnotationRef blurOver(const QRectF& area) {
    auto m = std::make_shared<Annotation>(Tool::blur, Qt::red, 8);
    m->start = area.topLeft();
    m->end = area.bottomRight();
    return m;
}

QImage exported(const QImage& picture, const AnnotationList& marks) {
    CanvasDocument document(picture);
    document.annotations = marks;
    const std::optional<QImage> out = document.renderRep();
    EXPECT_TRUE(out.has_value());
    return out.value_or(QImage());
}

// Letters only, lower case: what OCR made of a word, without its punctuation noise.
QString letters(const QString& text) {
    QString out;
    for (const QChar c : text.toLower()) {
        if (c.isLetter()) {
            out += c;
        }
    }
    return out;
}

// Whether any four letters in a row of `word` show up in `read`.
bool revealsPartOf(const QString& read, const QString& word) {
    const QString haystack = letters(read), needle = letters(word);
    for (int i = 0; i + 4 <= needle.size(); ++i) {
        if (haystack.contains(needle.mid(i, 4))) {
            return true;
        }
    }
    return false;
}

// The picture on a white margin, at its own size or enlarged, as OCR reads small text best.
QImage forOcr(const QImage& picture, int scale, Qt::TransformationMode mode) {
    QImage page(picture.width() + 40, picture.height() + 40, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter(&page).drawImage(20, 20, picture);
    return scale == 1 ? page : page.scaled(page.size() * scale, Qt::KeepAspectRatio, mode);
}

} // namespace

struct HiddenText {
    const char* name;
    QSize picture;
    int textPixels;
    const char* word;
    friend void PrintTo(const HiddenText& c, std::ostream* os) { *os << c.name; }
};

class BlurHidesText : public testing::TestWithParam<HiddenText> {};

TEST_P(BlurHidesText, ocrReadsTheWordOnlyWithoutTheBlur) {
    const HiddenText& c = GetParam();
    QImage picture = filledImage(c.picture.width(), c.picture.height(), Qt::white);
    const QFont font = SystemFont::font(c.textPixels);
    QRect ink;
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(Qt::black);
        const QPoint baseline(3, (c.picture.height() + QFontMetrics(font).capHeight()) / 2);
        p.drawText(baseline, QString::fromLatin1(c.word));
        ink = QFontMetrics(font).boundingRect(QString::fromLatin1(c.word)).translated(baseline);
    }
    ASSERT_TRUE(picture.rect().contains(ink)) << "the word must fit the picture";

    const QString plain = readTextWithTesseract(forOcr(picture, 4, Qt::SmoothTransformation));
    ASSERT_TRUE(letters(plain).contains(letters(c.word)))
        << "the fixture must be readable; OCR read '" << plain.toStdString() << "'";

    // The mark as a user drags it: around the words, a few pixels to spare (image space, y up).
    const QRectF raster = QRectF(ink).adjusted(-3, -3, 3, 3);
    const QRectF area(raster.left(), picture.height() - raster.bottom(), raster.width(),
                      raster.height());
    const QImage blurred = exported(picture, {blurOver(area)});
    for (const auto& [scale, mode] :
         {std::pair{1, Qt::FastTransformation}, std::pair{4, Qt::SmoothTransformation},
          std::pair{4, Qt::FastTransformation}}) {
        const QString read = readTextWithTesseract(forOcr(blurred, scale, mode));
        EXPECT_FALSE(revealsPartOf(read, c.word))
            << "read '" << read.toStdString() << "' through the blur at scale " << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SmallPictures, BlurHidesText,
    testing::Values(HiddenText{"sixtyWide11px", {60, 30}, 11, "Secret"},
                    HiddenText{"hundredWide14px", {100, 40}, 14, "Secret"},
                    HiddenText{"hundredThirtyFourWide16px", {134, 40}, 16, "Invoice"},
                    HiddenText{"twoHundredWide22px", {200, 60}, 22, "Invoice"},
                    HiddenText{"threeHundredWide32px", {300, 80}, 32, "Password"},
                    HiddenText{"fourHundredWide32px", {400, 80}, 32, "Password"},
                    // Text of a screen at scale 2: twice the pixels of 20 and 32-pixel text.
                    HiddenText{"scaleTwo20px", {400, 100}, 40, "Invoice"},
                    HiddenText{"scaleTwo32px", {400, 140}, 64, "Secret"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each cell shows the rounded average of its pixels. On a 720-pixel-wide picture the cells are
// 16 × 16: 256 pixels each, so one pixel of 128 in an otherwise black cell averages 0.5.
TEST(BlurCellAverage, roundsToTheNearestValue) {
    QImage picture = filledImage(720, 16, Qt::black);
    const auto paint = [&](int cell, QRgb colour) {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                picture.setPixel(cell * 16 + x, y, colour);
            }
        }
    };
    picture.setPixel(0, 0, qRgb(128, 0, 0)); // cell 0: red 128 / 256 = 0.5
    paint(1, qRgb(0, 1, 0));                 // cell 1: green 255 / 256 = 0.996
    picture.setPixel(16, 0, qRgb(0, 0, 0));
    picture.setPixel(32, 5, qRgb(0, 0, 192)); // cell 2: blue 192 / 256 = 0.75
    paint(3, qRgb(10, 10, 10));               // cell 3: (255 × 10 + 210) / 256 = 10.78
    picture.setPixel(50, 9, qRgb(210, 210, 210));
    paint(4, qRgb(100, 100, 100)); // cell 4: (255 × 100 + 99) / 256 = 99.996
    picture.setPixel(70, 3, qRgb(99, 99, 99));

    const QImage out = exported(picture, {blurOver(QRectF(0, 0, 720, 16))});
    const QRgb expected[] = {qRgb(1, 0, 0), qRgb(0, 1, 0), qRgb(0, 0, 1), qRgb(11, 11, 11),
                             qRgb(100, 100, 100)};
    for (int cell = 0; cell < 5; ++cell) {
        for (const QPoint at : {QPoint(cell * 16, 0), QPoint(cell * 16 + 15, 15)}) {
            EXPECT_EQ(out.pixel(at), expected[cell])
                << "cell " << cell << ": " << std::hex << out.pixel(at);
        }
    }
    EXPECT_EQ(out.pixel(100, 8), qRgb(0, 0, 0));
}

// Past 184,320 pixels on the long side a cell is over 4096 pixels wide.
TEST(BlurCellAverage, veryLongStripIsStillPixellated) {
    const QImage strip = noiseImage(200000, 3);
    const QImage out = exported(strip, {blurOver(QRectF(0, 0, 200000, 3))});
    ASSERT_EQ(out.size(), strip.size());
    int unchanged = 0;
    for (int x = 0; x < 200000; x += 97) {
        unchanged += out.pixel(x, 1) == strip.pixel(x, 1) ? 1 : 0;
    }
    EXPECT_LT(unchanged, 10) << "the blur shows the original pixels";
    // 200000 / 45 = 4444-pixel cells: uniform inside, different from the next one.
    EXPECT_EQ(out.pixel(0, 0), out.pixel(4443, 2));
    EXPECT_NE(out.pixel(4443, 0), out.pixel(4444, 0));
}

// Running out of memory for the pixellated copy must not leave the original visible: the area
// is covered instead.
struct MemoryCase {
    const char* name;
    bool copyMadeFirst; // the copy exists and only drawing it fails
    friend void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }
};

class BlurWithoutMemory : public testing::TestWithParam<MemoryCase> {
protected:
    void TearDown() override { PixelCells::failAllocationsForTesting(false); }
};

TEST_P(BlurWithoutMemory, coversTheAreaInsteadOfShowingTheOriginal) {
    const QImage picture = noiseImage(300, 200);
    CanvasDocument document(picture);
    document.annotations = {blurOver(QRectF(50, 40, 100, 60))};
    if (GetParam().copyMadeFirst) {
        ASSERT_FALSE(document.blurredImage().isNull());
    }
    PixelCells::failAllocationsForTesting(true);
    const std::optional<QImage> out = document.renderRep();
    PixelCells::failAllocationsForTesting(false);
    ASSERT_TRUE(out.has_value());
    for (int y = 41; y < 99; y += 3) {
        for (int x = 51; x < 149; x += 3) {
            ASSERT_EQ(pixelAt(*out, x + 0.5, y + 0.5), qRgb(0, 0, 0)) << x << "," << y;
        }
    }
    EXPECT_EQ(pixelAt(*out, 20.5, 20.5), pixelAt(picture, 20.5, 20.5)) << "outside the mark";
}

INSTANTIATE_TEST_SUITE_P(Failures, BlurWithoutMemory,
                         testing::Values(MemoryCase{"noCopy", false},
                                         MemoryCase{"copyCannotBeDrawn", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the cells under a mark are expanded at export; the pixels must be those of drawing the
// whole full-size pixellated copy clipped to the mark, fractional edges and extents included.
TEST(BlurCellAverage, exportMatchesDrawingTheFullSizeCopy) {
    const QImage picture = noiseImage(101, 52);
    const AnnotationList marks = {blurOver(QRectF(10.4, 3.25, 40.2, 30.5)),
                                  blurOver(QRectF(60, 20, 41, 40)),
                                  blurOver(QRectF(-5.5, 44.7, 30, 30))};
    for (const QSizeF extent : {QSizeF(101, 52), QSizeF(100.2, 50.5)}) {
        CanvasDocument document(picture);
        document.replaceImage(picture, extent);
        const QImage plain = *document.renderRep();
        document.annotations = marks;
        const QImage out = *document.renderRep();

        QImage reference = plain;
        QPainter p(&reference);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        p.scale(reference.width() / extent.width(), reference.height() / extent.height());
        ImageSpace::enter(p, extent.height());
        const QImage full = document.blurredImage().expanded();
        for (const AnnotationRef& m : marks) {
            const QRectF r = normalizedRect(m->start, m->end);
            if (const auto part = ImageSpace::layerPart(full.size(), extent, r)) {
                ImageSpace::drawPart(p, *part, full);
            }
        }
        p.end();
        EXPECT_EQ(out, reference) << "extent " << extent.width() << " × " << extent.height();
    }
}
