#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Turns an image's rows into PNG's filtered rows: straight (not premultiplied) 8-bit RGB for an
// opaque image, RGBA otherwise, each row led by the filter that makes its residuals smallest
// (the usual minimum-sum heuristic, which keeps flat interface areas and photos both small).
class PngRowFilter {
public:
    // `image` is ARGB32, ARGB32_Premultiplied or RGB32 and must outlive the filter. With
    // `opaque`, which every pixel must be (see isOpaque), the alpha byte is left out.
    PngRowFilter(const QImage& image, bool opaque);

    static std::size_t rowBytes(int width, bool opaque) {
        return 1 + std::size_t(width) * (opaque ? 3 : 4);
    }

    // Whether every pixel in rows [first, last) has full alpha; RGB32 always has.
    static bool isOpaque(const QImage& image, int first, int last);

    // Writes row `y`, filter byte first, rowBytes() bytes in all. Rows may start anywhere but
    // are cheapest in order.
    void filterRow(int y, std::uint8_t* out);

    // PNG's Paeth predictor from the left (a), upper (b) and upper-left (c) bytes: whichever is
    // nearest to a + b - c, ties going to a, then b, then c. Written without early returns so
    // the filter loops vectorise; 16-bit lanes hold its terms, twice as many as 32-bit ones.
    static std::uint8_t paethPredictor(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
        const auto pa = std::int16_t(std::abs(std::int16_t(b - c)));
        const auto pb = std::int16_t(std::abs(std::int16_t(a - c)));
        const auto pc = std::int16_t(std::abs(std::int16_t(a + b - 2 * c)));
        const std::uint8_t ab = pb < pa ? b : a;
        const std::int16_t pab = pb < pa ? pb : pa;
        return pc < pab ? c : ab;
    }

private:
    void convertRow(int y, std::uint8_t* out) const;

    const QImage& image_;
    std::size_t bytesPerPixel_;
    std::vector<std::uint8_t> rows_;
    std::uint8_t* current_;
    std::uint8_t* prior_;
    int priorRow_ = -1; // the row `prior_` holds; -1 is the zeros above the first
};
