/*
 * Sends text recognition and barcode scanning through the entry of the loadable vision module, so
 * only these two calls notice when the module is absent.
 */
#include "platform/vision/VisionModule.h"

#include "platform/LoadableModule.h"

const VisionModule::Entry* VisionModule::entry(QString* error) {
    return LoadableModule::entry<Entry>(QStringLiteral("pictavo-vision"), "pictavo_vision_module",
                                        error);
}

// The same `error` goes to both steps, so it ends up holding either the module's load failure or
// the engine's own.
std::unique_ptr<TextEngine> TextEngine::load(const QString& languages, QString* error) {
    const VisionModule::Entry* module = VisionModule::entry(error);
    return module != nullptr ? module->loadTextEngine(languages, error) : nullptr;
}

std::vector<BarcodeScanner::Code> BarcodeScanner::scan(const QImage& image) {
    // Without the module no code is found; reading text then says what is missing.
    const VisionModule::Entry* module = VisionModule::entry(nullptr);
    return module != nullptr ? module->scanCodes(image) : std::vector<BarcodeScanner::Code>{};
}
