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

// Runs of columns of `flat` (dark glyphs on white) without ink, between its first and last inked
// column: the spaces between glyphs, as [from, to).
std::vector<std::pair<int, int>> blankColumns(const QImage& flat) {
    std::vector<bool> inked(size_t(flat.width()), false);
    for (int y = 0; y < flat.height(); ++y) {
        const uchar* row = flat.constScanLine(y);
        for (int x = 0; x < flat.width(); ++x) {
            inked[size_t(x)] = inked[size_t(x)] || row[x] < 192;
        }
    }
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    bool seenInk = false;
    for (int x = 0; x < flat.width(); ++x) {
        if (inked[size_t(x)]) {
            if (seenInk && start >= 0) {
                runs.emplace_back(start, x);
            }
            seenInk = true;
            start = -1;
        } else if (start < 0) {
            start = x;
        }
    }
    return runs;
}

// A space inside a word this wide, against the piece's height, is a blank between two words...
constexpr double minBlankInPieceHeights = 0.35;
// ... when it is also this much wider than every other space in the word: fonts with wide side
// bearings ("1." in most, any letter in a monospaced one) space all their letters widely.
constexpr double minBlankOverLetterSpaces = 1.5;

// The engine runs a number and its unit into one word where the blank between them is narrow
// ("1.2GB", "12,5%"). A wide enough space between two of a word's symbols splits it there.
// `blanks` are in the engine picture's pixels, and so is `pieceHeight`.
TextEngine::Line withBlanksKept(TextEngine::Line line,
                                const std::vector<std::pair<double, double>>& blanks,
                                double pieceHeight) {
    std::vector<TextEngine::Word> words;
    for (TextEngine::Word& word : line.words) {
        QString joined;
        bool everySymbolHasText = true;
        for (const auto& symbol : word.symbols) {
            joined += symbol.text;
            everySymbolHasText = everySymbolHasText && !symbol.text.isEmpty();
        }
        if (word.symbols.size() < 2 || joined != word.text || !everySymbolHasText) {
            words.push_back(std::move(word));
            continue;
        }
        const auto& symbols = word.symbols;
        auto middle = [&](size_t i) {
            return (symbols[i].box.left() + symbols[i].box.right() + 1) / 2.0;
        };
        // spaces[i]: the widest space between symbols i - 1 and i.
        std::vector<double> spaces(symbols.size(), 0);
        for (size_t i = 1; i < symbols.size(); ++i) {
            for (const auto& [from, to] : blanks) {
                const double centre = (from + to) / 2;
                if (centre > middle(i - 1) && centre < middle(i)) {
                    spaces[i] = std::max(spaces[i], to - from);
                }
            }
        }
        TextEngine::Word part{{}, {}, word.confidence, {}};
        for (size_t i = 0; i < symbols.size(); ++i) {
            const QChar before = i > 0 ? symbols[i - 1].text.back() : QChar();
            const QChar after = symbols[i].text.front();
            // Only between a number or word and the next word or a percent sign: punctuation
            // and tabular digits keep wide spaces inside words.
            const bool splittable = i > 0 && before.isLetterOrNumber() &&
                                    (after.isLetterOrNumber() || after == '%') &&
                                    !(before.isDigit() && after.isDigit());
            double letterSpaces = 0; // the word's widest other space
            for (size_t k = 1; k < spaces.size(); ++k) {
                if (k != i) {
                    letterSpaces = std::max(letterSpaces, spaces[k]);
                }
            }
            if (splittable && spaces[i] >= minBlankInPieceHeights * pieceHeight &&
                spaces[i] >= minBlankOverLetterSpaces * letterSpaces) {
                words.push_back(std::move(part));
                part = TextEngine::Word{{}, {}, word.confidence, {}};
            }
            part.text += symbols[i].text;
            part.box = part.box.isNull() ? symbols[i].box : part.box.united(symbols[i].box);
            part.symbols.push_back(symbols[i]);
        }
        words.push_back(std::move(part));
    }
    line.words = std::move(words);
    QStringList texts;
    for (const auto& word : line.words) {
        texts << word.text;
    }
    line.text = texts.join(' ');
    return line;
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
        std::vector<std::pair<double, double>> blanks;
        for (const auto& [from, to] : blankColumns(flat)) {
            blanks.emplace_back(from * across, to * across);
        }
        QStringList lines;
        for (const TextEngine::Line& found : engine.read(ready, TextEngine::Layout::line)) {
            const TextEngine::Line line =
                withBlanksKept(found, blanks, piece.box.height() * across);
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
