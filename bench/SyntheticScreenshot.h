#pragma once

#include <QImage>

// A deterministic desktop-like picture: wallpaper, windows with title bars, many lines of small
// text, buttons and a photo. It compresses and pixellates like a real screenshot, which flat
// colour or noise would not.
QImage syntheticScreenshot(int width, int height);

// The 3840 × 2160 one, made once.
const QImage& screenshot4k();
