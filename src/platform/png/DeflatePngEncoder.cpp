// PNG writer on libdeflate: several times faster than zlib at the same compression, which is
// what makes saving a 4K capture feel instant.
#include "platform/Dispatch.h"
#include "platform/PngEncoder.h"

#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <vector>

namespace {

constexpr int kCompressionLevel = 5;
constexpr std::size_t kIdatChunk = 1 << 20;
constexpr std::size_t kBytesPerPixel = 4;

void putU32(QByteArray& out, std::uint32_t v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

void putChunk(QByteArray& out, const char type[4], const std::uint8_t* data, std::size_t size) {
    putU32(out, static_cast<std::uint32_t>(size));
    const qsizetype typeAt = out.size();
    out.append(type, 4);
    if (size > 0) {
        out.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    }
    const auto* crcStart = reinterpret_cast<const std::uint8_t*>(out.constData() + typeAt);
    putU32(out, libdeflate_crc32(0, crcStart, size + 4));
}

// One row of the image as straight (not premultiplied) RGBA bytes.
void rowToRgba(const QImage& image, int y, std::uint8_t* out) {
    const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const int width = image.width();
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        for (int x = 0; x < width; ++x, out += kBytesPerPixel) {
            const QRgb p = src[x];
            out[0] = std::uint8_t(qRed(p));
            out[1] = std::uint8_t(qGreen(p));
            out[2] = std::uint8_t(qBlue(p));
            out[3] = std::uint8_t(qAlpha(p));
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        const QRgb p = src[x];
        const unsigned a = qAlpha(p);
        if (a == 255 || a == 0) {
            out[0] = a == 0 ? 0 : std::uint8_t(qRed(p));
            out[1] = a == 0 ? 0 : std::uint8_t(qGreen(p));
            out[2] = a == 0 ? 0 : std::uint8_t(qBlue(p));
        } else {
            out[0] = std::uint8_t((qRed(p) * 255 + a / 2) / a);
            out[1] = std::uint8_t((qGreen(p) * 255 + a / 2) / a);
            out[2] = std::uint8_t((qBlue(p) * 255 + a / 2) / a);
        }
        out[3] = std::uint8_t(a);
        out += kBytesPerPixel;
    }
}

inline std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return std::uint8_t(a);
    }
    return std::uint8_t(pb <= pc ? b : c);
}

// Filters one row with each of the five PNG filters and keeps the one whose bytes, read as signed
// values, sum smallest: the usual heuristic, and the one that suits flat UI pixels well.
void filterRow(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::uint8_t* out,
               std::uint8_t* scratch) {
    constexpr std::size_t bpp = kBytesPerPixel;
    std::array<std::uint8_t*, 5> candidates{};
    for (std::size_t f = 0; f < 5; ++f) {
        candidates[f] = scratch + f * n;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prior != nullptr ? prior[i] : 0;
        const int c = (i >= bpp && prior != nullptr) ? prior[i - bpp] : 0;
        const int x = row[i];
        candidates[0][i] = std::uint8_t(x);
        candidates[1][i] = std::uint8_t(x - a);
        candidates[2][i] = std::uint8_t(x - b);
        candidates[3][i] = std::uint8_t(x - ((a + b) >> 1));
        candidates[4][i] = std::uint8_t(x - paeth(a, b, c));
    }
    std::size_t best = 0;
    std::uint64_t bestCost = UINT64_MAX;
    for (std::size_t f = 0; f < 5; ++f) {
        std::uint64_t cost = 0;
        for (std::size_t i = 0; i < n; ++i) {
            cost += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(candidates[f][i]))));
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = f;
        }
    }
    out[0] = std::uint8_t(best);
    std::memcpy(out + 1, candidates[best], n);
}

