#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

// Machine-readable codes in pictures: QR, Aztec, Data Matrix, PDF417, MaxiCode and the linear
// barcodes (EAN, UPC, Code 128, Code 39 …).
namespace BarcodeScanner {

struct Code {
    bool binary = false; // the content is data, not text
    QString text;        // the content as text; empty when binary
    QString symbology;   // the engine's name of the code type: "QRCode", "Aztec" …
    QRect box;           // where it is in the picture, in pixels
};

// Every code found in `image`: anywhere in it, also light on dark, also small ones (modules of
// two pixels). In no particular order, each code once. Runs on the calling thread; safe to call
// from several threads at once.
std::vector<Code> scan(const QImage& image);

} // namespace BarcodeScanner
