#include "platform/gif/FramePalette.h"

#include <libimagequant.h>
#include <limits>
#include <memory>
#include <omp.h>

namespace {

// Chosen on the evaluation clip of bench/encode-gif. Speed 5 of libimagequant's 1 (best) to 10
// is the fastest that, on one thread, still keeps dithering off edges such as text (its dither
// map); 8 and above also drop a bit of every colour, which shows. Half-strength dithering smooths
// photos and gradients without the noise of full Floyd-Steinberg, which also costs bytes.
constexpr int kSpeed = 5;
constexpr float kDitherLevel = 0.5f;
// A sent pixel whose colour on screen is at most this much (squared RGB distance) worse than the
// palette's becomes transparent after all: a run of transparent pixels costs far fewer bytes.
constexpr int kKeepBias = 30;

struct AttrFree {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct ImageFree {
    void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct ResultFree {
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

int squaredDistance(QRgb a, QRgb b) {
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

int nearestOpaque(const std::vector<QRgb>& palette, int transparent, QRgb colour) {
    int best = 0, bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < int(palette.size()); ++i) {
        const int d = squaredDistance(palette[i], colour);
        if (i != transparent && d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace

std::optional<IndexedFrame> indexFrame(const QImage& frame, const QImage& shown,
                                       const FrameChange& change) {
    const QRect& r = change.rect;
    const int w = r.width(), h = r.height();
    const std::size_t count = std::size_t(w) * std::size_t(h);
    const bool keepsSome = change.sendCount < int(count);

    std::vector<liq_color> rgba(count);
    for (int y = 0; y < h; ++y) {
        const auto* line =
            reinterpret_cast<const QRgb*>(frame.constScanLine(r.top() + y)) + r.left();
        const std::uint8_t* send = change.send.data() + std::size_t(y) * std::size_t(w);
        liq_color* out = rgba.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            out[x] = send[x] ? liq_color{std::uint8_t(qRed(line[x])), std::uint8_t(qGreen(line[x])),
                                         std::uint8_t(qBlue(line[x])), 255}
                             : liq_color{0, 0, 0, 0};
        }
    }

    // libimagequant parallelises with OpenMP, whose threads spin while they wait for each other:
    // on two cores shared with the capture that cost more than it saved (one thread took half the
    // CPU time and kept up better). The setting is this thread's own.
    omp_set_num_threads(1);
    std::unique_ptr<liq_attr, AttrFree> attr(liq_attr_create());
    if (!attr || liq_set_speed(attr.get(), kSpeed) != LIQ_OK) {
        return std::nullopt;
    }
    std::unique_ptr<liq_image, ImageFree> image(
        liq_image_create_rgba(attr.get(), rgba.data(), w, h, 0));
    if (!image) {
        return std::nullopt;
    }
    if (keepsSome && liq_image_add_fixed_color(image.get(), liq_color{0, 0, 0, 0}) != LIQ_OK) {
        return std::nullopt;
    }
    liq_result* quantised = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &quantised) != LIQ_OK) {
        return std::nullopt;
    }
    std::unique_ptr<liq_result, ResultFree> result(quantised);
    liq_set_dithering_level(result.get(), kDitherLevel);

    IndexedFrame indexed;
    indexed.indices.resize(count);
    if (liq_write_remapped_image(result.get(), image.get(), indexed.indices.data(), count) !=
        LIQ_OK) {
        return std::nullopt;
    }
    const liq_palette* palette = liq_get_palette(result.get());
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color& c = palette->entries[i];
        indexed.palette.push_back(qRgb(c.r, c.g, c.b));
        if (keepsSome && c.a == 0 && indexed.transparentIndex < 0) {
            indexed.transparentIndex = int(i);
        }
    }
    if (keepsSome && indexed.transparentIndex < 0) {
        return std::nullopt; // the fixed colour is always kept; this would be a library fault
    }
    const bool mayKeep = !shown.isNull();
    if (mayKeep && indexed.transparentIndex < 0 && indexed.palette.size() < 256) {
        indexed.transparentIndex = int(indexed.palette.size());
        indexed.palette.push_back(qRgb(0, 0, 0));
    }
    // Kept pixels are transparent and sent pixels are not, whatever the dithering chose, unless
    // the viewer already shows them about as well as the palette can.
    for (int y = 0; y < h; ++y) {
        const QRgb* seen =
            mayKeep ? reinterpret_cast<const QRgb*>(shown.constScanLine(r.top() + y)) + r.left()
                    : nullptr;
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            std::uint8_t& index = indexed.indices[i];
            if (change.send[i] == 0) {
                index = std::uint8_t(indexed.transparentIndex);
                continue;
            }
            const QRgb wanted = qRgb(rgba[i].r, rgba[i].g, rgba[i].b);
            if (int(index) == indexed.transparentIndex) {
                index =
                    std::uint8_t(nearestOpaque(indexed.palette, indexed.transparentIndex, wanted));
            }
            if (seen != nullptr && indexed.transparentIndex >= 0 &&
                squaredDistance(seen[x], wanted) <=
                    squaredDistance(indexed.palette[index], wanted) + kKeepBias) {
                index = std::uint8_t(indexed.transparentIndex);
            }
        }
    }
    return indexed;
}
