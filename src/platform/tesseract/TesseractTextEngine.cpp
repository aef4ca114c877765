#include "platform/TextEngine.h"
#include "platform/vision/VisionModule.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <memory>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace {

// Where Debian's tesseract-ocr-* packages put the language data; TESSDATA_PREFIX overrides it as
// it does for the tesseract command.
QString dataFolder() {
    const QString fromEnvironment = qEnvironmentVariable("TESSDATA_PREFIX");
    return fromEnvironment.isEmpty() ? QStringLiteral(PICTAVO_TESSDATA) : fromEnvironment;
}

QString languageName(const QString& code) {
    if (code == "spa") {
        return QStringLiteral("Spanish");
    }
    if (code == "eng") {
        return QStringLiteral("English");
    }
    return code;
}

// Tesseract reports a missing file only on standard error; checking first lets the user read
// which package brings it.
QString missingDataError(const QString& folder, const QString& languages) {
    for (const QString& code : languages.split('+', Qt::SkipEmptyParts)) {
        const QString file = QDir(folder).filePath(code + ".traineddata");
        if (!QFileInfo(file).isReadable()) {
            return QStringLiteral("%1 text recognition needs %2, which is missing: install the "
                                  "Debian package tesseract-ocr-%3")
                .arg(languageName(code), file, code);
        }
    }
    return {};
}

class TesseractTextEngine final : public TextEngine {
public:
    bool start(const QString& folder, const QString& languages) {
        if (api_.Init(folder.toUtf8().constData(), languages.toUtf8().constData(),
                      tesseract::OEM_LSTM_ONLY) != 0) {
            return false;
        }
        // The engine's remarks ("Detected 26 diacritics", "Empty page!!") are for its developers.
        api_.SetVariable("debug_file", "/dev/null");
        return true;
    }

    ~TesseractTextEngine() override { api_.End(); }

    std::vector<Line> read(const QImage& image, Layout layout) override {
        std::vector<Line> lines;
        // Nothing smaller than this holds a readable glyph; the engine would still guess one.
        if (image.isNull() || image.width() < 3 || image.height() < 3) {
            return lines;
        }
        // Debian builds the engine with OpenMP, whose team threads spin while they wait: on two
        // shared cores that tripled the CPU time of a read and made it slower, not faster. Every
        // parallel region of this thread runs on the thread itself.
        omp_set_max_active_levels(0);
        const QImage pixels = image.format() == QImage::Format_Grayscale8
                                  ? image
                                  : image.convertToFormat(QImage::Format_RGB888);
        const int bytesPerPixel = pixels.format() == QImage::Format_Grayscale8 ? 1 : 3;
        api_.SetPageSegMode(pageSegmentation(layout));
        api_.SetImage(pixels.constBits(), pixels.width(), pixels.height(), bytesPerPixel,
                      int(pixels.bytesPerLine()));
        // Screen pictures carry no resolution; a fixed one keeps the engine from guessing.
        api_.SetSourceResolution(300);
        if (api_.Recognize(nullptr) != 0) {
            api_.Clear();
            return lines;
        }
        std::unique_ptr<tesseract::ResultIterator> word(api_.GetIterator());
        if (word != nullptr && !word->Empty(tesseract::RIL_WORD)) {
            do {
                if (lines.empty() || word->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                    Line line;
                    line.box = boxAt(*word, tesseract::RIL_TEXTLINE);
                    line.confidence = word->Confidence(tesseract::RIL_TEXTLINE);
                    lines.push_back(std::move(line));
                }
                std::unique_ptr<char[]> text(word->GetUTF8Text(tesseract::RIL_WORD));
                const QString found = QString::fromUtf8(text.get()).trimmed();
                if (found.isEmpty()) {
                    continue;
                }
                Word read{found,
                          boxAt(*word, tesseract::RIL_WORD),
                          word->Confidence(tesseract::RIL_WORD),
                          {}};
                // A second iterator walks the word's symbols, so that this one stays on the word.
                tesseract::ResultIterator symbol(*word);
                do {
                    std::unique_ptr<char[]> glyph(symbol.GetUTF8Text(tesseract::RIL_SYMBOL));
                    if (glyph != nullptr) {
                        read.symbols.push_back(
                            {QString::fromUtf8(glyph.get()), boxAt(symbol, tesseract::RIL_SYMBOL)});
                    }
                } while (symbol.Next(tesseract::RIL_SYMBOL) &&
                         !symbol.IsAtBeginningOf(tesseract::RIL_WORD));
                lines.back().words.push_back(std::move(read));
            } while (word->Next(tesseract::RIL_WORD));
        }
        std::erase_if(lines, [](const Line& line) { return line.words.empty(); });
        for (Line& line : lines) {
            QStringList words;
            for (const Word& w : line.words) {
                words << w.text;
            }
            line.text = words.join(' ');
        }
        word.reset();
        api_.Clear();
        return lines;
    }

private:
    static QRect boxAt(const tesseract::ResultIterator& at, tesseract::PageIteratorLevel level) {
        int left = 0, top = 0, right = 0, bottom = 0;
        at.BoundingBox(level, &left, &top, &right, &bottom);
        return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }

    static tesseract::PageSegMode pageSegmentation(Layout layout) {
        switch (layout) {
        case Layout::automatic:
            return tesseract::PSM_AUTO;
        case Layout::block:
            return tesseract::PSM_SINGLE_BLOCK;
        case Layout::line:
            return tesseract::PSM_SINGLE_LINE;
        }
        return tesseract::PSM_AUTO;
    }

    tesseract::TessBaseAPI api_;
};

} // namespace

std::unique_ptr<TextEngine> VisionModule::loadTextEngine(const QString& languages, QString* error) {
    const QString folder = dataFolder();
    if (QString missing = missingDataError(folder, languages); !missing.isEmpty()) {
        if (error != nullptr) {
            *error = missing;
        }
        return nullptr;
    }
    auto engine = std::make_unique<TesseractTextEngine>();
    if (!engine->start(folder, languages)) {
        if (error != nullptr) {
            *error = QStringLiteral("The text recognition engine could not load its language "
                                    "data (%1) from %2")
                         .arg(languages, folder);
        }
        return nullptr;
    }
    return engine;
}
