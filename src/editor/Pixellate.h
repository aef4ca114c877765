#pragma once

#include <QImage>

// Square-cell pixellation: each cell of `cellSize` × `cellSize` pixels, counted from the top-left
// raster corner, takes the average colour of the pixels it covers (cells on the right and bottom
// edges may be cut short). Returns a premultiplied ARGB32 image of the same size, or a null image
// when the input is null or cannot be converted. A cell size below 1 is taken as 1.
QImage pixellate(const QImage& source, int cellSize);
