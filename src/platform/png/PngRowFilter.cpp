#include "platform/png/PngRowFilter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The pixel loops below run twice as fast with AVX2, which Debian's baseline does not assume:
// the loader picks the AVX2 copy where the processor has it.
// ThreadSanitizer instruments the chooser, which runs before it is set up, so not there.
#if defined(__SANITIZE_THREAD__)
#define PICTAVO_PIXEL_LOOP
#else
#define PICTAVO_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#endif

// Qt's 0xAARRGGBB words as R, G, B, A bytes once stored on a little-endian machine.
inline std::uint32_t rgbaWord(std::uint32_t argb) {
    return (argb & 0xff00ff00u) | ((argb >> 16) & 0xffu) | ((argb & 0xffu) << 16);
}

// One row of the image as straight (not premultiplied) RGBA bytes.
PICTAVO_PIXEL_LOOP void rowToRgba(const QImage& image, int y, std::uint8_t* out) {
    const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const int width = image.width();
    if constexpr (std::endian::native != std::endian::little) {
        for (int x = 0; x < width; ++x) {
            const QRgb p = image.format() == QImage::Format_RGB32    ? src[x] | 0xff000000u
                           : image.format() == QImage::Format_ARGB32 ? src[x]
                                                                     : qUnpremultiply(src[x]);
            const std::uint8_t rgba[4] = {std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)),
                                          std::uint8_t(qBlue(p)), std::uint8_t(qAlpha(p))};
            std::memcpy(out + 4 * std::size_t(x), rgba, 4);
        }
        return;
    }
    // Most pixels are opaque, and an opaque pixel only changes byte order: that is one pass the
    // compiler vectorises. Translucent pixels are put right afterwards, where there are any.
    // RGB32's top byte should be 0xff, but painting in Source mode can leave other values there.
    const std::uint32_t opaque = image.format() == QImage::Format_RGB32 ? 0xff000000u : 0;
    std::uint32_t allAlpha = 0xffffffffu;
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = src[x] | opaque;
        allAlpha &= p;
        const std::uint32_t word = rgbaWord(p);
        std::memcpy(out + 4 * std::size_t(x), &word, 4);
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied || qAlpha(allAlpha) == 255) {
        return;
    }
    for (int x = 0; x < width; ++x) {
        const QRgb p = src[x];
        const unsigned a = qAlpha(p);
        if (a == 255) {
            continue;
        }
        std::uint8_t* px = out + 4 * std::size_t(x);
        for (int c = 0; c < 3; ++c) {
            const unsigned v = c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p);
            px[c] = a == 0 ? 0 : std::uint8_t((v * 255 + a / 2) / a);
        }
    }
}

#if defined(__x86_64__)
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));

// Four pixels' B, G, R, A bytes to R, G, B in one byte shuffle: an instruction from SSSE3 on,
// which the compiler does not find in the plain loop (four times slower with AVX2). The
// baseline build would emulate it byte by byte, so this copy is for AVX2 processors only.
__attribute__((target("avx2"))) void rowToRgbShuffled(const QRgb* src, int width,
                                                      std::uint8_t* out) {
    int x = 0;
    // Each step stores 16 bytes and keeps 12: the last pixels are left to the plain loop.
    for (; x + 6 <= width; x += 4) {
        Bytes16 pixels;
        std::memcpy(&pixels, src + x, sizeof pixels);
        const Bytes16 rgb = __builtin_shufflevector(pixels, pixels, 2, 1, 0, 6, 5, 4, 10, 9, 8, 14,
                                                    13, 12, 3, 7, 11, 15);
        std::memcpy(out + 3 * std::size_t(x), &rgb, sizeof rgb);
    }
    for (; x < width; ++x) {
        const QRgb p = src[x];
        std::uint8_t* px = out + 3 * std::size_t(x);
        px[0] = std::uint8_t(qRed(p));
        px[1] = std::uint8_t(qGreen(p));
        px[2] = std::uint8_t(qBlue(p));
    }
}
#endif

// One row of an opaque image as RGB bytes: premultiplied and straight colours agree at full
// alpha, so this is only a byte shuffle, whatever the format.
void rowToRgb(const QImage& image, int y, std::uint8_t* out) {
    const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const int width = image.width();
#if defined(__x86_64__)
    static const bool shuffles = __builtin_cpu_supports("avx2");
    if (shuffles) {
        rowToRgbShuffled(src, width, out);
        return;
    }
#endif
    for (int x = 0; x < width; ++x) {
        const QRgb p = src[x];
        std::uint8_t* px = out + 3 * std::size_t(x);
        px[0] = std::uint8_t(qRed(p));
        px[1] = std::uint8_t(qGreen(p));
        px[2] = std::uint8_t(qBlue(p));
    }
}

PICTAVO_PIXEL_LOOP bool rowsOpaque(const QImage& image, int first, int last) {
    const int width = image.width();
    for (int y = first; y < last; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb all = 0xffffffffu;
        for (int x = 0; x < width; ++x) {
            all &= src[x];
        }
        if (qAlpha(all) != 255) {
            return false;
        }
    }
    return true;
}

inline int absolute(int v) {
    return v < 0 ? -v : v;
}

inline int signedMagnitude(int residual) {
    return absolute(static_cast<std::int8_t>(static_cast<std::uint8_t>(residual)));
}

