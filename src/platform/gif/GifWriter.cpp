// The stream is giflib's, written into memory; each frame is a graphic control extension (delay,
// "leave in place", the transparent index) and an image with a local colour table, placed at its
// rectangle of change.
#include "platform/GifWriter.h"

#include "platform/gif/FrameChange.h"
#include "platform/gif/FramePalette.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gif_lib.h>

// Owns the giflib handle and the bytes it produces: EGifOpen is given this object as UserData, and
// write, giflib's output callback, appends each block to bytes. shown and changes stay empty until
// the first add.
struct GifWriter::Stream {
    GifFileType* gif = nullptr;
    QByteArray bytes;
    QImage shown; // what a viewer shows after the frames so far
    std::unique_ptr<FrameChanges> changes;

    // Closes the stream only when finish has not already taken the handle; finish nulls gif first,
    // so the file is never closed twice.
    ~Stream() {
        if (gif != nullptr) {
            EGifCloseFile(gif, nullptr);
        }
    }

    // Returning the full length tells giflib that every byte was written.
    static int write(GifFileType* gif, const GifByteType* data, int length) {
        auto* self = static_cast<Stream*>(gif->UserData);
        self->bytes.append(reinterpret_cast<const char*>(data), length);
        return length;
    }
};

namespace {

bool putLoopForever(GifFileType* gif) {
    // The NETSCAPE2.0 application extension: sub-block 1 is the repeat count, 0 meaning forever.
    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                              'P', 'E', '2', '.', '0'};
    // Sub-block id 1, then the repeat count as two little-endian bytes, both zero.
    static const GifByteType repeat[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof application, application) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof repeat, repeat) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

// Writes one frame: the control extension, an image descriptor at rect with a local colour table,
// then rect.height() rows of indices. The caller must supply rect.width() * rect.height() indices
// and at most 256 palette entries.
bool putFrame(GifFileType* gif, const QRect& rect, const IndexedFrame& frame, int delay) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT; // later frames draw over this one
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor =
        frame.transparentIndex >= 0 ? frame.transparentIndex : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK) {
        return false;
    }
    // A colour table has a power of two entries, at least 2; the entries past the palette are
    // never used.
    int tableSize = 2;
    // The table is the smallest power of two that holds the palette: 5 entries give 8, 1 entry
    // gives 2, and 256 stays 256.
    while (tableSize < int(frame.palette.size())) {
        tableSize *= 2;
    }
    // Zero-filled, so the entries past the palette are black.
    GifColorType colours[256] = {};
    for (std::size_t i = 0; i < frame.palette.size(); ++i) {
        colours[i] = {GifByteType(qRed(frame.palette[i])), GifByteType(qGreen(frame.palette[i])),
                      GifByteType(qBlue(frame.palette[i]))};
    }
    ColorMapObject* table = GifMakeMapObject(tableSize, colours);
    if (table == nullptr) {
        return false;
    }
    const bool described = EGifPutImageDesc(gif, rect.x(), rect.y(), rect.width(), rect.height(),
                                            false, table) == GIF_OK;
    // The map is freed whether or not the descriptor was written, before the result is checked.
    GifFreeMapObject(table);
    if (!described) {
        return false;
    }
    for (int y = 0; y < rect.height(); ++y) {
        // Row y starts y * rect.width() entries into indices; EGifPutLine takes a non-const
        // pointer, hence the cast.
        auto* row = const_cast<GifPixelType*>(frame.indices.data() +
                                              std::size_t(y) * std::size_t(rect.width()));
        if (EGifPutLine(gif, row, rect.width()) != GIF_OK) {
            return false;
        }
    }
    return true;
}

// What the viewer shows once `frame` is drawn at `rect`.
void drawOnto(QImage& shown, const QRect& rect, const IndexedFrame& frame) {
    // Pixels at the transparent index leave shown as it was; every other pixel is set to its
    // palette colour with alpha forced to 0xff.
    for (int y = 0; y < rect.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shown.scanLine(rect.top() + y)) + rect.left();
        const std::uint8_t* indices = frame.indices.data() + std::size_t(y) * rect.width();
        for (int x = 0; x < rect.width(); ++x) {
            if (int(indices[x]) != frame.transparentIndex) {
                line[x] = 0xff000000u | frame.palette[indices[x]];
            }
        }
    }
}

