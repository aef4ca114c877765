// capture-to-png OUTPUT.png: the display under the pointer to a PNG file, with exactly Pictavo's
// capture and PNG code and nothing else, so it can be timed against other screenshot tools.
#include "platform/PngEncoder.h"
#include "platform/ScreenCapture.h"

#include <cstdio>
#include <variant>

// Exit code 64 marks a usage error, and 1 marks any failure to list displays, capture or write.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 64;
    }
    // The listing is either a Failure or the vector of displays, so the Failure case is handled
    // first and std::get below cannot throw.
    const auto listed = ScreenCapture::displays();
    if (const auto* failure = std::get_if<ScreenCapture::Failure>(&listed)) {
        std::fprintf(stderr, "capture-to-png: %s\n",
                     failure->description.toLocal8Bit().constData());
        return 1;
    }
    const auto& displays = std::get<std::vector<ScreenCapture::Display>>(listed);
    if (displays.empty()) {
        std::fprintf(stderr, "capture-to-png: no display\n");
        return 1;
    }
    // If the pointer position is unknown, (0, 0) is tested instead. If no display contains the
    // point, the first listed display is used.
    const QPoint pointer = ScreenCapture::pointerPixel().value_or(QPoint());
    ScreenCapture::Display chosen = displays.front();
    for (const auto& display : displays) {
        if (display.pixelRect.contains(pointer)) {
            chosen = display;
            break;
        }
    }
    // The requested size is the display's own pixel size, so the PNG is saved unscaled.
    const auto shot = ScreenCapture::screenshot(chosen, chosen.pixelRect.size());
    if (const auto* failure = std::get_if<ScreenCapture::Failure>(&shot)) {
        std::fprintf(stderr, "capture-to-png: %s\n",
                     failure->description.toLocal8Bit().constData());
        return 1;
    }
    // The write reports only success or failure, so the error message can name the path but not
    // the cause.
    if (!PngEncoder::write(std::get<QImage>(shot), QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "capture-to-png: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
