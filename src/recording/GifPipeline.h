#pragma once

#include "platform/Dispatch.h"
#include "platform/GifWriter.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <atomic>
#include <memory>
#include <optional>

// A GIF recording's frames, encoded while the recording goes on, so that stopping it only waits
// for the last few frames. Each frame handed over travels as the rectangle in which it differs
// from the frame before (a still screen costs next to nothing) to an encoding worker of its own,
// which keeps the picture whole and feeds it to the GIF writer: the recording is held as the
// finished GIF frames plus a few pictures. Frames waiting for the worker are compressed once
// 24 MB of them wait.
class GifPipeline {
public:
    // Frames of `size` (the first frame's; later ones must have it too), each shown
    // `delayHundredths`.
    GifPipeline(QSize size, int delayHundredths);
    // Drops what is still waiting without encoding it.
    ~GifPipeline();
    GifPipeline(const GifPipeline&) = delete;
    GifPipeline& operator=(const GifPipeline&) = delete;

    // Hands over the next frame (Format_RGB32, size()) and returns at once. One thread at a time.
    void add(const QImage& frame);

    // Waits until every frame handed over is encoded, then the file's bytes; nothing when a frame
    // could not be encoded. Once, from the thread that adds, after the last add().
    std::optional<QByteArray> finish();

    QSize size() const { return size_; }
    int frameCount() const { return handed_; }

private:
    struct Patch;
    void encode(Patch& patch); // on the worker

    QSize size_;
    int handed_ = 0;
    QImage last_; // the last frame handed over, on the adding thread
    std::atomic<qint64> waiting_{0};
    std::atomic<bool> dropping_{false};
    // The worker's own.
    QImage current_;
    GifWriter writer_;
    bool failed_ = false;
    // Last, so that it goes first: its thread must end before what it works on.
    std::unique_ptr<SerialQueue> worker_;
};
