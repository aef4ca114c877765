#include "recording/GifPipeline.h"

#include <algorithm>
#include <cstring>

namespace {

// Past this many bytes of raw frames waiting for the worker, further ones wait compressed
// (a screen compresses some tenfold at the fastest level; a photo less).
constexpr qint64 kRawWaitingBytes = 24 << 20;

// The rectangle in which `frame` differs from `before` (both Format_RGB32, one size); empty when
// they are equal.
QRect changedRect(const QImage& frame, const QImage& before) {
    const int w = frame.width(), h = frame.height();
    const std::size_t rowBytes = std::size_t(w) * 4;
    int top = 0;
    while (top < h &&
           std::memcmp(frame.constScanLine(top), before.constScanLine(top), rowBytes) == 0) {
        ++top;
    }
    if (top == h) {
        return {};
    }
    int bottom = h - 1;
    while (std::memcmp(frame.constScanLine(bottom), before.constScanLine(bottom), rowBytes) == 0) {
        --bottom;
    }
    int left = w, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        int x = 0;
        while (x < left && a[x] == b[x]) {
            ++x;
        }
        left = std::min(left, x);
        int r = w - 1;
        while (r > right && a[r] == b[r]) {
            --r;
        }
        right = std::max(right, r);
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

struct GifPipeline::Patch {
    QRect rect;        // where the frame differs from the one before; empty: it does not
    QImage pixels;     // rect's pixels, or
    QByteArray packed; // rect's pixels compressed
    qint64 bytes = 0;  // counted in waiting_
};

GifPipeline::GifPipeline(QSize size, int delayHundredths)
    : size_(size), writer_(size, delayHundredths),
      worker_(std::make_unique<SerialQueue>("pictavo.gif.encoder")) {}

GifPipeline::~GifPipeline() {
    dropping_ = true;
    worker_.reset(); // the tasks still queued run, find dropping_ set and return at once
}

void GifPipeline::add(const QImage& frame) {
    auto patch = std::make_shared<Patch>();
    patch->rect = last_.isNull() ? QRect(QPoint(0, 0), size_) : changedRect(frame, last_);
    if (!patch->rect.isEmpty()) {
        patch->pixels = frame.copy(patch->rect);
        patch->bytes = patch->pixels.sizeInBytes();
        if (waiting_.load() + patch->bytes > kRawWaitingBytes) {
            patch->packed =
                qCompress(patch->pixels.constBits(), int(patch->pixels.sizeInBytes()), 1);
            patch->pixels = QImage();
            patch->bytes = patch->packed.size();
        }
    }
    last_ = frame;
    ++handed_;
    waiting_ += patch->bytes;
    worker_->async([this, patch] {
        if (!dropping_) {
            encode(*patch);
        }
        waiting_ -= patch->bytes;
    });
}

// Runs on the worker.
void GifPipeline::encode(Patch& patch) {
    if (failed_) {
        return;
    }
    if (current_.isNull()) {
        current_ = QImage(size_, QImage::Format_RGB32);
        if (current_.isNull()) {
            failed_ = true;
            return;
        }
    }
    const QRect& r = patch.rect;
    if (!r.isEmpty()) {
        QImage pixels = patch.pixels;
        if (pixels.isNull()) {
            const QByteArray raw = qUncompress(patch.packed);
            pixels = QImage(r.size(), QImage::Format_RGB32);
            if (pixels.isNull() || raw.size() != pixels.sizeInBytes()) {
                failed_ = true;
                return;
            }
            std::memcpy(pixels.bits(), raw.constData(), std::size_t(raw.size()));
        }
        for (int y = 0; y < r.height(); ++y) {
            std::memcpy(current_.scanLine(r.top() + y) + std::size_t(r.left()) * 4,
                        pixels.constScanLine(y), std::size_t(r.width()) * 4);
        }
    }
    failed_ = !writer_.add(current_);
}

std::optional<QByteArray> GifPipeline::finish() {
    std::optional<QByteArray> bytes;
    worker_->sync([this, &bytes] {
        if (!failed_) {
            bytes = writer_.finish();
        }
        current_ = QImage();
    });
    last_ = QImage();
    return bytes;
}