// Converts and filters rows [first, last) into `filtered`. Each row needs the previous row's
// straight RGBA bytes, so a band starts by converting the row above it.
void filterBand(const QImage& image, int first, int last, std::uint8_t* filtered) {
    const std::size_t n = std::size_t(image.width()) * kBytesPerPixel;
    std::vector<std::uint8_t> rows(2 * n), scratch(5 * n);
    std::uint8_t* current = rows.data();
    std::uint8_t* prior = rows.data() + n;
    bool havePrior = first > 0;
    if (havePrior) {
        rowToRgba(image, first - 1, prior);
    }
    for (int y = first; y < last; ++y) {
        rowToRgba(image, y, current);
        filterRow(current, havePrior ? prior : nullptr, n, filtered + std::size_t(y) * (n + 1),
                  scratch.data());
        std::swap(current, prior);
        havePrior = true;
    }
}

std::vector<std::uint8_t> filterImage(const QImage& image) {
    const std::size_t rowBytes = std::size_t(image.width()) * kBytesPerPixel + 1;
    std::vector<std::uint8_t> filtered(rowBytes * std::size_t(image.height()));
    const int height = image.height();
    const int bands = height >= 64 ? 8 : 1;
    Dispatch::concurrentlyFor(bands, [&](int band) {
        const int first = int(std::int64_t(height) * band / bands);
        const int last = int(std::int64_t(height) * (band + 1) / bands);
        filterBand(image, first, last, filtered.data());
    });
    return filtered;
}

} // namespace

namespace PngEncoder {

std::optional<QByteArray> encode(const QImage& source) {
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) {
        return std::nullopt;
    }
    // Each filtered row must fit in memory and the PNG's 31-bit width and height limits.
    const std::uint64_t rawBytes =
        (std::uint64_t(source.width()) * kBytesPerPixel + 1) * std::uint64_t(source.height());
    if (rawBytes > (std::uint64_t(1) << 32)) {
        return std::nullopt;
    }
    // Rendered captures arrive premultiplied; anything else goes through Qt's straight ARGB.
    QImage image = source;
    if (image.format() != QImage::Format_ARGB32_Premultiplied &&
        image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_ARGB32);
    }
    if (image.isNull()) {
        return std::nullopt;
    }

    const std::vector<std::uint8_t> filtered = filterImage(image);

    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(kCompressionLevel), &libdeflate_free_compressor);
    if (!compressor) {
        return std::nullopt;
    }
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filtered.size());
    std::vector<std::uint8_t> compressed(bound);
    const std::size_t compressedSize = libdeflate_zlib_compress(
        compressor.get(), filtered.data(), filtered.size(), compressed.data(), compressed.size());
    if (compressedSize == 0) {
        return std::nullopt;
    }

    QByteArray out;
    out.reserve(qsizetype(compressedSize + compressedSize / kIdatChunk * 12 + 64));
    out.append("\x89PNG\r\n\x1a\n", 8);
    std::uint8_t header[13];
    const std::uint32_t w = std::uint32_t(image.width()), h = std::uint32_t(image.height());
    const std::uint8_t dims[8] = {std::uint8_t(w >> 24), std::uint8_t(w >> 16), std::uint8_t(w >> 8),
                                  std::uint8_t(w),       std::uint8_t(h >> 24), std::uint8_t(h >> 16),
                                  std::uint8_t(h >> 8),  std::uint8_t(h)};
    std::memcpy(header, dims, 8);
    header[8] = 8;  // bits per sample
    header[9] = 6;  // colour type: RGBA
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering
    header[12] = 0; // no interlace
    putChunk(out, "IHDR", header, sizeof header);
    for (std::size_t at = 0; at < compressedSize; at += kIdatChunk) {
        putChunk(out, "IDAT", compressed.data() + at, std::min(kIdatChunk, compressedSize - at));
    }
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

bool write(const QImage& image, const QString& path) {
    const std::optional<QByteArray> bytes = encode(image);
    if (!bytes) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(*bytes) != bytes->size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace PngEncoder