enum Filter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// Picks the filter whose residuals, read as signed bytes, sum smallest: the usual heuristic,
// which keeps flat UI areas and photos both small. `prior` is all zeros for the first row.
template <std::size_t bpp>
[[gnu::always_inline]] inline Filter chooseFilterOf(const std::uint8_t* row,
                                                    const std::uint8_t* prior, std::size_t n) {
    std::uint64_t cost[5] = {};
    for (std::size_t i = 0; i < bpp; ++i) {
        const int x = row[i], b = prior[i];
        cost[none] += signedMagnitude(x);
        cost[sub] += signedMagnitude(x);
        cost[up] += signedMagnitude(x - b);
        cost[average] += signedMagnitude(x - (b >> 1));
        cost[paeth] += signedMagnitude(x - b);
    }
    // Residual magnitudes fit a byte (the smaller of r and -r, wrapped), a block of 256 of them
    // fits 16 bits, and the Paeth terms fit 16 bits: narrow lanes let the compiler vectorise.
    const auto magnitude = [](std::uint8_t r) {
        return std::min<std::uint8_t>(r, std::uint8_t(-r));
    };
    for (std::size_t blockStart = bpp; blockStart < n; blockStart += 256) {
        const std::size_t blockEnd = std::min(n, blockStart + 256);
        std::uint16_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
        for (std::size_t i = blockStart; i < blockEnd; ++i) {
            const std::uint8_t x = row[i], a = row[i - bpp], b = prior[i], c = prior[i - bpp];
            const std::uint8_t mean = std::uint8_t((a & b) + ((a ^ b) >> 1));
            const std::uint8_t predicted = PngRowFilter::paethPredictor(a, b, c);
            s0 += magnitude(x);
            s1 += magnitude(std::uint8_t(x - a));
            s2 += magnitude(std::uint8_t(x - b));
            s3 += magnitude(std::uint8_t(x - mean));
            s4 += magnitude(std::uint8_t(x - predicted));
        }
        cost[none] += s0;
        cost[sub] += s1;
        cost[up] += s2;
        cost[average] += s3;
        cost[paeth] += s4;
    }
    Filter best = none;
    for (Filter f : {sub, up, average, paeth}) {
        if (cost[f] < cost[best]) {
            best = f;
        }
    }
    return best;
}

template <std::size_t bpp>
[[gnu::always_inline]] inline void applyFilterOf(Filter f, const std::uint8_t* row,
                                                 const std::uint8_t* prior, std::size_t n,
                                                 std::uint8_t* out) {
    switch (f) {
    case none:
        std::memcpy(out, row, n);
        return;
    case sub:
        std::memcpy(out, row, bpp);
        for (std::size_t i = bpp; i < n; ++i) {
            out[i] = std::uint8_t(row[i] - row[i - bpp]);
        }
        return;
    case up:
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = std::uint8_t(row[i] - prior[i]);
        }
        return;
    case average:
        for (std::size_t i = 0; i < bpp; ++i) {
            out[i] = std::uint8_t(row[i] - (prior[i] >> 1));
        }
        for (std::size_t i = bpp; i < n; ++i) {
            const std::uint8_t a = row[i - bpp], b = prior[i];
            out[i] = std::uint8_t(row[i] - std::uint8_t((a & b) + ((a ^ b) >> 1)));
        }
        return;
    case paeth:
        for (std::size_t i = 0; i < bpp; ++i) {
            out[i] = std::uint8_t(row[i] - prior[i]);
        }
        for (std::size_t i = bpp; i < n; ++i) {
            out[i] = std::uint8_t(
                row[i] - PngRowFilter::paethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
        }
        return;
    }
}

// One row chosen and filtered, with the pixel size known to the compiler in each loop.
PICTAVO_PIXEL_LOOP void filterPixels(const std::uint8_t* row, const std::uint8_t* prior,
                                     std::size_t n, std::size_t bpp, std::uint8_t* out) {
    if (bpp == 3) {
        out[0] = chooseFilterOf<3>(row, prior, n);
        applyFilterOf<3>(Filter(out[0]), row, prior, n, out + 1);
    } else {
        out[0] = chooseFilterOf<4>(row, prior, n);
        applyFilterOf<4>(Filter(out[0]), row, prior, n, out + 1);
    }
}

} // namespace

PngRowFilter::PngRowFilter(const QImage& image, bool opaque)
    : image_(image), bytesPerPixel_(opaque ? 3 : 4),
      rows_(2 * std::size_t(image.width()) * bytesPerPixel_, 0), current_(rows_.data()),
      prior_(rows_.data() + std::size_t(image.width()) * bytesPerPixel_) {}

bool PngRowFilter::isOpaque(const QImage& image, int first, int last) {
    return image.format() == QImage::Format_RGB32 || rowsOpaque(image, first, last);
}

void PngRowFilter::convertRow(int y, std::uint8_t* out) const {
    if (bytesPerPixel_ == 3) {
        rowToRgb(image_, y, out);
    } else {
        rowToRgba(image_, y, out);
    }
}

void PngRowFilter::filterRow(int y, std::uint8_t* out) {
    const std::size_t n = std::size_t(image_.width()) * bytesPerPixel_;
    if (priorRow_ != y - 1) {
        if (y == 0) {
            std::fill_n(prior_, n, std::uint8_t(0));
        } else {
            convertRow(y - 1, prior_);
        }
    }
    convertRow(y, current_);
    filterPixels(current_, prior_, n, bytesPerPixel_, out);
    std::swap(current_, prior_);
    priorRow_ = y;
}
