#pragma once

#include "platform/BarcodeScanner.h"
#include "platform/TextEngine.h"

#include <QImage>
#include <QString>
#include <memory>
#include <vector>

// The module "pictavo-vision": the text and code engines (Tesseract, ZXing-cpp).
namespace VisionModule {

// Defined inside the module only; the program reaches them through entry().
std::unique_ptr<TextEngine> loadTextEngine(const QString& languages, QString* error);
std::vector<BarcodeScanner::Code> scanCodes(const QImage& image);

struct Entry {
    const char* version; // the build's version: a module of another build is refused
    std::unique_ptr<TextEngine> (*loadTextEngine)(const QString& languages, QString* error);
    std::vector<BarcodeScanner::Code> (*scanCodes)(const QImage& image);
};

// The module's entry, loaded once; or null with `error` set. Any thread.
const Entry* entry(QString* error);

} // namespace VisionModule
