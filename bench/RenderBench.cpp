// Rendering and encoding a 4K capture: pixellation, the full render with many marks, and PNG
// encoding next to Qt's own encoder.
#include "SyntheticScreenshot.h"
#include "app/RenderSelfTest.h"
#include "editor/CanvasDocument.h"
#include "platform/PngEncoder.h"

#include <QBuffer>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

// Builds the marks for the render benchmark: the sample annotations plus 50 generated ones cycling
// through ten tools. Positions come from fixed multiples taken modulo the 4K area, so every run
// draws the same scene; e.g. i = 7 starts at (200 + 4291 % 3400, 150 + 2653 % 1850) = (1091, 953).
AnnotationList mixedMarks() {
    AnnotationList marks = RenderSelfTest::sampleAnnotations();
    const Tool tools[] = {Tool::arrow, Tool::rectangle,   Tool::ellipse, Tool::line,
                          Tool::pen,   Tool::highlighter, Tool::text,    Tool::blur,
                          Tool::step,  Tool::check};
    for (int i = 0; i < 50; ++i) {
        const Tool tool = tools[i % 10];
        auto a =
            std::make_shared<Annotation>(tool, QColor::fromHsv(i * 37 % 360, 200, 230), 4 + i % 8);
        const QPointF at(200 + (i * 613) % 3400, 150 + (i * 379) % 1850);
        a->start = at;
        // The size grows with i and wraps, because the multiplication binds before the modulo;
        // e.g. i = 50 gives (120 + 50, 80 + 150).
        a->end = at + QPointF(120 + i * 7 % 300, 80 + i * 11 % 200);
        if (tool == Tool::pen || tool == Tool::highlighter) {
            // Pen and highlighter strokes get 60 points on a sine wave 6 px apart, so the freehand
            // path code has a long polyline to draw.
            for (int k = 0; k < 60; ++k) {
                a->points.push_back(at + QPointF(k * 6, 40 * std::sin(k / 5.0)));
            }
        }
        a->text = QStringLiteral("Note %1").arg(i);
        a->stepNumber = i;
        marks.push_back(a);
    }
    return marks;
}

void BM_MakeBlurred4K(benchmark::State& state) {
    const QImage& image = screenshot4k();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CanvasDocument::makeBlurred(image));
    }
}
BENCHMARK(BM_MakeBlurred4K)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_RenderRep4K_59Marks(benchmark::State& state) {
    CanvasDocument document(screenshot4k());
    document.annotations = mixedMarks();
    document.blurredImage(); // made once per edited image, not per render
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.renderRep());
    }
}
BENCHMARK(BM_RenderRep4K_59Marks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

const QImage& rendered4k() {
    // Renders the marked capture once, on first use, so both PNG benchmarks encode the same pixels
    // and the render cost stays out of their timings.
    static const QImage image = [] {
        CanvasDocument document(screenshot4k());
        document.annotations = mixedMarks();
        return *document.renderRep();
    }();
    return image;
}

void BM_Png4K_QtDefault(benchmark::State& state) {
    // The ARGB32 copy for Qt's encoder is made outside the loop, so the conversion is not timed.
    const QImage argb = rendered4k().convertToFormat(QImage::Format_ARGB32);
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        argb.save(&buffer, "PNG");
        bytes = out.size();
    }
    // The MB counter is the size from the last iteration, so the encoders can be compared on
    // output size as well as time.
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_Png4K_QtDefault)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_Png4K_Pictavo(benchmark::State& state) {
    const QImage& image = rendered4k();
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = PngEncoder::encode(image)->size();
    }
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_Png4K_Pictavo)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
