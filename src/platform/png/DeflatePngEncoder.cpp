// PNG writer on libdeflate and zlib, on two cores: several times faster than Qt's own writer at
// the same compression, which is what makes saving a 4K capture feel instant.
#include "platform/Dispatch.h"
#include "platform/PngEncoder.h"

#include <QSaveFile>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <vector>
#include <zlib.h>

namespace {

// libdeflate's fastest level: on screen content it compresses as well as zlib's default after
// adaptive filtering, at a fraction of the time (see bench/RenderBench).
constexpr int kCompressionLevel = 1;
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

inline int absolute(int v) {
    return v < 0 ? -v : v;
}

inline int signedMagnitude(int residual) {
    return absolute(static_cast<std::int8_t>(static_cast<std::uint8_t>(residual)));
}

// The Paeth predictor written without early returns so the compiler can vectorise the loops
// below; ties go to a, then b, then c, as PNG requires.
inline int paethPredictor(int a, int b, int c) {
    const int pa = absolute(b - c), pb = absolute(a - c), pc = absolute(a + b - 2 * c);
    const int ab = pb < pa ? b : a;
    const int pab = pb < pa ? pb : pa;
    return pc < pab ? c : ab;
}

enum Filter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// Picks the filter whose residuals, read as signed bytes, sum smallest: the usual heuristic,
// which keeps flat UI areas and photos both small. `prior` is all zeros for the first row.
Filter chooseFilter(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n) {
    constexpr std::size_t bpp = kBytesPerPixel;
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
            const auto pa = std::int16_t(std::abs(std::int16_t(b - c)));
            const auto pb = std::int16_t(std::abs(std::int16_t(a - c)));
            const auto pc = std::int16_t(std::abs(std::int16_t(a + b - 2 * c)));
            const std::uint8_t ab = pb < pa ? b : a;
            const std::int16_t pab = pb < pa ? pb : pa;
            const std::uint8_t predicted = pc < pab ? c : ab;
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

void applyFilter(Filter f, const std::uint8_t* row, const std::uint8_t* prior, std::size_t n,
                 std::uint8_t* out) {
    constexpr std::size_t bpp = kBytesPerPixel;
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
            out[i] = std::uint8_t(row[i] - ((row[i - bpp] + prior[i]) >> 1));
        }
        return;
    case paeth:
        for (std::size_t i = 0; i < bpp; ++i) {
            out[i] = std::uint8_t(row[i] - prior[i]);
        }
        for (std::size_t i = bpp; i < n; ++i) {
            out[i] = std::uint8_t(row[i] - paethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
        }
        return;
    }
}

// Converts and filters rows [first, last) into `filtered`. Each row needs the previous row's
// straight RGBA bytes, so a band starts by converting the row above it.
void filterBand(const QImage& image, int first, int last, std::uint8_t* filtered) {
    const std::size_t n = std::size_t(image.width()) * kBytesPerPixel;
    std::vector<std::uint8_t> rows(2 * n, 0);
    std::uint8_t* current = rows.data();
    std::uint8_t* prior = rows.data() + n; // zeros stand for the row above the first
    if (first > 0) {
        rowToRgba(image, first - 1, prior);
    }
    for (int y = first; y < last; ++y) {
        rowToRgba(image, y, current);
        std::uint8_t* out = filtered + std::size_t(y) * (n + 1);
        const Filter f = chooseFilter(current, prior, n);
        out[0] = f;
        applyFilter(f, current, prior, n, out + 1);
        std::swap(current, prior);
    }
}

// Large scratch buffers are left uninitialised: every byte is written before it is read, and
// zero-filling 30 MB would cost as much as filtering it.
using Buffer = std::unique_ptr<std::uint8_t[]>;

// The top share of the rows goes to zlib, the rest to libdeflate, so that both cores finish
// together: zlib is the slower of the two.
constexpr double kZlibShare = 0.46;

struct CompressedPart {
    std::vector<std::uint8_t> bytes;
    std::uint32_t adler = 1;
    std::size_t inputSize = 0;
    bool ok = false;
};

// Top rows: filtered, then deflated by zlib with a sync flush, which leaves the stream open
// (no final block) and byte-aligned, so the next part's blocks can follow it directly.
void compressTop(const QImage& image, int rows, std::uint8_t* filtered, std::size_t rowBytes,
                 CompressedPart& part) {
    filterBand(image, 0, rows, filtered);
    part.inputSize = rowBytes * std::size_t(rows);
    part.adler = std::uint32_t(adler32_z(1, filtered, part.inputSize));
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return;
    }
    part.bytes.resize(deflateBound(&stream, uLong(part.inputSize)) + 16);
    stream.next_in = filtered;
    stream.avail_in = uInt(part.inputSize);
    stream.next_out = part.bytes.data();
    stream.avail_out = uInt(part.bytes.size());
    const int result = deflate(&stream, Z_SYNC_FLUSH);
    part.ok = result == Z_OK && stream.avail_in == 0;
    part.bytes.resize(stream.total_out);
    deflateEnd(&stream);
}

