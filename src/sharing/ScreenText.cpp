#include "sharing/ScreenText.h"

#include "sharing/ScreenTextLayout.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Below this confidence a lone shape read as a letter or two is an icon, not text.
constexpr float minIconConfidence = 75;

double lanczos3(double x) {
    x = std::abs(x);
    if (x < 1e-9) {
        return 1;
    }
    if (x >= 3) {
        return 0;
    }
    const double px = std::numbers::pi * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Weights of the source samples that make each of `outSize` samples from `inSize` ones.
struct Taps {
    std::vector<int> first;     // per output sample: its first source index
    std::vector<int> count;     // how many source samples
    std::vector<float> weights; // `count` weights per output sample, `stride` apart
    int stride = 0;
};

Taps tapsFor(int inSize, int outSize) {
    const double scale = double(outSize) / inSize;
    const double support = scale >= 1 ? 3.0 : 3.0 / scale;
    const double stretch = scale >= 1 ? 1.0 : scale;
    Taps taps;
    taps.stride = int(std::ceil(2 * support)) + 2;
    taps.first.resize(size_t(outSize));
    taps.count.resize(size_t(outSize));
    taps.weights.assign(size_t(outSize) * size_t(taps.stride), 0);
    for (int o = 0; o < outSize; ++o) {
        const double centre = (o + 0.5) / scale - 0.5;
        const int from = std::max(0, int(std::floor(centre - support)) + 1);
        const int to = std::min(inSize - 1, int(std::floor(centre + support)));
        double sum = 0;
        float* w = &taps.weights[size_t(o) * size_t(taps.stride)];
        int n = 0;
        for (int i = from; i <= to && n < taps.stride; ++i, ++n) {
            w[n] = float(lanczos3((i - centre) * stretch));
            sum += w[n];
        }
        for (int k = 0; k < n; ++k) {
            w[k] = float(w[k] / (sum == 0 ? 1 : sum));
        }
        taps.first[size_t(o)] = from;
        taps.count[size_t(o)] = n;
    }
    return taps;
}

// The engine reads the "rl" of "Ctrl" in small menu shortcuts as "ri", "rI", "n" and the like
// whatever the scale; a modifier before a "+" and a key can only be Ctrl.
QString withShortcutsRepaired(QString text) {
    static const QRegularExpression misreadCtrl(
        QStringLiteral("\\bCt(?:r[il1I|]{0,2}|n)\\+(?=\\S)"));
    return text.replace(misreadCtrl, QStringLiteral("Ctrl+"));
}

// The engine drops underscores (it reads "parse_config" as "parse config"); the layout knows where
// they are, so a blank between two words over an underscore becomes the underscores again.
QString withUnderscores(const TextEngine::Line& line,
                        const std::vector<std::pair<double, double>>& bars, int lineHeight) {
    if (bars.empty() || line.words.empty()) {
        return line.text;
    }
    QString text = line.words[0].text;
    for (size_t i = 1; i < line.words.size(); ++i) {
        const double from = line.words[i - 1].box.right();
        const double to = line.words[i].box.left();
        QString between = QStringLiteral(" ");
        for (const auto& [left, right] : bars) {
            // The engine's box of the word before may take the bar in without its character, or
            // reach over the next word.
            const double gap = from < to ? (from + to) / 2 : to;
            if (std::abs((left + right) / 2 - gap) > (right - left) + 2) {
                continue;
            }
            if (text.endsWith('_') || line.words[i].text.startsWith('_')) {
                // The engine kept this one, and only split the word at it.
                between.clear();
            } else {
                // One underscore is about half a line high wide.
                const int count =
                    std::max(1, int(std::lround((right - left) / (lineHeight * 0.5))));
                between = QString(count, '_');
            }
        }
        text += between + line.words[i].text;
    }
    return text;
}

} // namespace

namespace ScreenText {

QImage resampled(const QImage& grey, QSize size) {
    const int inW = grey.width(), inH = grey.height();
    const int outW = size.width(), outH = size.height();
    QImage out(size, QImage::Format_Grayscale8);
    if (inW < 1 || inH < 1 || outW < 1 || outH < 1) {
        return out;
    }
    const Taps across = tapsFor(inW, outW);
    const Taps down = tapsFor(inH, outH);
    std::vector<float> wide(size_t(outW) * size_t(inH));
    for (int y = 0; y < inH; ++y) {
        const uchar* row = grey.constScanLine(y);
        float* target = &wide[size_t(y) * size_t(outW)];
        for (int x = 0; x < outW; ++x) {
            const float* w = &across.weights[size_t(x) * size_t(across.stride)];
            const uchar* source = row + across.first[size_t(x)];
            float sum = 0;
            for (int k = 0; k < across.count[size_t(x)]; ++k) {
                sum += w[k] * source[k];
            }
            target[x] = sum;
        }
    }
    for (int y = 0; y < outH; ++y) {
        const float* w = &down.weights[size_t(y) * size_t(down.stride)];
        const int first = down.first[size_t(y)];
        uchar* target = out.scanLine(y);
        for (int x = 0; x < outW; ++x) {
            float sum = 0;
            for (int k = 0; k < down.count[size_t(y)]; ++k) {
                sum += w[k] * wide[size_t(first + k) * size_t(outW) + size_t(x)];
            }
            target[x] = uchar(std::clamp(int(std::lround(sum)), 0, 255));
        }
    }
    return out;
}

QString read(TextEngine& engine, const QImage& image, const Options& options) {
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        return {};
    }
    const ScreenTextLayout layout(image);
    const auto& pieces = layout.pieces();
    QStringList rows;
    int currentRow = -1;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        const double scale = double(options.lineHeight) / piece.box.height();
        const int border = std::max(1, int(std::lround(options.padding / scale)));
        const QImage flat = layout.darkOnLight(int(i), border);
        const QSize scaled(std::max(1, int(std::lround(flat.width() * scale))),
                           std::max(1, int(std::lround(flat.height() * scale))));
        const QImage ready = scale == 1 ? flat : resampled(flat, scaled);
        // Where the piece's underscores lie in the picture the engine reads.
        const double across = double(ready.width()) / flat.width();
        std::vector<std::pair<double, double>> bars;
        for (const QRect& bar : piece.underscores) {
            bars.emplace_back((bar.left() - piece.box.left() + border) * across,
                              (bar.right() + 1 - piece.box.left() + border) * across);
        }
        QStringList lines;
        for (const TextEngine::Line& line : engine.read(ready, TextEngine::Layout::line)) {
            // A drop-down arrow, a check mark, an icon.
            if (piece.glyphs.size() == 1 && line.text.size() <= 2 &&
                line.confidence < minIconConfidence) {
                continue;
            }
            lines << withUnderscores(line, bars, options.lineHeight);
        }
        const QString text = withShortcutsRepaired(lines.join(' ').simplified());
        if (text.isEmpty()) {
            continue;
        }
        if (piece.row != currentRow) {
            rows << text;
            currentRow = piece.row;
        } else {
            rows.last() += ' ' + text;
        }
    }
    return rows.join('\n');
}

} // namespace ScreenText
