#pragma once

#include "app/LaunchRoad.h"

#include <QImage>

// The editor self-test: opens an editor on a sample image and, when the path ends in ".png",
// writes a snapshot of the editor window half a second later and quits.
namespace EditorSelfTest {

// 1200 × 800 indigo with a white 400 × 300 block whose lower-left corner is at (100, 100).
QImage sampleImage();

void run(const LaunchRoad& road);

} // namespace EditorSelfTest
