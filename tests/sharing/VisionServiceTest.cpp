/*
 * Tests VisionService's text recognition and barcode detection, and two command-line programs that
 * print the same results. The helpers draw a picture and pass it to the service with a completion
 * that records the value, whether it ran on the main thread and whether it ran before the call
 * returned. They then run the event loop until that completion fires, plus one more main-thread
 * turn. Each test checks the content, and most also check that the answer came later, on the main
 * thread, exactly once.
 */
#include "sharing/VisionService.h"

#include "platform/Dispatch.h"
#include "support/Codes.h"
#include "support/EventLoop.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using ZXing::BarcodeFormat;

namespace {

// Lines of text drawn as a light window would show them.
QImage textPicture(const QStringList& lines, int pixelSize = 15, QColor fill = QColor("#f6f5f4"),
                   QColor ink = QColor("#241f31"), QSize size = QSize()) {
    // The widest line sets the picture's width, so no line is clipped when no size is given.
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    int width = 0;
    for (const QString& line : lines) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    // With no size given, 20 px of margin goes on each side, plus vertical margin; for example,
    // two lines with a line spacing of 18 give a height of 18*2+30 = 66.
    if (!size.isValid()) {
        size = QSize(width + 40, metrics.lineSpacing() * int(lines.size()) + 30);
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(ink);
    for (int i = 0; i < lines.size(); ++i) {
        // drawText takes a baseline, so adding the ascent puts the top of the first line about 15
        // px from the top edge; each later line moves down by one line spacing.
        painter.drawText(20, 15 + metrics.ascent() + i * metrics.lineSpacing(), lines[i]);
    }
    return image;
}

// What a completion saw: its value, whether it ran on the main thread and whether it ran before
// the call that asked for it returned.
template <typename T> struct Answer {
    // Stays empty until the completion runs, so has_value() shows whether any answer arrived.
    std::optional<T> value;
    bool onMainThread = false;
    bool insideTheCall = false;
    // Counts every invocation, so a duplicate completion shows up as 2 rather than overwriting the
    // value unnoticed.
    int calls = 0;
};

// An ASSERT here returns only from waitFor, not from the test, so the callers' own ASSERT on value
// is what stops a test that timed out.
template <typename T> void waitFor(Answer<T>& answer) {
    ASSERT_TRUE(runEventLoopUntil([&] { return answer.calls > 0; }, 60000));
    // Give a stray second answer the chance to show up.
    bool settled = false;
    // The queued task runs after anything already posted to the main thread, so a second
    // completion posted earlier is counted before this wait ends.
    Dispatch::toMain([&] { settled = true; });
    ASSERT_TRUE(runEventLoopUntil([&] { return settled; }));
}

Answer<QString> recognize(const QImage& image) {
    Answer<QString> answer;
    // Stays false until recognizeText returns; a completion that sees false must have run
    // synchronously inside the call.
    bool returned = false;
    // The completion captures these locals by reference, so this function must not return before
    // waitFor has seen it run.
    VisionService::recognizeText(image, [&](const QString& text) {
        answer.value = text;
        answer.onMainThread = Dispatch::isMainThread();
        answer.insideTheCall = !returned;
        ++answer.calls;
    });
    returned = true;
    waitFor(answer);
    return answer;
}

Answer<std::vector<VisionService::Barcode>> detect(const QImage& image) {
    Answer<std::vector<VisionService::Barcode>> answer;
    bool returned = false;
    VisionService::detectBarcodes(image, [&](const std::vector<VisionService::Barcode>& codes) {
        answer.value = codes;
        answer.onMainThread = Dispatch::isMainThread();
        answer.insideTheCall = !returned;
        ++answer.calls;
    });
    returned = true;
    waitFor(answer);
    return answer;
}

// Keeps the detection order, so comparing lists checks both the contents and the reading order.
QStringList payloads(const std::vector<VisionService::Barcode>& codes) {
    QStringList out;
    for (const auto& code : codes) {
        out << code.payload;
    }
    return out;
}

} // namespace

// Two lines must come back joined by a single line feed with no trailing one, with the accented
// characters intact.
TEST(VisionService, textComesLaterOnTheMainThreadLinesJoinedByLineFeeds) {
    const auto answer =
        recognize(textPicture({"Screenshots are saved to Pictures.",
                               QString::fromUtf8("El año pasado añadió señales.")}));
    ASSERT_TRUE(answer.value.has_value());
    EXPECT_EQ(*answer.value, QString::fromUtf8("Screenshots are saved to Pictures.\n"
                                               "El año pasado añadió señales."));
    EXPECT_TRUE(answer.onMainThread);
    EXPECT_FALSE(answer.insideTheCall);
    EXPECT_EQ(answer.calls, 1);
}

TEST(VisionService, whiteTextOnAccentFillsAndDarkThemesAreRead) {
    struct Case {
        QColor fill;
        QColor ink;
        int pixelSize;
    };
    // Light ink on saturated or dark fills at 11–13 px; the fill's name is printed with a failure
    // to show which case broke.
    for (const Case& c :
         {Case{QColor("#3584e4"), Qt::white, 12}, Case{QColor("#e01b24"), Qt::white, 11},
          Case{QColor("#26a269"), Qt::white, 13}, Case{QColor("#1d1d1d"), QColor("#e6e6e6"), 12}}) {
        const auto answer =
            recognize(textPicture({"Restart Now", "Install Update"}, c.pixelSize, c.fill, c.ink));
        ASSERT_TRUE(answer.value.has_value());
        EXPECT_EQ(*answer.value, "Restart Now\nInstall Update") << c.fill.name().toStdString();
    }
}

TEST(VisionService, emptyTinyAndBlankPicturesGiveTheEmptyTextLater) {
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::white);
    QImage blank(300, 200, QImage::Format_RGB32);
    blank.fill(QColor("#2b2b2b"));
    // A null QImage, a single pixel and an even dark fill must all give the empty string, still
    // delivered asynchronously.
    for (const QImage& image : {QImage(), pixel, blank}) {
        const auto answer = recognize(image);
        ASSERT_TRUE(answer.value.has_value());
        EXPECT_EQ(*answer.value, "");
        EXPECT_TRUE(answer.onMainThread);
        EXPECT_FALSE(answer.insideTheCall);
    }
}

