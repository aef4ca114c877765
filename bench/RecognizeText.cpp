// recognize-text IMAGE: prints the text Pictavo reads in IMAGE exactly as the OCR command puts it
// on the clipboard: lines joined by a line feed, none after the last. Exit status 0 when there is
// text, 1 when there is none, 2 when the image cannot be read or the text engine cannot start
// (the reason, such as which language package to install, goes to standard error).
#include "ImageArgument.h"
#include "sharing/VisionService.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: recognize-text IMAGE\n", stderr);
        return 64;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QImage image = readImageArgument("recognize-text", argv[1]);
    if (image.isNull()) {
        return 2;
    }
    int status = 2;
    VisionService::recognizeTextReportingFailure(
        image, [&](const VisionService::RecognizedText& result) {
            if (!result.failure.isEmpty()) {
                std::fprintf(stderr, "recognize-text: %s\n", qPrintable(result.failure));
                status = 2;
            } else {
                const QByteArray text = result.text.toUtf8();
                std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
                status = text.isEmpty() ? 1 : 0;
            }
            QApplication::quit();
        });
    QApplication::exec();
    std::fflush(stdout);
    return status;
}
