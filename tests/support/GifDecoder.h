/*
 * Reads a GIF byte stream into an Animation in one pass. decode walks the blocks in file order
 * with a detail::Reader cursor: extension blocks fill a pending Frame, and each image descriptor
 * completes it. Image data goes through detail::decompress into palette indices, which are painted
 * onto a running canvas that starts black. The canvas is copied into the frame, then disposed as
 * the frame asked before the next one is drawn. Any problem stops decoding, leaving a message in
 * error and the frames read so far.
 */
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

// A small GIF decoder of the tests' own, written from the GIF89a format alone, so that what
// Pictavo writes is checked by something other than the library that wrote it. It keeps what
// the tests look at: the version, the loop count, every frame's rectangle, delay, transparent
// index and disposal, and the picture a viewer shows after each frame.
namespace GifDecoder {

// One image descriptor with the graphic control extension before it; the fields keep these
// defaults when no such extension came first.
struct Frame {
    QRect rect;
    int delayHundredths = 0;
    int transparentIndex = -1;
    // decode acts on 2 (clear the rectangle to black) and 3 (restore the canvas from before this
    // frame); other values leave the canvas as drawn.
    int disposal = 0;
    // Entries in the table the indices were looked up in: the local one if present, else the
    // global one.
    int paletteSize = 0;
    QImage shown; // Format_RGB32, the whole screen after this frame
};

struct Animation {
    QString error; // empty when the file was read to its trailer
    QByteArray version;
    QSize screen;
    int loopCount = -1; // -1: no looping extension
    std::vector<Frame> frames;
};

namespace detail {

// Cursor with a sticky failure flag, so a caller can read a whole structure and check once. It
// keeps a reference, so the array must outlive it.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
    bool has(int n) const { return at_ + n <= bytes_.size(); }
    // Past the end it returns 0 and marks failure instead of stopping, so every later read also
    // gives 0.
    int byte() { return has(1) ? std::uint8_t(bytes_[at_++]) : (failed_ = true, 0); }
    // Little-endian: bytes 0x34 0x12 give 0x1234. low is read into its own variable first because
    // the two operands of | may be evaluated in either order.
    int word() {
        const int low = byte();
        return low | (byte() << 8);
    }
    // On a short read nothing is consumed and an empty array comes back.
    QByteArray take(int n) {
        if (!has(n)) {
            failed_ = true;
            return {};
        }
        const QByteArray part = bytes_.mid(at_, n);
        at_ += n;
        return part;
    }
    // The data sub-blocks up to and including the empty one.
    QByteArray blocks() {
        QByteArray data;
        // A size byte of 0 ends the chain, and so does a truncated file, since byte() then returns
        // 0.
        for (int size; (size = byte()) > 0 && !failed_;) {
            data += take(size);
        }
        return data;
    }
    bool failed() const { return failed_; }

private:
    const QByteArray& bytes_;
    int at_ = 0;
    bool failed_ = false;
};

// Reads a table only when bit 0x80 is set. The low three bits n give 2^(n+1) entries of three
// bytes, so 7 means 256.
inline std::vector<QRgb> colourTable(Reader& in, int flags) {
    std::vector<QRgb> table;
    if (flags & 0x80) {
        const int count = 1 << ((flags & 7) + 1);
        for (int i = 0; i < count; ++i) {
            const int r = in.byte();
            const int g = in.byte();
            const int b = in.byte();
            table.push_back(qRgb(r, g, b));
        }
    }
    return table;
}

// LZW with variable code width, as GIF uses it; false on a malformed stream.
inline bool decompress(int minimumCodeSize, const QByteArray& data, int expected,
                       std::vector<std::uint8_t>& out) {
    // Outside 2 to 8, the clear code and the codes after it would not fit the 12-bit table.
    if (minimumCodeSize < 2 || minimumCodeSize > 8) {
        return false;
    }
    // With a minimum size of 8, clear is 256, end is 257, and the first new entry is 258.
    const int clear = 1 << minimumCodeSize, end = clear + 1;
    // Each dictionary entry is its prefix entry plus one suffix byte. first holds its leading byte
    // and length its string length, so output can write back to front without reversing.
    std::vector<int> prefix(4096, -1), length(4096, 0);
    std::vector<std::uint8_t> suffix(4096, 0), first(4096, 0);
    for (int c = 0; c < clear; ++c) {
        suffix[c] = first[c] = std::uint8_t(c);
        length[c] = 1;
    }
    // previous of -1 marks the first code after a clear, which adds no entry.
    int codeSize = minimumCodeSize + 1, next = end + 1, previous = -1;
    long long bit = 0;
    const long long bits = 8LL * data.size();
    const auto output = [&](int code) {
        const std::size_t start = out.size();
        out.resize(start + std::size_t(length[code]));
        for (int c = code, i = length[code] - 1; c >= 0; c = prefix[c], --i) {
            out[start + std::size_t(i)] = suffix[c];
        }
    };
    while (bit + codeSize <= bits) {
        int code = 0;
        for (int i = 0; i < codeSize; ++i, ++bit) {
            // Codes are packed least significant bit first: stream bit n is bit n%8 of byte n/8.
            code |= ((std::uint8_t(data[int(bit / 8)]) >> (bit % 8)) & 1) << i;
        }
        if (code == clear) {
            codeSize = minimumCodeSize + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        if (code == end) {
            // The end code counts as success only when exactly width times height indices came
            // out.
            return int(out.size()) == expected;
        }
        // The first code after a clear must be a literal, since no entry exists yet to refer to.
        if (previous < 0) {
            if (code >= clear) {
                return false;
            }
            output(code);
            previous = code;
            continue;
        }
        // A code may name an existing entry or the one being made now. Once the table is full at
        // 4096, nothing is added, so code next is invalid.
        if (code > next || (code == next && next >= 4096)) {
            return false;
        }
        if (next < 4096) {
            prefix[next] = previous;
            // For a known code, the new entry is previous plus that code's first byte. For code ==
            // next, the entry is still being defined, so its first byte is first[previous].
            suffix[next] = code < next ? first[code] : first[previous];
            first[next] = first[previous];
            length[next] = length[previous] + 1;
            ++next;
        }
        output(code);
        // With a minimum size of 2, codes are 3 bits until entry 8 is due, then 4 bits; the width
        // stops at 12.
        if (next == (1 << codeSize) && codeSize < 12) {
            ++codeSize;
        }
        previous = code;
    }
    return false; // no end code
}

} // namespace detail

inline Animation decode(const QByteArray& bytes) {
    Animation gif;
    detail::Reader in(bytes);
    const QByteArray signature = in.take(6);
    // Only the first three bytes are checked; the version is kept for the test to judge.
    if (!signature.startsWith("GIF")) {
        gif.error = "no GIF signature";
        return gif;
    }
    gif.version = signature.mid(3);
    const int screenWidth = in.word();
    gif.screen = QSize(screenWidth, in.word());
    const int flags = in.byte();
    in.byte(); // background colour index
    in.byte(); // aspect ratio
    const std::vector<QRgb> global = detail::colourTable(in, flags);
    QImage canvas(gif.screen, QImage::Format_RGB32);
    // The canvas starts black, the same colour that disposal 2 clears to.
    canvas.fill(Qt::black);
    Frame pending;
    for (;;) {
        if (in.failed()) {
            gif.error = "the file ends early";
            return gif;
        }
        // 0x3b is the trailer, 0x21 an extension and 0x2c an image descriptor; anything else stops
        // decoding.
        const int introducer = in.byte();
        if (introducer == 0x3b) {
            return gif;
        }
        if (introducer == 0x21) {
            const int label = in.byte();
            const QByteArray data = in.blocks();
            // Graphic control: a packed byte, the delay as a little-endian word, then the
            // transparent index, which is used only when bit 0 is set.
            if (label == 0xf9 && data.size() >= 4) {
                pending.disposal = (std::uint8_t(data[0]) >> 2) & 7;
                pending.transparentIndex = (data[0] & 1) ? std::uint8_t(data[3]) : -1;
                pending.delayHundredths = std::uint8_t(data[1]) | (std::uint8_t(data[2]) << 8);
            } else if (label == 0xff && data.startsWith("NETSCAPE2.0") && data.size() >= 14) {
                gif.loopCount = std::uint8_t(data[12]) | (std::uint8_t(data[13]) << 8);
            }
            // Other extensions are skipped whole, since blocks() has already consumed their
            // sub-blocks.
            continue;
        }
        if (introducer != 0x2c) {
            gif.error = QString("unknown block 0x%1").arg(introducer, 0, 16);
            return gif;
        }
        const int x = in.word();
        const int y = in.word();
        const int w = in.word();
        const int h = in.word();
        const int imageFlags = in.byte();
        // Interlaced rows would need reordering, which is not done here, so they are reported
        // instead.
        if (imageFlags & 0x40) {
            gif.error = "interlaced image";
            return gif;
        }
        const std::vector<QRgb> local = detail::colourTable(in, imageFlags);
        // A local table replaces the global one for this frame only.
        const std::vector<QRgb>& table = local.empty() ? global : local;
        const int minimumCodeSize = in.byte();
        const QByteArray data = in.blocks();
        std::vector<std::uint8_t> indices;
        if (!detail::decompress(minimumCodeSize, data, w * h, indices)) {
            gif.error = QString("frame %1: bad image data").arg(gif.frames.size());
            return gif;
        }
        pending.rect = QRect(x, y, w, h);
        pending.paletteSize = int(table.size());
        // This must hold before painting, because the loop below writes straight into scan lines.
        if (!QRect(QPoint(0, 0), gif.screen).contains(pending.rect)) {
            gif.error = QString("frame %1 lies outside the screen").arg(gif.frames.size());
            return gif;
        }
        // Kept for disposal 3. QImage shares its data until canvas is written, so the copy is made
        // only then.
        const QImage before = canvas;
        for (int row = 0; row < h; ++row) {
            auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(y + row)) + x;
            for (int column = 0; column < w; ++column) {
                const int index = indices[std::size_t(row) * std::size_t(w) + column];
                // A transparent pixel keeps what earlier frames painted. This test comes before
                // the bound check, so a transparent index past the table is no error.
                if (index == pending.transparentIndex) {
                    continue;
                }
                if (index >= int(table.size())) {
                    gif.error =
                        QString("frame %1: index past its colour table").arg(gif.frames.size());
                    return gif;
                }
                line[column] = table[index];
            }
        }
        // Taken after painting and before disposal, which is what a viewer shows during this
        // frame's delay.
        pending.shown = canvas.copy();
        gif.frames.push_back(pending);
        // Disposal changes only the canvas the next frame draws on.
        if (pending.disposal == 2) {
            for (int row = 0; row < h; ++row) {
                auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(y + row)) + x;
                std::fill(line, line + w, qRgb(0, 0, 0));
            }
        } else if (pending.disposal == 3) {
            canvas = before;
        }
        // Graphic control settings apply to one image only, so the next frame starts from the
        // defaults.
        pending = Frame();
    }
}

} // namespace GifDecoder
