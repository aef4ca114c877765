#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <vector>

// Turns an image's rows into PNG's filtered rows: straight (not premultiplied) 8-bit RGBA, each
// row led by the filter that makes its residuals smallest (the usual minimum-sum heuristic,
// which keeps flat interface areas and photos both small).
class PngRowFilter {
public:
    // `image` is ARGB32, ARGB32_Premultiplied or RGB32 and must outlive the filter.
    explicit PngRowFilter(const QImage& image);

    static std::size_t rowBytes(int width) { return 1 + std::size_t(width) * 4; }

    // Writes row `y`, filter byte first, rowBytes() bytes in all. Rows may start anywhere but
    // are cheapest in order.
    void filterRow(int y, std::uint8_t* out);

private:
    const QImage& image_;
    std::vector<std::uint8_t> rows_;
    std::uint8_t* current_;
    std::uint8_t* prior_;
    int priorRow_ = -1; // the row `prior_` holds; -1 is the zeros above the first
};
