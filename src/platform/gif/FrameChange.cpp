#include "platform/gif/FrameChange.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Tolerances in levels (of 255) of the channel that is furthest off, chosen on the evaluation
// clip of bench/encode-gif: smaller ones cost bytes that do not show, larger ones show.
constexpr int kFlatTolerance = 2;
constexpr int kBusyTolerance = 7;
// A pixel is flat when no neighbour differs from it by more than this.
constexpr int kFlat = 3;
// Frames a pixel rests after a frame could not bring it within its tolerance: a dozen, doubled
// after every further try that fails, up to 192 (16 seconds at 12 frames a second).
constexpr int kRestFrames = 12;
constexpr int kMostDoublings = 4;

inline int distance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

inline const QRgb* line(const QImage& image, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y));
}

// How far the viewer may show pixel (x, y) of `frame` off.
int tolerance(const QImage& frame, int x, int y) {
    const QRgb* row = line(frame, y);
    const QRgb p = row[x];
    int activity = 0;
    if (x > 0) {
        activity = std::max(activity, distance(p, row[x - 1]));
    }
    if (x + 1 < frame.width()) {
        activity = std::max(activity, distance(p, row[x + 1]));
    }
    if (y > 0) {
        activity = std::max(activity, distance(p, line(frame, y - 1)[x]));
    }
    if (y + 1 < frame.height()) {
        activity = std::max(activity, distance(p, line(frame, y + 1)[x]));
    }
    return activity <= kFlat ? kFlatTolerance : kBusyTolerance;
}

} // namespace

FrameChanges::FrameChanges(QSize size)
    : size_(size), resting_(std::size_t(size.width()) * std::size_t(size.height()), 0),
      tries_(resting_.size(), 0) {}

FrameChange FrameChanges::next(const QImage& frame, const QImage& shown) {
    const int w = size_.width(), h = size_.height();
    FrameChange change;
    if (previous_.isNull()) {
        previous_ = frame;
        change.rect = QRect(QPoint(0, 0), size_);
        change.send.assign(std::size_t(w) * std::size_t(h), 1);
        change.sendCount = w * h;
        return change;
    }
    std::vector<std::uint8_t> send(std::size_t(w) * std::size_t(h), 0);
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const QRgb* now = line(frame, y);
        const QRgb* before = line(previous_, y);
        const QRgb* seen = line(shown, y);
        const std::size_t offset = std::size_t(y) * std::size_t(w);
        std::uint8_t* resting = resting_.data() + offset;
        std::uint8_t* tries = tries_.data() + offset;
        std::uint8_t* row = send.data() + offset;
        // A pixel shown exactly needs nothing, and its rest does not matter until it changes.
        if (std::memcmp(now, seen, std::size_t(w) * sizeof(QRgb)) == 0) {
            continue;
        }
        bool any = false;
        for (int x = 0; x < w; ++x) {
            if (now[x] == seen[x]) {
                continue;
            }
            if (now[x] != before[x]) {
                resting[x] = 0;
                tries[x] = 0;
            } else if (resting[x] > 0) {
                --resting[x];
                continue;
            }
            const int off = distance(now[x], seen[x]);
            if (off <= kFlatTolerance || off <= tolerance(frame, x, y)) {
                continue;
            }
            row[x] = 1;
            left = std::min(left, x);
            right = std::max(right, x);
            any = true;
        }
        if (any) {
            top = std::min(top, y);
            bottom = y;
        }
    }
    previous_ = frame;
    if (right < 0) {
        return change;
    }
    change.rect = QRect(QPoint(left, top), QPoint(right, bottom));
    const int rw = change.rect.width();
    change.send.resize(std::size_t(rw) * std::size_t(change.rect.height()));
    for (int y = 0; y < change.rect.height(); ++y) {
        const std::uint8_t* from = send.data() + std::size_t(y + top) * std::size_t(w) + left;
        std::uint8_t* to = change.send.data() + std::size_t(y) * std::size_t(rw);
        for (int x = 0; x < rw; ++x) {
            to[x] = from[x];
            change.sendCount += from[x];
        }
    }
    return change;
}

void FrameChanges::drawn(const FrameChange& change, const QImage& frame, const QImage& shown) {
    const QRect& r = change.rect;
    for (int y = 0; y < r.height(); ++y) {
        const QRgb* now = line(frame, r.top() + y);
        const QRgb* seen = line(shown, r.top() + y);
        const std::uint8_t* sent = change.send.data() + std::size_t(y) * std::size_t(r.width());
        const std::size_t offset = std::size_t(r.top() + y) * std::size_t(size_.width());
        std::uint8_t* resting = resting_.data() + offset;
        std::uint8_t* tries = tries_.data() + offset;
        for (int x = r.left(); x <= r.right(); ++x) {
            if (sent[x - r.left()] == 0) {
                continue;
            }
            const int off = distance(now[x], seen[x]);
            if (off > kFlatTolerance && off > tolerance(frame, x, y + r.top())) {
                resting[x] = std::uint8_t(kRestFrames << tries[x]);
                tries[x] = std::uint8_t(std::min(tries[x] + 1, kMostDoublings));
            }
        }
    }
}