// Bottom rows: filtered, then deflated by libdeflate as the stream's final blocks.
void compressBottom(const QImage& image, int firstRow, std::uint8_t* filtered, std::size_t rowBytes,
                    CompressedPart& part) {
    filterBand(image, firstRow, image.height(), filtered);
    std::uint8_t* begin = filtered + rowBytes * std::size_t(firstRow);
    part.inputSize = rowBytes * std::size_t(image.height() - firstRow);
    part.adler = libdeflate_adler32(1, begin, part.inputSize);
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(kCompressionLevel), &libdeflate_free_compressor);
    if (!compressor) {
        return;
    }
    part.bytes.resize(libdeflate_deflate_compress_bound(compressor.get(), part.inputSize));
    const std::size_t size = libdeflate_deflate_compress(compressor.get(), begin, part.inputSize,
                                                         part.bytes.data(), part.bytes.size());
    part.ok = size != 0;
    part.bytes.resize(size);
}

// The whole zlib stream of the filtered image, made on two cores (the caller's and a pool
// worker's) as two deflate runs joined into one stream, as pigz does.
std::optional<QByteArray> compressImage(const QImage& image) {
    const std::size_t rowBytes = std::size_t(image.width()) * kBytesPerPixel + 1;
    Buffer filtered(new (std::nothrow) std::uint8_t[rowBytes * std::size_t(image.height())]);
    if (!filtered) {
        return std::nullopt;
    }
    const int split = image.height() >= 64 ? int(image.height() * kZlibShare) : 0;
    CompressedPart top, bottom;
    top.ok = split == 0;
    Dispatch::concurrentlyFor(2, [&](int part) {
        if (part == 0 && split > 0) {
            compressTop(image, split, filtered.get(), rowBytes, top);
        } else if (part == 1) {
            compressBottom(image, split, filtered.get(), rowBytes, bottom);
        }
    });
    if (!top.ok || !bottom.ok) {
        return std::nullopt;
    }
    const std::uint32_t adler =
        split == 0
            ? bottom.adler
            : std::uint32_t(adler32_combine(top.adler, bottom.adler, z_off_t(bottom.inputSize)));
    QByteArray stream;
    stream.reserve(qsizetype(2 + top.bytes.size() + bottom.bytes.size() + 4));
    stream.append("\x78\x01", 2); // deflate, 32 KB window, fastest
    stream.append(reinterpret_cast<const char*>(top.bytes.data()), qsizetype(top.bytes.size()));
    stream.append(reinterpret_cast<const char*>(bottom.bytes.data()),
                  qsizetype(bottom.bytes.size()));
    const char checksum[4] = {char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
    stream.append(checksum, 4);
    return stream;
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

    const std::optional<QByteArray> zlibStream = compressImage(image);
    if (!zlibStream) {
        return std::nullopt;
    }
    const auto* compressed = reinterpret_cast<const std::uint8_t*>(zlibStream->constData());
    const std::size_t compressedSize = std::size_t(zlibStream->size());

    QByteArray out;
    out.reserve(qsizetype(compressedSize + compressedSize / kIdatChunk * 12 + 64));
    out.append("\x89PNG\r\n\x1a\n", 8);
    std::uint8_t header[13];
    const std::uint32_t w = std::uint32_t(image.width()), h = std::uint32_t(image.height());
    const std::uint8_t dims[8] = {
        std::uint8_t(w >> 24), std::uint8_t(w >> 16), std::uint8_t(w >> 8), std::uint8_t(w),
        std::uint8_t(h >> 24), std::uint8_t(h >> 16), std::uint8_t(h >> 8), std::uint8_t(h)};
    std::memcpy(header, dims, 8);
    header[8] = 8;  // bits per sample
    header[9] = 6;  // colour type: RGBA
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering
    header[12] = 0; // no interlace
    putChunk(out, "IHDR", header, sizeof header);
    for (std::size_t at = 0; at < compressedSize; at += kIdatChunk) {
        putChunk(out, "IDAT", compressed + at, std::min(kIdatChunk, compressedSize - at));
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
