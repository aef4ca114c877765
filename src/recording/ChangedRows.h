#pragma once

#include "platform/VideoFile.h"

#include <QImage>
#include <vector>

// Which rows of a screen frame differ from the frame before, in whole bands of `bandHeight` rows
// (the last band may be shorter), adjacent bands merged. Empty when the two frames are equal;
// every row when their sizes or formats differ. Comparing costs about one pass over memory, far
// less than converting and encoding a frame that did not change.
namespace ChangedRows {

constexpr int bandHeight = 16;

std::vector<VideoFile::Rows> between(const QImage& now, const QImage& before);

} // namespace ChangedRows