TEST(VisionService, readsTextInAVeryLargePicture) {
    // The two empty lines leave a vertical gap on a 3840x2160 white picture; the expected result
    // has no blank lines between the two texts.
    const auto answer = recognize(textPicture({"Top line of a 4K screen", "", "", "Second line"},
                                              16, QColor("#ffffff"), Qt::black, QSize(3840, 2160)));
    ASSERT_TRUE(answer.value.has_value());
    EXPECT_EQ(*answer.value, "Top line of a 4K screen\nSecond line");
}

TEST(VisionService, codesComeInReadingOrderOnTheMainThread) {
    // Top row: B slightly higher than A but to its right; then C below them.
    const QImage a = codeImage(BarcodeFormat::QRCode, "https://example.com/a", 3);
    const QImage b =
        codeImage(BarcodeFormat::QRCode, QString::fromUtf8("Señal B").toStdString(), 3);
    const QImage c = codeImage(BarcodeFormat::DataMatrix, "C", 3, 1);
    // The pictures are listed as c, b, a, so the expected a, b, c order can only come from their
    // positions: a and b, whose tops differ by 20 px, count as one row and are read left to right.
    const auto answer = detect(
        pageWith(QSize(900, 700),
                 {{c, QPoint(100, 500)}, {b, QPoint(500, 80)}, {a, QPoint(100, 100)}}, false));
    ASSERT_TRUE(answer.value.has_value());
    EXPECT_EQ(payloads(*answer.value),
              (QStringList{"https://example.com/a", QString::fromUtf8("Señal B"), "C"}));
    ASSERT_EQ(answer.value->size(), 3u);
    EXPECT_EQ((*answer.value)[0].symbology, "QRCode");
    EXPECT_EQ((*answer.value)[2].symbology, "DataMatrix");
    EXPECT_TRUE(answer.onMainThread);
    EXPECT_FALSE(answer.insideTheCall);
    EXPECT_EQ(answer.calls, 1);
}

