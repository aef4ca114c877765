#include "platform/BarcodeScanner.h"
#include "platform/vision/VisionModule.h"

#include <ZXing/ReadBarcode.h>
#include <algorithm>
#include <cstdint>
#include <vector>

// ZXing-cpp 1.4 reads most codes in a whole picture, but not all: it takes only dark-on-light
// codes, its Aztec detector looks for the bull's eye at the middle of the picture, and its Data
// Matrix detector loses small symbols on a full page. So the picture is read whole, then inverted,
// and then each place that looks like a code (a large, dense blob of dark modules) is cut out,
// given a quiet zone and read on its own, both ways round.
namespace {

using Grey = std::vector<std::uint8_t>;

struct Picture {
    Grey pixels;
    int width = 0;
    int height = 0;

    ZXing::ImageView view() const {
        return ZXing::ImageView(pixels.data(), width, height, ZXing::ImageFormat::Lum, width);
    }
};

Picture greyOf(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    Picture picture;
    picture.width = grey.width();
    picture.height = grey.height();
    picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        std::copy_n(grey.constScanLine(y), picture.width,
                    picture.pixels.begin() + std::ptrdiff_t(y) * picture.width);
    }
    return picture;
}

Picture inverted(const Picture& picture) {
    Picture out = picture;
    for (std::uint8_t& p : out.pixels) {
        p = std::uint8_t(255 - p);
    }
    return out;
}

QRect boxOf(const ZXing::Position& position, QPoint offset) {
    int left = position[0].x, right = left, top = position[0].y, bottom = top;
    for (int i = 1; i < 4; ++i) {
        left = std::min(left, position[i].x);
        right = std::max(right, position[i].x);
        top = std::min(top, position[i].y);
        bottom = std::max(bottom, position[i].y);
    }
    return QRect(QPoint(left, top), QPoint(right, bottom)).translated(offset);
}

BarcodeScanner::Code codeOf(const ZXing::Result& result, QPoint offset) {
    BarcodeScanner::Code code;
    code.symbology = QString::fromUtf8(ZXing::ToString(result.format()));
    code.box = boxOf(result.position(), offset);
    const ZXing::ContentType type = result.contentType();
    code.binary = type == ZXing::ContentType::Binary || type == ZXing::ContentType::Mixed;
    if (!code.binary) {
        code.text = QString::fromStdString(result.text());
    }
    return code;
}

// A code already found: the same kind, the same content, overlapping the same place.
bool alreadyFound(const std::vector<BarcodeScanner::Code>& found,
                  const BarcodeScanner::Code& code) {
    return std::any_of(found.begin(), found.end(), [&](const BarcodeScanner::Code& other) {
        return other.symbology == code.symbology && other.binary == code.binary &&
               other.text == code.text && other.box.adjusted(-4, -4, 4, 4).intersects(code.box);
    });
}

void readInto(std::vector<BarcodeScanner::Code>& found, const Picture& picture, QPoint offset,
              bool wholePicture) {
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // Cut-outs are small already; a scaled-down copy of them only costs time.
    hints.setTryDownscale(wholePicture);
    for (const ZXing::Result& result : ZXing::ReadBarcodes(picture.view(), hints)) {
        if (!result.isValid()) {
            continue;
        }
        BarcodeScanner::Code code = codeOf(result, offset);
        if (!alreadyFound(found, code)) {
            found.push_back(std::move(code));
        }
    }
}

