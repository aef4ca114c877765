/*
 * Tests TextEngine against the installed language data, then with TESSDATA_PREFIX pointed at
 * temporary folders. lineOfText renders a known line of text for read() to recognise. DataFolder
 * redirects the data folder for one scope and restores it afterwards. Those folders hold symlinks
 * to only some of the installed data files, or files that are not models at all, so that load must
 * fail with an explanatory error instead of crashing.
 */
#include "platform/TextEngine.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One line of black text on white, large enough for any engine setting.
QImage lineOfText(const QString& text) {
    QFont font("DejaVu Sans");
    font.setPixelSize(32);
    // The width is the text's advance plus 40, leaving a 20-pixel margin each side. The height of
    // 60 leaves room around a 32-pixel font drawn with its baseline at y = 42.
    QImage image(QFontMetrics(font).horizontalAdvance(text) + 40, 60, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(20, 42, text);
    return image;
}

// Sets TESSDATA_PREFIX for the life of the object.
class DataFolder {
public:
    explicit DataFolder(const QString& path) : saved_(qgetenv("TESSDATA_PREFIX")) {
        qputenv("TESSDATA_PREFIX", path.toUtf8());
    }
    ~DataFolder() {
        // If there was no value before (or it was empty), the variable is removed rather than left
        // set to an empty string.
        if (saved_.isEmpty()) {
            qunsetenv("TESSDATA_PREFIX");
        } else {
            qputenv("TESSDATA_PREFIX", saved_);
        }
    }

private:
    QByteArray saved_;
};

QString installedData(const QString& code) {
    // PICTAVO_TESSDATA is a compile-time define naming the folder of installed language files.
    return QStringLiteral(PICTAVO_TESSDATA "/%1.traineddata").arg(code);
}

} // namespace

TEST(TextEngine, readsSpanishAndEnglishWithTheirAccents) {
    QString error;
    auto engine = TextEngine::load(TextEngine::productLanguages(), &error);
    ASSERT_NE(engine, nullptr) << error.toStdString();
    const auto lines =
        engine->read(lineOfText(QString::fromUtf8("El año de la señal")), TextEngine::Layout::line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, QString::fromUtf8("El año de la señal"));
    ASSERT_EQ(lines[0].words.size(), 5u);
    EXPECT_EQ(lines[0].words[1].text, QString::fromUtf8("año"));
    // The first word's box must end before the second's begins, so boxes are in left-to-right
    // order and do not overlap.
    EXPECT_LT(lines[0].words[0].box.right(), lines[0].words[1].box.left());
}

TEST(TextEngine, readsNothingFromEmptyOrTinyPictures) {
    QString error;
    auto engine = TextEngine::load(TextEngine::productLanguages(), &error);
    ASSERT_NE(engine, nullptr) << error.toStdString();
    // A null image, a single pixel and a large all-white page must each give no lines, whatever
    // layout is asked for.
    EXPECT_TRUE(engine->read(QImage(), TextEngine::Layout::block).empty());
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::white);
    EXPECT_TRUE(engine->read(pixel, TextEngine::Layout::line).empty());
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(engine->read(blank, TextEngine::Layout::automatic).empty());
}

// Each language file that is missing is named with the package that installs it.
TEST(TextEngine, missingLanguageDataNamesThePackageToInstall) {
    struct Case {
        QStringList present;
        const char* package;
    };
    // With no files, or only eng, the error must name the Spanish package; with only spa, the
    // English one. Each error must also name the folder that was searched.
    for (const Case& c : {Case{{}, "tesseract-ocr-spa"}, Case{{"eng"}, "tesseract-ocr-spa"},
                          Case{{"spa"}, "tesseract-ocr-eng"}}) {
        QTemporaryDir folder;
        for (const QString& code : c.present) {
            ASSERT_TRUE(QFile::link(installedData(code), folder.filePath(code + ".traineddata")));
        }
        DataFolder data(folder.path());
        QString error;
        auto engine = TextEngine::load(TextEngine::productLanguages(), &error);
        EXPECT_EQ(engine, nullptr);
        EXPECT_TRUE(error.contains(c.package)) << error.toStdString();
        EXPECT_TRUE(error.contains(folder.path())) << error.toStdString();
    }
}

TEST(TextEngine, unreadableLanguageDataIsAnErrorNotACrash) {
    QTemporaryDir folder;
    // Both expected files exist, but their contents are not a model, so loading must fail with a
    // non-empty error.
    for (const char* code : {"spa", "eng"}) {
        QFile file(folder.filePath(QString(code) + ".traineddata"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a language model");
    }
    DataFolder data(folder.path());
    QString error;
    EXPECT_EQ(TextEngine::load(TextEngine::productLanguages(), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}