// A frame that changes nothing: one transparent pixel, so that the frame still takes its time.
IndexedFrame nothingChanges() {
    IndexedFrame frame;
    // Two entries, because a colour table is never smaller than 2.
    frame.palette = {qRgb(0, 0, 0), qRgb(0, 0, 0)};
    frame.transparentIndex = 0;
    frame.indices = {0};
    return frame;
}

} // namespace

// Converts seconds to hundredths with rounding, never below 2: for example 0.1 s gives 10, and
// 0.004 s rounds to 0 and becomes 2.
int GifWriter::delayHundredths(double seconds) {
    return std::max(2, int(std::lround(seconds * 100)));
}

GifWriter::GifWriter(QSize size, int delayHundredths)
    : size_(size), delay_(delayHundredths), stream_(std::make_unique<Stream>()) {
    int error = 0;
    stream_->gif = EGifOpen(stream_.get(), &Stream::write, &error);
    // GIF stores width and height in 16 bits, so larger or empty sizes mark the writer as failed
    // from the start.
    if (stream_->gif == nullptr || size.isEmpty() || size.width() > 65535 ||
        size.height() > 65535) {
        failed_ = true;
        return;
    }
    // true selects GIF89, which the graphic control and application extensions need.
    EGifSetGifVersion(stream_->gif, true);
    // No global colour table: every frame brings its own.
    failed_ =
        EGifPutScreenDesc(stream_->gif, size.width(), size.height(), 8, 0, nullptr) != GIF_OK ||
        !putLoopForever(stream_->gif);
}

GifWriter::~GifWriter() = default;

// After finish has moved the stream out, this reports 0.
qsizetype GifWriter::encodedBytes() const {
    return stream_ ? stream_->bytes.size() : 0;
}

bool GifWriter::add(const QImage& frame) {
    // Failure is sticky: once failed_ is set, every later add and finish fails, and a frame of the
    // wrong size fails the whole writer.
    if (failed_ || !stream_ || frame.size() != size_) {
        failed_ = true;
        return false;
    }
    QImage pixels = frame.format() == QImage::Format_RGB32
                        ? frame
                        : frame.convertToFormat(QImage::Format_RGB32);
    Stream& s = *stream_;
    // The first frame allocates shown and the change tracker; indexFrame then gets a null image,
    // so no pixel is treated as already shown.
    if (frames_ == 0) {
        s.shown = QImage(size_, QImage::Format_RGB32);
        s.changes = std::make_unique<FrameChanges>(size_);
        if (s.shown.isNull()) {
            failed_ = true;
            return false;
        }
    }
    const FrameChange change = s.changes->next(pixels, s.shown);
    std::optional<IndexedFrame> indexed;
    QRect rect = change.rect;
    // Nothing changed: a 1×1 fully transparent frame at the origin keeps this frame's delay in the
    // animation.
    if (rect.isEmpty()) {
        indexed = nothingChanges();
        rect = QRect(0, 0, 1, 1);
    } else {
        indexed = indexFrame(pixels, frames_ == 0 ? QImage() : s.shown, change);
    }
    if (!indexed || !putFrame(s.gif, rect, *indexed, delay_)) {
        failed_ = true;
        return false;
    }
    // shown must match what a viewer draws before the tracker learns of it, so drawOnto runs
    // before drawn.
    drawOnto(s.shown, rect, *indexed);
    // The 1×1 placeholder changed nothing, so the tracker is told only about real changes.
    if (!change.rect.isEmpty()) {
        s.changes->drawn(change, pixels, s.shown);
    }
    ++frames_;
    return true;
}

std::optional<QByteArray> GifWriter::finish() {
    // Moving the stream out makes finish single-use; any later add or finish fails because stream_
    // is null.
    std::unique_ptr<Stream> s = std::move(stream_);
    if (!s || failed_ || frames_ == 0) {
        return std::nullopt;
    }
    // Taking the handle keeps Stream's destructor from closing it a second time.
    GifFileType* gif = std::exchange(s->gif, nullptr);
    if (EGifCloseFile(gif, nullptr) != GIF_OK) {
        return std::nullopt;
    }
    return std::move(s->bytes);
}
