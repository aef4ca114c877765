// The PNG writer on a 4K desktop picture (gradient or photo wallpaper): the whole encoder on two
// cores, then its stages on one thread each: the opacity check a premultiplied picture needs,
// filtering the rows (RGB, as an opaque picture is written, and RGBA), and deflating the
// filtered RGB rows with our stream next to libdeflate and zlib at their fastest levels. "MB" is
// the compressed size.
#include "SyntheticScreenshot.h"
#include "platform/PngEncoder.h"
#include "platform/png/DeflateStream.h"
#include "platform/png/PngRowFilter.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

const QImage& picture(std::int64_t kind) {
    static const QImage gradient =
        syntheticScreenshot(3840, 2160).convertToFormat(QImage::Format_RGB32);
    static const QImage photo =
        syntheticScreenshot(3840, 2160, Wallpaper::photo).convertToFormat(QImage::Format_RGB32);
    return kind == 0 ? gradient : photo;
}

std::vector<std::uint8_t> filtered(const QImage& image, bool opaque) {
    const std::size_t rowBytes = PngRowFilter::rowBytes(image.width(), opaque);
    std::vector<std::uint8_t> rows(rowBytes * std::size_t(image.height()));
    PngRowFilter filter(image, opaque);
    for (int y = 0; y < image.height(); ++y) {
        filter.filterRow(y, rows.data() + rowBytes * std::size_t(y));
    }
    return rows;
}

const std::vector<std::uint8_t>& filteredPicture(std::int64_t kind) {
    static const std::vector<std::uint8_t> rows[2] = {filtered(picture(0), true),
                                                      filtered(picture(1), true)};
    return rows[kind];
}

void label(benchmark::State& state, std::size_t compressed, const char* detail = "") {
    state.SetLabel(std::string(state.range(0) == 0 ? "gradient" : "photo") + detail);
    state.counters["MB"] = double(compressed) / 1e6;
}

// As a capture arrives (RGB32) and as a rendered picture does (premultiplied, checked for
// opacity first): wall time, and the CPU time of both cores.
void BM_Encode4K(benchmark::State& state) {
    const QImage image =
        state.range(1) == 0
            ? picture(state.range(0))
            : picture(state.range(0)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::size_t size = 0;
    for (auto _ : state) {
        size = std::size_t(PngEncoder::encode(image)->size());
    }
    label(state, size, state.range(1) == 0 ? ", RGB32" : ", premultiplied");
}
BENCHMARK(BM_Encode4K)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_OpaqueCheck4K(benchmark::State& state) {
    const QImage image =
        picture(state.range(0)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PngRowFilter::isOpaque(image, 0, image.height()));
    }
    label(state, 0);
}
BENCHMARK(BM_OpaqueCheck4K)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Filter4K(benchmark::State& state) {
    const QImage& image = picture(state.range(0));
    const bool opaque = state.range(1) == 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filtered(image, opaque).data());
    }
    label(state, 0, opaque ? ", RGB" : ", RGBA");
}
BENCHMARK(BM_Filter4K)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_Deflate4K_Pictavo(benchmark::State& state) {
    const auto& rows = filteredPicture(state.range(0));
    std::size_t size = 0;
    for (auto _ : state) {
        DeflateStream stream;
        stream.write(rows.data(), rows.size());
        size = stream.finish(true).size();
    }
    label(state, size);
}
BENCHMARK(BM_Deflate4K_Pictavo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Deflate4K_Libdeflate1(benchmark::State& state) {
    const auto& rows = filteredPicture(state.range(0));
    std::vector<std::uint8_t> out(rows.size() + rows.size() / 8 + 1024);
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    std::size_t size = 0;
    for (auto _ : state) {
        size = libdeflate_deflate_compress(compressor, rows.data(), rows.size(), out.data(),
                                           out.size());
    }
    libdeflate_free_compressor(compressor);
    label(state, size);
}
BENCHMARK(BM_Deflate4K_Libdeflate1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Deflate4K_Zlib1(benchmark::State& state) {
    const auto& rows = filteredPicture(state.range(0));
    std::vector<std::uint8_t> out(compressBound(uLong(rows.size())));
    std::size_t size = 0;
    for (auto _ : state) {
        uLongf length = uLongf(out.size());
        compress2(out.data(), &length, rows.data(), uLong(rows.size()), 1);
        size = length;
    }
    label(state, size);
}
BENCHMARK(BM_Deflate4K_Zlib1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
