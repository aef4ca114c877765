// PNG writer on our own deflate stream, on two cores: many times faster than Qt's own writer at
// a similar size, which is what makes saving a 4K capture feel instant.
#include "platform/Dispatch.h"
#include "platform/PngEncoder.h"
#include "platform/png/DeflateStream.h"
#include "platform/png/PngRowFilter.h"

#include <QSaveFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <libdeflate.h>
#include <new>
#include <span>
#include <vector>
#include <zlib.h>

namespace {

constexpr std::size_t kIdatChunk = 1 << 20;

void putU32(QByteArray& out, std::uint32_t v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

// A chunk is its length, its type, its data, then the CRC of type and data.
qsizetype beginChunk(QByteArray& out, const char type[4], std::size_t size) {
    putU32(out, static_cast<std::uint32_t>(size));
    const qsizetype typeAt = out.size();
    out.append(type, 4);
    return typeAt;
}

void endChunk(QByteArray& out, qsizetype typeAt) {
    const auto* crcStart = reinterpret_cast<const std::uint8_t*>(out.constData() + typeAt);
    putU32(out, libdeflate_crc32(0, crcStart, std::size_t(out.size() - typeAt)));
}

void putChunk(QByteArray& out, const char type[4], const std::uint8_t* data, std::size_t size) {
    const qsizetype typeAt = beginChunk(out, type, size);
    if (size > 0) {
        out.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    }
    endChunk(out, typeAt);
}

// Rows [first, last) filtered straight into a deflate stream: no image-sized scratch buffer.
struct CompressedPart {
    std::vector<std::uint8_t> bytes;
    std::uint32_t adler = 1;
    std::size_t inputSize = 0;
};

CompressedPart compressRows(const QImage& image, bool opaque, int first, int last,
                            bool closesStream) {
    PngRowFilter filter(image, opaque);
    DeflateStream stream;
    CompressedPart part;
    const std::size_t rowBytes = PngRowFilter::rowBytes(image.width(), opaque);
    // Rows are filtered in place in the stream's window; only very wide ones take a detour.
    std::vector<std::uint8_t> wideRow(rowBytes > DeflateStream::kMaxWrite ? rowBytes : 0);
    for (int y = first; y < last; ++y) {
        std::uint8_t* row = wideRow.empty() ? stream.reserve(rowBytes) : wideRow.data();
        filter.filterRow(y, row);
        part.adler = libdeflate_adler32(part.adler, row, rowBytes);
        if (wideRow.empty()) {
            stream.commit(rowBytes);
        } else {
            stream.write(row, rowBytes);
        }
    }
    part.inputSize = rowBytes * std::size_t(last - first);
    part.bytes = stream.finish(closesStream);
    return part;
}

// A zlib stream in pieces, so the PNG's chunks can be written from them without a joined copy.
struct ZlibStream {
    std::array<std::uint8_t, 2> header = {0x78, 0x01}; // deflate, 32 KB window, fastest
    std::vector<std::uint8_t> top, bottom;
    std::array<std::uint8_t, 4> trailer{}; // Adler-32 of the filtered rows
};

// The whole zlib stream of the filtered image; nothing when memory runs out. Large images are
// made on two cores (the caller's and a pool worker's) as two halves: the top half's stream ends
// open on a byte boundary, so the bottom half's follows it as one deflate stream, and the
// checksums combine.
std::optional<ZlibStream> compressImage(const QImage& image, bool opaque) {
    const int split = image.height() >= 64 ? image.height() / 2 : 0;
    CompressedPart top, bottom;
    std::atomic<bool> outOfMemory = false;
    Dispatch::concurrentlyFor(split > 0 ? 2 : 1, [&](int part) {
        try {
            if (part == 0 && split > 0) {
                top = compressRows(image, opaque, 0, split, false);
            } else {
                bottom = compressRows(image, opaque, split, image.height(), true);
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true; // must not escape a pool worker
        }
    });
    if (outOfMemory) {
        return std::nullopt;
    }
    const std::uint32_t adler =
        split == 0
            ? bottom.adler
            : std::uint32_t(adler32_combine(top.adler, bottom.adler, z_off_t(bottom.inputSize)));
    ZlibStream result;
    result.trailer = {std::uint8_t(adler >> 24), std::uint8_t(adler >> 16),
                      std::uint8_t(adler >> 8), std::uint8_t(adler)};
    result.top = std::move(top.bytes);
    result.bottom = std::move(bottom.bytes);
    return result;
}

// Whether the image can go out as RGB. Captures are RGB32, opaque by their format; rendered
// pictures are premultiplied and nearly always opaque too, which one read of their alpha on both
// cores tells: about 1.5 ms of one core at 4K, next to 60-100 ms for the encoding. Telling it
// from the conversion pass instead would mean starting a translucent picture over wherever its
// first translucent pixel turns up.
bool isOpaque(const QImage& image) {
    if (image.format() == QImage::Format_RGB32) {
        return true;
    }
    const int split = image.height() >= 64 ? image.height() / 2 : 0;
    std::atomic<bool> opaque = true;
    Dispatch::concurrentlyFor(split > 0 ? 2 : 1, [&](int part) {
        const bool top = part == 0 && split > 0;
        if (!PngRowFilter::isOpaque(image, top ? 0 : split, top ? split : image.height())) {
            opaque = false;
        }
    });
    return opaque;
}

// The zlib stream as IDAT chunks of at most kIdatChunk bytes, straight from its pieces.
void putImageData(QByteArray& out, const ZlibStream& stream) {
    const std::span<const std::uint8_t> pieces[] = {stream.header, stream.top, stream.bottom,
                                                    stream.trailer};
    std::size_t total = 0;
    for (const auto& piece : pieces) {
        total += piece.size();
    }
    std::size_t pieceIndex = 0, offset = 0;
    while (total > 0) {
        const std::size_t chunk = std::min(total, kIdatChunk);
        const qsizetype typeAt = beginChunk(out, "IDAT", chunk);
        for (std::size_t left = chunk; left > 0;) {
            const auto& piece = pieces[pieceIndex];
            const std::size_t take = std::min(left, piece.size() - offset);
            out.append(reinterpret_cast<const char*>(piece.data() + offset), qsizetype(take));
            left -= take;
            offset += take;
            if (offset == piece.size()) {
                ++pieceIndex;
                offset = 0;
            }
        }
        endChunk(out, typeAt);
        total -= chunk;
    }
}

} // namespace

namespace PngEncoder {

std::optional<QByteArray> encode(const QImage& source) {
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) {
        return std::nullopt;
    }
    // Each filtered row (RGBA, the larger kind) must fit in memory and the PNG's 31-bit width and
    // height limits.
    const std::uint64_t rawBytes =
        (std::uint64_t(source.width()) * 4 + 1) * std::uint64_t(source.height());
    if (rawBytes > (std::uint64_t(1) << 32)) {
        return std::nullopt;
    }
    // Rendered captures arrive premultiplied; anything else goes through Qt's straight ARGB, or
    // RGB32 when it has no alpha to keep.
    QImage image = source;
    if (image.format() != QImage::Format_ARGB32_Premultiplied &&
        image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    }
    if (image.isNull()) {
        return std::nullopt;
    }

    const bool opaque = isOpaque(image);
    const std::optional<ZlibStream> zlibStream = compressImage(image, opaque);
    if (!zlibStream) {
        return std::nullopt;
    }
    const std::size_t compressedSize = 2 + zlibStream->top.size() + zlibStream->bottom.size() + 4;

    QByteArray out;
    out.reserve(qsizetype(compressedSize + compressedSize / kIdatChunk * 12 + 64));
    out.append("\x89PNG\r\n\x1a\n", 8);
    std::uint8_t header[13];
    const std::uint32_t w = std::uint32_t(image.width()), h = std::uint32_t(image.height());
    const std::uint8_t dims[8] = {
        std::uint8_t(w >> 24), std::uint8_t(w >> 16), std::uint8_t(w >> 8), std::uint8_t(w),
        std::uint8_t(h >> 24), std::uint8_t(h >> 16), std::uint8_t(h >> 8), std::uint8_t(h)};
    std::memcpy(header, dims, 8);
    header[8] = 8;              // bits per sample
    header[9] = opaque ? 2 : 6; // colour type: RGB or RGBA
    header[10] = 0;             // deflate
    header[11] = 0;             // adaptive filtering
    header[12] = 0;             // no interlace
    putChunk(out, "IHDR", header, sizeof header);
    putImageData(out, *zlibStream);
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
