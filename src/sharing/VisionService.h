#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <vector>

// Reads what a captured image says: its lines of text, or the machine-readable codes in it. Each
// call returns at once; the analysis runs in the background and the answer comes once, later, on
// the main thread, never inside the call. Calls are independent of one another. The text engine
// loads on the first text call (a fraction of a second), not at start-up, and stays loaded.
namespace VisionService {

struct Barcode {
    QString payload;   // the decoded content
    QString symbology; // the engine's name of the code type: "QRCode", "Aztec", "EAN-13" …
};

// The recognised text, and when the text engine could not run (its language data missing), why;
// the text is then empty. `failure` is a sentence for the user, naming what to do, e.g. "Spanish
// text recognition needs …/spa.traineddata, which is missing: install the Debian package
// tesseract-ocr-spa".
struct RecognizedText {
    QString text;
    QString failure;
};

// The lines of text in `image`, top to bottom (on one row, left to right), joined by "\n" with no
// trailing line feed; the empty string when there is none, or when the engine could not run.
void recognizeText(const QImage& image, std::function<void(const QString& text)> completion);

// The same, also saying why no text could be read when the engine itself failed, so that the
// caller can tell the user what to install instead of "nothing found".
void recognizeTextReportingFailure(const QImage& image,
                                   std::function<void(const RecognizedText& result)> completion);

// The codes in `image` whose content is text, in reading order: top to bottom, and left to right
// on one row (a command that copies one takes the first). Codes holding binary data are left out.
// Possibly empty; there is no failure beyond finding nothing.
void detectBarcodes(const QImage& image,
                    std::function<void(const std::vector<Barcode>& codes)> completion);

} // namespace VisionService
