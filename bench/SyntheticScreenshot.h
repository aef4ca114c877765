#pragma once

#include <QImage>

enum class Wallpaper { gradient, photo };

// A deterministic desktop-like picture: wallpaper, windows with title bars, many lines of small
// text, buttons and a photo. It compresses and pixellates like a real screenshot, which flat
// colour or noise would not. A photo wallpaper (smooth colour with sensor-like noise) makes the
// hardest common case for PNG.
QImage syntheticScreenshot(int width, int height, Wallpaper wallpaper = Wallpaper::gradient);

// The 3840 × 2160 one, made once.
const QImage& screenshot4k();
