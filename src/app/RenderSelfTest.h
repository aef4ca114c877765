#pragma once

#include "editor/Annotation.h"

#include <QImage>
#include <QString>

// The render self-test: a sample screenshot with a fixed set of marks, rendered without a window,
// written as a PNG to a given path and, like the editor's Save, into the save folder.
namespace RenderSelfTest {

// The 1000 × 640 sample: light grey, a gray block, and a line of text the blur must hide.
QImage sampleImage();

// The nine sample marks, in drawing order.
AnnotationList sampleAnnotations();

// Renders and writes both files. Failures are silent: this is a self-test, not a user action.
void run(const QString& outputPath);

} // namespace RenderSelfTest
