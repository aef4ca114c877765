#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

// The pixels of one new frame that a viewer must be sent, and the rectangle around them.
struct FrameChange {
    QRect rect;                     // empty when nothing is sent
    std::vector<std::uint8_t> send; // rect.width() × rect.height(), row by row: 1 = send it
    int sendCount = 0;
};

// Decides, frame after frame, which pixels to send, by comparing each frame with what the
// viewer shows (the earlier frames as they were encoded, palette errors included).
//
// A pixel is sent when the viewer shows it further off than a tolerance: small where the picture
// is flat (an error there shows as a band or a stain), larger where it is busy (text edges,
// photos), where a small error cannot be seen. So moving things are sent, and what an earlier,
// crowded palette drew badly is drawn again once the screen is still. A pixel that a frame could
// not bring within its tolerance (its palette had no closer colour) rests a dozen frames before it
// is tried again, twice as long after every further miss, unless it changes: a still screen soon
// costs no work at all.
class FrameChanges {
public:
    // Every frame: Format_RGB32, `size` pixels.
    explicit FrameChanges(QSize size);

    // The first frame sends everything.
    FrameChange next(const QImage& frame, const QImage& shown);

    // After `change` was drawn: `shown` is what the viewer shows now.
    void drawn(const FrameChange& change, const QImage& frame, const QImage& shown);

private:
    QSize size_;
    QImage previous_;
    std::vector<std::uint8_t> tolerance_; // of each pixel of the last frame passed to next()
    std::vector<std::uint8_t> resting_;   // frames a pixel still rests before the next try
    std::vector<std::uint8_t> tries_;     // tries that failed since the pixel last changed
};