// Boxes of the large, dense blobs of dark pixels: the connected dark modules of a 2-D code make
// one, the size of the symbol or most of it. Letters are smaller; lines and frames are not dense.
std::vector<QRect> codeLikeBlobs(const Picture& picture) {
    struct Blob {
        int left, top, right, bottom, area;
    };
    std::vector<int> parent;
    auto find = [&](int x) {
        while (parent[size_t(x)] != x) {
            parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
            x = parent[size_t(x)];
        }
        return x;
    };
    struct Run {
        int x0, x1, set;
    };
    std::vector<Run> previous, current;
    std::vector<Blob> blobs;
    std::vector<std::pair<int, Run>> runs; // row, run
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = &picture.pixels[size_t(y) * size_t(picture.width)];
        current.clear();
        for (int x = 0; x < picture.width;) {
            if (row[x] >= 128) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < picture.width && row[x] < 128) {
                ++x;
            }
            const int set = int(parent.size());
            parent.push_back(set);
            current.push_back({start, x - 1, set});
        }
        size_t a = 0;
        for (const Run& here : current) {
            while (a < previous.size() && previous[a].x1 < here.x0 - 1) {
                ++a;
            }
            for (size_t b = a; b < previous.size() && previous[b].x0 <= here.x1 + 1; ++b) {
                const int ra = find(previous[b].set), rb = find(here.set);
                if (ra != rb) {
                    parent[size_t(std::max(ra, rb))] = std::min(ra, rb);
                }
            }
        }
        for (const Run& here : current) {
            runs.emplace_back(y, here);
        }
        std::swap(previous, current);
    }
    std::vector<int> index(parent.size(), -1);
    for (const auto& [y, run] : runs) {
        const int root = find(run.set);
        if (index[size_t(root)] < 0) {
            index[size_t(root)] = int(blobs.size());
            blobs.push_back({run.x0, y, run.x1, y, 0});
        }
        Blob& blob = blobs[size_t(index[size_t(root)])];
        blob.left = std::min(blob.left, run.x0);
        blob.right = std::max(blob.right, run.x1);
        blob.bottom = y;
        blob.area += run.x1 - run.x0 + 1;
    }
    std::vector<QRect> boxes;
    for (const Blob& blob : blobs) {
        const int w = blob.right - blob.left + 1, h = blob.bottom - blob.top + 1;
        const double density = double(blob.area) / (double(w) * h);
        // The smallest symbols with two-pixel modules: a compact Aztec is 30 pixels across, a
        // rectangular Data Matrix 16 by 36.
        if (w >= 14 && h >= 14 && w <= 5 * h && h <= 5 * w && density >= 0.15 && density <= 0.85) {
            boxes.push_back(QRect(blob.left, blob.top, w, h));
        }
    }
    // The largest first, and few enough that a busy picture stays quick.
    std::sort(boxes.begin(), boxes.end(), [](const QRect& a, const QRect& b) {
        return qint64(a.width()) * a.height() > qint64(b.width()) * b.height();
    });
    if (boxes.size() > 48) {
        boxes.resize(48);
    }
    return boxes;
}

// The blob's surroundings on a white quiet zone, so that the code is alone and in the middle.
Picture cutOut(const Picture& picture, const QRect& box, QPoint* origin) {
    const int reach = std::max(4, std::max(box.width(), box.height()) / 6);
    const QRect area = box.adjusted(-reach, -reach, reach, reach)
                           .intersected(QRect(0, 0, picture.width, picture.height));
    const int quiet = std::max(8, std::max(area.width(), area.height()) / 5);
    Picture out;
    out.width = area.width() + 2 * quiet;
    out.height = area.height() + 2 * quiet;
    out.pixels.assign(size_t(out.width) * size_t(out.height), 255);
    for (int y = 0; y < area.height(); ++y) {
        const std::uint8_t* from =
            &picture.pixels[size_t(area.top() + y) * size_t(picture.width) + size_t(area.left())];
        std::copy_n(from, area.width(),
                    &out.pixels[size_t(quiet + y) * size_t(out.width) + size_t(quiet)]);
    }
    *origin = area.topLeft() - QPoint(quiet, quiet);
    return out;
}

} // namespace

using Code = BarcodeScanner::Code;

std::vector<Code> VisionModule::scanCodes(const QImage& image) {
    std::vector<Code> found;
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        return found;
    }
    const Picture normal = greyOf(image);
    const Picture negative = inverted(normal);
    for (const Picture* picture : {&normal, &negative}) {
        readInto(found, *picture, QPoint(0, 0), true);
    }
    for (const Picture* picture : {&normal, &negative}) {
        for (const QRect& blob : codeLikeBlobs(*picture)) {
            const bool covered = std::any_of(found.begin(), found.end(), [&](const Code& code) {
                return code.box.adjusted(-2, -2, 2, 2).contains(blob);
            });
            if (covered) {
                continue;
            }
            QPoint origin;
            const Picture piece = cutOut(*picture, blob, &origin);
            readInto(found, piece, origin, false);
        }
    }
    return found;
}
