/*
 * Runs text recognition on the text engine's worker and barcode scanning on a pool worker, then
 * hands each result back to the main thread through Dispatch::toMain. recognizeText wraps the
 * reporting variant and drops its failure message. Scanned codes are put into reading order by
 * inReadingOrder, and binary ones are dropped before the list is delivered.
 */
#include "sharing/VisionService.h"

#include "platform/BarcodeScanner.h"
#include "platform/Dispatch.h"
#include "platform/TextEngine.h"
#include "sharing/ScreenText.h"

#include <algorithm>
#include <utility>

namespace {

// Top to bottom; codes whose middles lie within the height of a row's first code are on that row,
// and a row reads left to right.
std::vector<BarcodeScanner::Code> inReadingOrder(std::vector<BarcodeScanner::Code> codes) {
    // Sorting by top edge first, with left edge breaking ties, makes each row's first entry the
    // code that sets the row's height.
    std::sort(codes.begin(), codes.end(), [](const auto& a, const auto& b) {
        return a.box.top() != b.box.top() ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
    });
    std::vector<BarcodeScanner::Code> ordered;
    size_t rowStart = 0;
    while (rowStart < codes.size()) {
        const QRect& first = codes[rowStart].box;
        size_t rowEnd = rowStart + 1;
        // A code joins the row while its centre's y is at or above the first code's bottom; e.g. a
        // first box with top 10 and height 20 has bottom 29, so a centre at 29 joins and one at 30
        // starts the next row.
        while (rowEnd < codes.size() && codes[rowEnd].box.center().y() <= first.bottom()) {
            ++rowEnd;
        }
        // The tops within a row differ, so the first sort left the row out of left-to-right order;
        // only this slice is re-sorted.
        std::sort(codes.begin() + std::ptrdiff_t(rowStart), codes.begin() + std::ptrdiff_t(rowEnd),
                  [](const auto& a, const auto& b) { return a.box.left() < b.box.left(); });
        // Moving out is harmless here, because later passes only read entries past rowEnd.
        for (size_t i = rowStart; i < rowEnd; ++i) {
            ordered.push_back(std::move(codes[i]));
        }
        rowStart = rowEnd;
    }
    return ordered;
}

} // namespace

namespace VisionService {

void recognizeText(const QImage& image, std::function<void(const QString& text)> completion) {
    recognizeTextReportingFailure(
        image, [completion = std::move(completion)](const RecognizedText& result) {
            // When the engine fails, result.text stays a default-constructed QString, so the
            // caller gets the empty string.
            completion(result.text);
        });
}

void recognizeTextReportingFailure(const QImage& image,
                                   std::function<void(const RecognizedText& result)> completion) {
    TextEngine::onWorker(
        [image, completion = std::move(completion)](TextEngine* engine, const QString& error) {
            // On the recognition worker.
            RecognizedText result;
            // A null engine means it could not run, and error then holds the sentence for the
            // user.
            if (engine == nullptr) {
                result.failure = error;
            } else {
                result.text = ScreenText::read(*engine, image);
            }
            // The lambda holds its own copies of completion and result, so nothing depends on the
            // worker's locals once it returns.
            Dispatch::toMain([completion, result] { completion(result); });
        });
}

void detectBarcodes(const QImage& image,
                    std::function<void(const std::vector<Barcode>& codes)> completion) {
    Dispatch::background([image, completion = std::move(completion)] {
        // On a pool worker.
        std::vector<Barcode> barcodes;
        // The range-for keeps the scanned vector alive through the loop, so moving text and
        // symbology out of each code is allowed.
        for (BarcodeScanner::Code& code : inReadingOrder(BarcodeScanner::scan(image))) {
            if (!code.binary) {
                barcodes.push_back({std::move(code.text), std::move(code.symbology)});
            }
        }
        Dispatch::toMain([completion, barcodes = std::move(barcodes)] { completion(barcodes); });
    });
}

} // namespace VisionService
