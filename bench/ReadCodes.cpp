// read-codes IMAGE: prints one line per code Pictavo finds in IMAGE, in the order the QR command
// takes them (top to bottom, left to right): the symbology, a tab, the payload. A backslash, tab,
// carriage return or line feed inside a payload is written as \\, \t, \r or \n so that every code
// stays on its line. Exit status 0 when a code was found, 1 when none, 2 when the image cannot be
// read.
#include "ImageArgument.h"
#include "sharing/VisionService.h"

#include <QApplication>
#include <cstdio>

namespace {

QString oneLine(QString payload) {
    return payload.replace('\\', "\\\\")
        .replace('\t', "\\t")
        .replace('\r', "\\r")
        .replace('\n', "\\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: read-codes IMAGE\n", stderr);
        return 64;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QImage image = readImageArgument("read-codes", argv[1]);
    if (image.isNull()) {
        return 2;
    }
    int status = 1;
    VisionService::detectBarcodes(image, [&](const std::vector<VisionService::Barcode>& codes) {
        for (const auto& code : codes) {
            std::printf("%s\t%s\n", qPrintable(code.symbology),
                        oneLine(code.payload).toUtf8().constData());
        }
        status = codes.empty() ? 1 : 0;
        QApplication::quit();
    });
    QApplication::exec();
    std::fflush(stdout);
    return status;
}