TEST(VisionService, codesWithBinaryContentAreLeftOut) {
    std::string bytes;
    // 48 bytes cycling through values 0–15, encoded as a binary QR code; only the text code next
    // to it may be reported.
    for (int i = 0; i < 48; ++i) {
        bytes.push_back(char(i % 16));
    }
    const QImage binary =
        codeImage(BarcodeFormat::QRCode, bytes, 3, 4, ZXing::CharacterSet::BINARY);
    const QImage text = codeImage(BarcodeFormat::QRCode, "text", 3);
    const auto answer = detect(
        pageWith(QSize(700, 300), {{binary, QPoint(20, 20)}, {text, QPoint(400, 20)}}, false));
    ASSERT_TRUE(answer.value.has_value());
    EXPECT_EQ(payloads(*answer.value), QStringList{"text"});
}

TEST(VisionService, invertedAndSmallCodesAreFound) {
    const QImage inverted = invertedImage(codeImage(BarcodeFormat::QRCode, "inverted", 3));
    const QImage small = codeImage(BarcodeFormat::Aztec, "small", 2, 2);
    const auto answer =
        detect(pageWith(QSize(1280, 720), {{inverted, QPoint(900, 400)}, {small, QPoint(60, 80)}},
                        true, QColor("#1e1e1e")));
    ASSERT_TRUE(answer.value.has_value());
    // small, at (60,80), comes before inverted, at (900,400), on the dark page.
    EXPECT_EQ(payloads(*answer.value), (QStringList{"small", "inverted"}));
}

TEST(VisionService, noCodesInEmptyTinyOrPlainPicturesLater) {
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::black);
    // A picture of plain text, with no code in it, must give an empty list just like the null and
    // one-pixel pictures.
    for (const QImage& image : {QImage(), pixel, textPicture({"No code here"})}) {
        const auto answer = detect(image);
        ASSERT_TRUE(answer.value.has_value());
        EXPECT_TRUE(answer.value->empty());
        EXPECT_TRUE(answer.onMainThread);
        EXPECT_FALSE(answer.insideTheCall);
    }
}

// The recognize-text program: what the OCR command would copy, and a missing language package
// reported by name, with no crash.
TEST(RecognizeTextProgram, printsTheTextOrNamesTheMissingPackage) {
#ifndef RECOGNIZE_TEXT
    // Skipped rather than failed when the build defines no path to the program.
    GTEST_SKIP() << "this flavour builds no programs of bench/";
#else
    QTemporaryDir folder;
    const QString picture = folder.filePath("text.png");
    ASSERT_TRUE(textPicture({"First line", "Second line"}).save(picture));
    QProcess run;
    run.start(RECOGNIZE_TEXT, {picture});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    // Same joining as the service: lines separated by a line feed, with no trailing one.
    EXPECT_EQ(run.readAllStandardOutput(), QByteArray("First line\nSecond line"));

    QTemporaryDir empty;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // TESSDATA_PREFIX is where Tesseract looks for language data; pointing it at an empty folder
    // makes the language data missing.
    environment.insert("TESSDATA_PREFIX", empty.path());
    run.setProcessEnvironment(environment);
    run.start(RECOGNIZE_TEXT, {picture});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << "it crashed";
    // Exit code 2 with empty standard output marks the missing-package case; standard error must
    // name the Spanish package to install.
    EXPECT_EQ(run.exitCode(), 2);
    EXPECT_TRUE(run.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(
        run.readAllStandardError().contains("install the Debian package tesseract-ocr-spa"));
#endif
}

TEST(ReadCodesProgram, printsSymbologyTabPayloadPerCodeInOrder) {
#ifndef READ_CODES
    GTEST_SKIP() << "this flavour builds no programs of bench/";
#else
    QTemporaryDir folder;
    const QString picture = folder.filePath("codes.png");
    // The payload holds a real line feed, which the program must print escaped as backslash-n so
    // that each code stays on one line.
    const QImage first = codeImage(BarcodeFormat::QRCode, "line one\nline two", 3);
    const QImage second = codeImage(BarcodeFormat::Aztec, "https://example.com", 3, 0);
    ASSERT_TRUE(
        pageWith(QSize(700, 700), {{second, QPoint(80, 420)}, {first, QPoint(300, 60)}}, false)
            .save(picture));
    QProcess run;
    run.start(READ_CODES, {picture});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0);
    // One line per code, each ending in a line feed: symbology, tab, payload; the QR code at y=60
    // comes before the Aztec code at y=420, even though it was placed second.
    EXPECT_EQ(run.readAllStandardOutput(),
              QByteArray("QRCode\tline one\\nline two\nAztec\thttps://example.com\n"));
#endif
}
