#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Optical character recognition of pictures. An engine is not thread-safe: each one belongs to the
// thread that loaded it. The engine holds a language model of tens of megabytes, so the product
// loads one on first use, on the recognition worker, and keeps it there.
class TextEngine {
public:
    // How the engine finds lines: on its own (columns, blocks), as one uniform block of text, or
    // taking the whole picture as a single line.
    enum class Layout { automatic, block, line };

    struct Symbol {
        QString text; // one character, or a few that the engine took as one
        QRect box;    // in the picture's pixels
    };
    struct Word {
        QString text;
        QRect box;            // in the picture's pixels
        float confidence = 0; // 0 to 100
        std::vector<Symbol> symbols;
    };
    struct Line {
        QString text;         // the words joined by blanks, without a line feed
        QRect box;            // in the picture's pixels
        float confidence = 0; // 0 to 100
        std::vector<Word> words;
    };

    // Loads the engine for `languages` ("spa+eng": the first one is tried first) on the calling
    // thread. Nothing, with `error` saying why (which package to install), when a language's data
    // is missing or the engine cannot start.
    static std::unique_ptr<TextEngine> load(const QString& languages, QString* error);

    // The languages the product reads: Spanish first, so that accented words keep their accents,
    // then English.
    static QString productLanguages() { return QStringLiteral("spa+eng"); }

    // Runs `work` on the recognition worker, a thread of its own that keeps one engine for the
    // product's languages, loaded the first time work arrives. `engine` is nullptr when it could
    // not be loaded, with `error` saying why; loading is tried again on the next call. Work runs
    // one piece at a time, in the order it was submitted.
    static void onWorker(std::function<void(TextEngine* engine, const QString& error)> work);

    virtual ~TextEngine() = default;

    // The lines of text in `image` (any format; 8-bit grey dark-on-light reads best), top to
    // bottom as the layout finds them. An empty list for a null or empty picture.
    virtual std::vector<Line> read(const QImage& image, Layout layout) = 0;
};
