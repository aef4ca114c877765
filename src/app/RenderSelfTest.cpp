/*
 * Builds a fixed sample screenshot and nine marks and renders them through a CanvasDocument
 * without showing a window. It writes the result under a fresh Screenshot name in the save folder
 * and to the given output path. A render that yields nothing writes neither file.
 */
#include "app/RenderSelfTest.h"

#include "shared/OutputPaths.h"
#include "editor/CanvasDocument.h"
#include "shared/ImageSpace.h"
#include "editor/TextRun.h"
#include "platform/NewFile.h"
#include "platform/PngEncoder.h"
#include "platform/SystemFont.h"
#include "platform/SystemPalette.h"

#include <QPainter>
#include <memory>

namespace RenderSelfTest {

QImage sampleImage() {
    QImage image(1000, 640, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgbF(0.95f, 0.95f, 0.95f, 1.0f));
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    ImageSpace::enter(painter, image.height());
    painter.fillRect(QRectF(60, 60, 300, 200), SystemPalette::color(SystemColor::gray));
    // The text at (620, 120) lies inside the blur mark's area from (600, 100) to (960, 170), so a
    // correct render shows it blurred.
    TextRun::draw(painter, QPointF(620, 120), QStringLiteral("Secreto: 3027-1209"),
                  SystemFont::font(34), Qt::black);
    return image;
}

AnnotationList sampleAnnotations() {
    // Point marks such as text, steps and checks leave `end` at its default of (0, 0).
    const auto mark = [](Tool tool, SystemColor color, qreal width, QPointF start,
                         QPointF end = {}) {
        auto a = std::make_shared<Annotation>(tool, SystemPalette::color(color), width);
        a->start = start;
        a->end = end;
        return a;
    };
    AnnotationList marks;
    marks.push_back(mark(Tool::arrow, SystemColor::red, 8, {500, 500}, {250, 200}));
    marks.push_back(mark(Tool::rectangle, SystemColor::blue, 8, {40, 40}, {380, 280}));
    marks.push_back(mark(Tool::ellipse, SystemColor::green, 8, {700, 380}, {900, 520}));
    auto text = mark(Tool::text, SystemColor::orange, 8, {420, 60});
    text->text = QStringLiteral("Look here!");
    text->fontSize = 44;
    marks.push_back(text);
    // The two step marks share one row 80 apart, numbered 1 and 2.
    auto first = mark(Tool::step, SystemColor::purple, 8, {480, 320});
    first->stepNumber = 1;
    marks.push_back(first);
    auto second = mark(Tool::step, SystemColor::purple, 8, {560, 320});
    second->stepNumber = 2;
    marks.push_back(second);
    marks.push_back(mark(Tool::blur, SystemColor::red, 8, {600, 100}, {960, 170}));
    marks.push_back(mark(Tool::check, SystemColor::green, 10, {800, 420}));
    marks.push_back(mark(Tool::check, SystemColor::green, 6, {150, 500}));
    return marks;
}

void run(const QString& outputPath) {
    CanvasDocument document(sampleImage());
    document.annotations = sampleAnnotations();
    const std::optional<QImage> rendered = document.renderRep();
    if (!rendered) {
        return;
    }
    // If encoding fails only the save-folder copy is skipped; the output path is still written by
    // its own encoder call.
    if (const std::optional<QByteArray> png = PngEncoder::encode(*rendered)) {
        NewFile::write(
            *png, OutputPaths::newFileNames(QStringLiteral("Screenshot"), QStringLiteral("png")));
    }
    PngEncoder::write(*rendered, outputPath);
}

} // namespace RenderSelfTest
