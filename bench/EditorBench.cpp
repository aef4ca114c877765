// The editor on a 4K capture: repainting the canvas, hit testing under the pointer, and opening
// an editor window until it is on screen.
#include "SyntheticScreenshot.h"
#include "editor/AnnotationCanvasView.h"
#include "editor/EditorWindowController.h"

#include <QApplication>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

AnnotationRef mark(Tool tool, int i) {
    auto a = std::make_shared<Annotation>(tool, QColor::fromHsv(i * 37 % 360, 200, 230), 3 + i % 8);
    const QPointF at(100 + (i * 613) % 3500, 100 + (i * 379) % 1900);
    a->start = at;
    a->end = at + QPointF(60 + i * 7 % 300, 40 + i * 11 % 200);
    if (tool == Tool::pen || tool == Tool::highlighter) {
        for (int k = 0; k < 40; ++k) {
            a->points.push_back(at + QPointF(k * 6, 30 * std::sin(k / 5.0)));
        }
    }
    a->text = QStringLiteral("Note %1").arg(i);
    a->stepNumber = i;
    return a;
}

// 200 marks of every kind, every tenth a blur.
void addMarks(AnnotationCanvasView& canvas, int count) {
    const Tool kinds[] = {Tool::arrow,       Tool::rectangle, Tool::ellipse, Tool::line, Tool::pen,
                          Tool::highlighter, Tool::text,      Tool::step,    Tool::check};
    for (int i = 0; i < count; ++i) {
        canvas.annotations().push_back(mark(i % 10 == 9 ? Tool::blur : kinds[i % 9], i));
    }
}

void BM_CanvasRepaint4K_200Marks(benchmark::State& state) {
    AnnotationCanvasView canvas(screenshot4k());
    canvas.resize(1300, 800);
    addMarks(canvas, 200);
    QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&target); // the first paint makes the view-sized copies
    for (auto _ : state) {
        canvas.render(&target);
    }
}
BENCHMARK(BM_CanvasRepaint4K_200Marks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The repaint right after the marks changed (an undo, a commit, a move step): everything is
// drawn again.
void BM_CanvasRepaintAfterEdit4K_200Marks(benchmark::State& state) {
    AnnotationCanvasView canvas(screenshot4k());
    canvas.resize(1300, 800);
    addMarks(canvas, 200);
    QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&target);
    for (auto _ : state) {
        canvas.annotations(); // marks the drawn marks stale, as every edit does
        canvas.render(&target);
    }
}
BENCHMARK(BM_CanvasRepaintAfterEdit4K_200Marks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HitTest1000Marks(benchmark::State& state) {
    AnnotationCanvasView canvas(screenshot4k());
    addMarks(canvas, 1000);
    const QPointF miss(-50, -50); // a miss walks the whole list
    for (auto _ : state) {
        benchmark::DoNotOptimize(canvas.hitTest(miss));
    }
}
BENCHMARK(BM_HitTest1000Marks)->Unit(benchmark::kMicrosecond);

void BM_Present4KUntilShown(benchmark::State& state) {
    for (auto _ : state) {
        EditorWindowController* editor = EditorWindowController::present(screenshot4k());
        QWindow* window = editor->window()->windowHandle();
        while (window == nullptr || !window->isExposed()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            window = editor->window()->windowHandle();
        }
        state.PauseTiming();
        editor->window()->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Present4KUntilShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

} // namespace
