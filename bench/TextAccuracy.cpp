// text-accuracy FOLDER [--method defaults|upscaled|screen]... [--only TEXT] [--show]
//
// Reads every crop of the screen-text evaluation set in FOLDER (written by text-samples) and
// prints, per method, the character error rate (edit distance / length of the true text, blanks
// and line breaks folded into one blank), the share of white-on-accent texts found (and that share
// when an ellipsis read as three periods counts as found), and the time per crop once the engine
// is loaded, wall and CPU (the CPU time of the whole process, engine threads included).
//
//   defaults   the engine at its defaults: English, automatic page layout, the crop as it is
//   upscaled   grey, 2x Lanczos, one uniform block, Spanish then English
//   screen     what Pictavo does (ScreenText::read)
#include "ScreenTextSamples.h"
#include "platform/TextEngine.h"
#include "sharing/ScreenText.h"
#include "sharing/ScreenTextLayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

// NFC composes characters, so an accented letter counts as one code point whether it was typed
// precomposed or with a combining mark. simplified then trims the text and folds every run of
// blanks and line breaks into one space.
QString normalised(const QString& text) {
    return text.normalized(QString::NormalizationForm_C).simplified();
}

// Computes the Levenshtein distance over code points, keeping only two rows of the table. previous
// holds row i − 1, and after the swap it holds the row just filled, so the answer sits in previous
// at the end. An empty a gives b's length; "cat" against "cut" gives 1.
int editDistance(const QList<uint>& a, const QList<uint>& b) {
    std::vector<int> previous(size_t(b.size()) + 1), current(size_t(b.size()) + 1);
    for (size_t j = 0; j <= size_t(b.size()); ++j) {
        previous[j] = int(j);
    }
    for (size_t i = 1; i <= size_t(a.size()); ++i) {
        current[0] = int(i);
        for (size_t j = 1; j <= size_t(b.size()); ++j) {
            const int substitution =
                previous[j - 1] + (a[qsizetype(i) - 1] == b[qsizetype(j) - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[size_t(b.size())];
}

// Sums edit distances and true lengths over many crops, so the rate weights each crop by its
// length instead of averaging per-crop rates.
struct Tally {
    long errors = 0;
    long characters = 0;
    void add(long e, long c) {
        errors += e;
        characters += c;
    }
    // An empty tally prints "-". For example, 3 errors over 200 characters prints "1.50 %".
    QString rate() const {
        return characters == 0
                   ? QString("-")
                   : QString::number(100.0 * double(errors) / double(characters), 'f', 2) + " %";
    }
};

// Takes the fourth dash-separated field of a name such as "menu-dark-es-12px-…", drops "px" and
// buckets the number. A field that is not a number reads as 0 and lands in the 11-12 px group.
QString sizeGroup(const QString& name) {
    const QString size = name.section('-', 3, 3).chopped(2);
    const int px = size.toInt();
    if (px <= 12) {
        return "11-12 px";
    }
    return px <= 15 ? "13-15 px" : "16-18 px";
}

// std::clock counts the CPU time of the whole process, so any threads the engine starts are
// included.
double cpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// Any method name other than "defaults" and "upscaled" falls through to ScreenText::read.
QString readWith(const QString& method, TextEngine& engine, const QImage& image) {
    QStringList lines;
    if (method == "defaults") {
        for (const auto& line : engine.read(image, TextEngine::Layout::automatic)) {
            lines << line.text;
        }
        return lines.join('\n');
    }
    if (method == "upscaled") {
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        for (const auto& line :
             engine.read(ScreenText::resampled(grey, grey.size() * 2), TextEngine::Layout::block)) {
            lines << line.text;
        }
        return lines.join('\n');
    }
    return ScreenText::read(engine, image);
}

// Writes each piece the layout finds, as the engine gets it, with what the engine read.
void dumpPieces(TextEngine& engine, const TextSample& sample, const QString& folder) {
    const ScreenTextLayout layout(sample.image);
    for (size_t i = 0; i < layout.pieces().size(); ++i) {
        const auto& piece = layout.pieces()[i];
        // Scales each piece to 40 px tall. A 20 px box gives scale 2 and passes max(1, int(12 /
        // 2)) = 6 to darkOnLight. For boxes 3 px tall or less, int(12 / scale) is 0, and the max
        // raises it to 1.
        const double scale = 40.0 / piece.box.height();
        const QImage flat = layout.darkOnLight(int(i), std::max(1, int(12 / scale)));
        const QImage ready = ScreenText::resampled(flat, (QSizeF(flat.size()) * scale).toSize());
        // Each file is named after the sample and the piece number padded to two digits, for
        // example "name-07.png".
        ready.save(QString("%1/%2-%3.png").arg(folder, sample.name).arg(i, 2, 10, QChar('0')));
        QStringList words;
        for (const auto& line : engine.read(ready, TextEngine::Layout::line)) {
            for (const auto& word : line.words) {
                words << QString("%1 (%2)").arg(word.text).arg(int(word.confidence));
            }
        }
        // The masks drop the alpha byte, so each colour prints as six hex digits.
        std::printf("%s #%zu row %d box %d,%d %dx%d bg %06x ink %06x contrast %d: %s\n",
                    qPrintable(sample.name), i, piece.row, piece.box.x(), piece.box.y(),
                    piece.box.width(), piece.box.height(), piece.background & 0xffffff,
                    piece.ink & 0xffffff, piece.contrast, qPrintable(words.join(" / ")));
    }
}

} // namespace

int main(int argc, char** argv) {
    // Set before the QApplication is built, so the offscreen platform plugin is used and no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString folder;
    QStringList methods;
    QString only;
    bool show = false;
    QString dump;
    // Any argument that is not a known flag is taken as the folder, and the last such argument
    // wins.
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--method" && i + 1 < arguments.size()) {
            methods << arguments[++i];
        } else if (arguments[i] == "--only" && i + 1 < arguments.size()) {
            only = arguments[++i];
        } else if (arguments[i] == "--dump" && i + 1 < arguments.size()) {
            dump = arguments[++i];
        } else if (arguments[i] == "--show") {
            show = true;
        } else {
            folder = arguments[i];
        }
    }
    if (folder.isEmpty()) {
        std::fputs("usage: text-accuracy FOLDER [--method defaults|upscaled|screen]... "
                   "[--only TEXT] [--show]\n",
                   stderr);
        return 64;
    }
    if (methods.isEmpty()) {
        methods = QStringList{"defaults", "upscaled", "screen"};
    }
    std::vector<TextSample> samples = readTextSamples(folder);
    // An empty --only text is contained in every name, so without that flag no sample is dropped.
    std::erase_if(samples, [&](const TextSample& s) { return !s.name.contains(only); });
    if (samples.empty()) {
        std::fprintf(stderr, "text-accuracy: no samples in %s\n", qPrintable(folder));
        return 1;
    }
    for (const QString& method : methods) {
        QString error;
        QElapsedTimer loading;
        loading.start();
        const double loadCpu = cpuSeconds();
        // The defaults method loads English only; the others load TextEngine::productLanguages().
        std::unique_ptr<TextEngine> engine = TextEngine::load(
            method == "defaults" ? QString("eng") : TextEngine::productLanguages(), &error);
        if (engine == nullptr) {
            std::fprintf(stderr, "text-accuracy: %s\n", qPrintable(error));
            return 2;
        }
        // Engine load time is measured once per method and reported apart from the per-crop times.
        const double loadMs = double(loading.nsecsElapsed()) / 1e6;
        // Dumping uses only the first method's engine and then ends the program with status 0.
        if (!dump.isEmpty()) {
            for (const TextSample& sample : samples) {
                dumpPieces(*engine, sample, dump);
            }
            return 0;
        }
        const double loadCpuMs = (cpuSeconds() - loadCpu) * 1000;
        Tally all;
        std::map<QString, Tally> byGroup;
        int accentFound = 0, accentTotal = 0, accentFoundAsPeriods = 0;
        std::vector<double> wallMs, cpuMs;
        for (const TextSample& sample : samples) {
            QElapsedTimer clock;
            clock.start();
            const double cpu = cpuSeconds();
            const QString text = readWith(method, *engine, sample.image);
            wallMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            cpuMs.push_back((cpuSeconds() - cpu) * 1000);
            // Both sides are normalised, so line breaks and blank runs cost nothing. The length is
            // counted in code points, the same unit editDistance uses.
            const QString expected = normalised(sample.lines.join('\n'));
            const QString got = normalised(text);
            const long errors = editDistance(expected.toUcs4(), got.toUcs4());
            const long length = expected.toUcs4().size();
            all.add(errors, length);
            // Each crop adds to four groups at once: kind, theme, language and size. The groups
            // within any one of these four sum to the overall tally.
            byGroup["kind " + sample.kind].add(errors, length);
            byGroup["theme " + sample.name.section('-', 1, 1)].add(errors, length);
            byGroup["lang " + sample.name.section('-', 2, 2)].add(errors, length);
            byGroup["size " + sizeGroup(sample.name)].add(errors, length);
            QStringList missed;
            for (const QString& accent : sample.accentTexts) {
                ++accentTotal;
                // A strict match also counts toward the looser figure, so the second number is
                // never below the first.
                if (got.contains(normalised(accent))) {
                    ++accentFound;
                    ++accentFoundAsPeriods;
                } else {
                    missed << accent;
                    // An ellipsis and three periods can be the same pixels (DejaVu draws them
                    // alike); counted apart so that the strict figure stays the first one.
                    QString typed = normalised(accent);
                    // Adds 1 when the text, with each ellipsis typed as three periods, is found;
                    // the bool converts to 0 or 1.
                    accentFoundAsPeriods += got.contains(typed.replace(QChar(0x2026), "..."));
                }
            }
            // With --show, only crops that have an error or a missed accent text are printed, each
            // with the normalised text wanted and the text got.
            if (show && (errors > 0 || !missed.isEmpty())) {
                std::printf("--- %s [%s] %ld/%ld errors%s\n  want: %s\n  got:  %s\n",
                            qPrintable(sample.name), qPrintable(method), errors, length,
                            missed.isEmpty() ? ""
                                             : qPrintable(", accent missed: " + missed.join(" | ")),
                            qPrintable(expected), qPrintable(got));
            }
        }
        // A sorted copy gives the median and the max, while wallMs stays paired with cpuMs by
        // index for the sums.
        std::vector<double> sortedWall = wallMs;
        std::sort(sortedWall.begin(), sortedWall.end());
        double wallSum = 0, cpuSum = 0;
        for (size_t i = 0; i < wallMs.size(); ++i) {
            wallSum += wallMs[i];
            cpuSum += cpuMs[i];
        }
        std::printf("== %s: %zu crops, %ld characters\n", qPrintable(method), samples.size(),
                    all.characters);
        std::printf("  character errors      %s (%ld)\n", qPrintable(all.rate()), all.errors);
        std::printf("  white on accent found %d of %d (%d with \u2026 read as ...)\n", accentFound,
                    accentTotal, accentFoundAsPeriods);
        // samples was checked to be non-empty, so the means divide by at least 1 and the median
        // index size / 2 names an element. With an even count it takes the upper of the two middle
        // values, for example index 2 of 4.
        std::printf(
            "  per crop: wall mean %.0f ms, median %.0f ms, max %.0f ms; CPU mean %.0f ms\n",
            wallSum / double(wallMs.size()), sortedWall[sortedWall.size() / 2], sortedWall.back(),
            cpuSum / double(cpuMs.size()));
        std::printf("  engine load: wall %.0f ms, CPU %.0f ms\n", loadMs, loadCpuMs);
        // std::map prints the groups in key order, so the kind lines come first, then lang, size
        // and theme.
        for (const auto& [group, tally] : byGroup) {
            std::printf("    %-18s %s\n", qPrintable(group), qPrintable(tally.rate()));
        }
        std::fflush(stdout);
    }
    return 0;
}
