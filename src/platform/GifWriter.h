#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <memory>
#include <optional>

// Animated GIF files, built in memory one frame at a time so that the costly part (choosing a
// palette, dithering, compressing) can run while a recording still goes on. Palettes and
// dithering come from libimagequant, the GIF89a stream from giflib.
//
// Every frame after the first encodes only what a viewer showing the earlier frames must change:
// the smallest rectangle around those pixels, the rest of it transparent. Each frame has a
// palette of its own, made for the pixels it changes.
//
// One thread at a time; any thread.
class GifWriter {
public:
    // A GIF89a animation of frames of `size` pixels that loops forever, each frame shown for
    // `delayHundredths` hundredths of a second.
    GifWriter(QSize size, int delayHundredths);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Appends `frame`, which must be `size()` pixels; transparency in it is ignored. False when
    // the frame could not be encoded (no memory); the writer then takes nothing more.
    bool add(const QImage& frame);

    // The whole file, or nothing when a frame failed or none was added. The writer holds nothing
    // afterwards and takes no more frames.
    std::optional<QByteArray> finish();

    QSize size() const { return size_; }
    int frameCount() const { return frames_; }
    // The bytes of the stream so far.
    qsizetype encodedBytes() const;

    // The nearest whole hundredth of `seconds` (the unit of a GIF frame's delay), at least 2:
    // browsers show a frame of 0 or 1 hundredths for a tenth of a second instead.
    static int delayHundredths(double seconds);

private:
    struct Stream;

    QSize size_;
    int delay_;
    int frames_ = 0;
    bool failed_ = false;
    std::unique_ptr<Stream> stream_;
};
