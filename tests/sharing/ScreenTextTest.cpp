#include "sharing/ScreenText.h"

#include "sharing/ScreenTextLayout.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>
#include <memory>

namespace {

std::unique_ptr<TextEngine> productEngine() {
    QString error;
    auto engine = TextEngine::load(TextEngine::productLanguages(), &error);
    EXPECT_NE(engine, nullptr) << error.toStdString();
    return engine;
}

QString folded(const QString& text) {
    return text.normalized(QString::NormalizationForm_C).simplified();
}

int editDistance(const QList<uint>& a, const QList<uint>& b) {
    std::vector<int> previous(size_t(b.size()) + 1), current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j) {
        previous[j] = int(j);
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            current[size_t(j)] =
                std::min({previous[size_t(j)] + 1, current[size_t(j) - 1] + 1,
                          previous[size_t(j) - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        }
        std::swap(previous, current);
    }
    return previous.back();
}

QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A dialog's button row as a light theme draws it: two framed grey buttons and one accent-filled
// button with white text, on the window's fill.
QImage buttonRow(QStringList titles, int accentIndex, QList<QRect>* buttons) {
    QImage image(460, 60, QImage::Format_RGB32);
    image.fill(QColor("#efefef"));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    painter.setFont(font);
    int x = 20;
    for (int i = 0; i < titles.size(); ++i) {
        const QRect button(x, 14, QFontMetrics(font).horizontalAdvance(titles[i]) + 32, 30);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter.fillPath(shape, i == accentIndex ? QColor("#3584e4") : QColor("#f6f6f6"));
        if (i != accentIndex) {
            painter.setPen(QColor("#b8b8b8"));
            painter.drawPath(shape);
        }
        painter.setPen(i == accentIndex ? Qt::white : QColor("#2e3436"));
        painter.drawText(button, Qt::AlignCenter, titles[i]);
        buttons->append(button);
        x = button.right() + 24;
    }
    return image;
}

// A check box with its label as the widget draws itself, checked or not, in a light or a dark
// palette.
QImage checkBox(const QString& label, bool checked, bool dark, int pixelSize) {
    QCheckBox box(label);
    std::unique_ptr<QStyle> style(QStyleFactory::create("Fusion"));
    box.setStyle(style.get());
    QPalette palette = style->standardPalette();
    if (dark) {
        palette.setColor(QPalette::Window, QColor("#2b2b2b"));
        palette.setColor(QPalette::WindowText, QColor("#eeeeee"));
        palette.setColor(QPalette::Base, QColor("#1e1e1e"));
        palette.setColor(QPalette::Text, QColor("#eeeeee"));
        palette.setColor(QPalette::Button, QColor("#3a3a3a"));
    }
    box.setPalette(palette);
    box.setAutoFillBackground(true);
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    box.setFont(font);
    box.setChecked(checked);
    box.resize(box.sizeHint() + QSize(24, 16));
    box.setContentsMargins(12, 8, 12, 8);
    return box.grab().toImage();
}

} // namespace

// A fixed part of the evaluation set (bench/text-samples): real Qt widgets, light and dark, 11 to
// 18 pixels, English and Spanish. Each crop is read within 3 % of its characters, all of them
// within 2 %, and every text drawn white on an accent fill is found whole.
TEST(ScreenText, readsTheEvaluationCropsWithFewErrors) {
    auto engine = productEngine();
    ASSERT_NE(engine, nullptr);
    const QDir folder(PICTAVO_TEST_DATA "/screen-text");
    const QStringList pictures = folder.entryList({"*.png"}, QDir::Files, QDir::Name);
    ASSERT_GE(pictures.size(), 8);
    long errors = 0, characters = 0;
    for (const QString& name : pictures) {
        const QString stem = folder.filePath(name.chopped(4));
        const QString want = folded(linesOf(stem + ".txt").join('\n'));
        const QString got = folded(ScreenText::read(*engine, QImage(folder.filePath(name))));
        const int e = editDistance(want.toUcs4(), got.toUcs4());
        errors += e;
        characters += want.size();
        EXPECT_LE(e * 100, want.size() * 3)
            << name.toStdString() << "\n want: " << want.toStdString()
            << "\n got:  " << got.toStdString();
        for (const QString& accent : linesOf(stem + ".accent.txt")) {
            EXPECT_TRUE(got.contains(folded(accent)))
                << name.toStdString() << ": " << accent.toStdString();
        }
    }
    EXPECT_LE(errors * 100, characters * 2) << errors << " of " << characters;
}

TEST(ScreenTextLayout, buttonRowGivesOneDarkOnWhitePiecePerButtonWithoutFrames) {
    QList<QRect> buttons;
    const QImage row = buttonRow({"Cancel", "Don't Save", "Save"}, 2, &buttons);
    const ScreenTextLayout layout(row);
    ASSERT_EQ(layout.pieces().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto& piece = layout.pieces()[size_t(i)];
        EXPECT_TRUE(buttons[i].adjusted(2, 2, -2, -2).contains(piece.box)) << "piece " << i;
        EXPECT_EQ(piece.row, 0);
        const QImage flat = layout.darkOnLight(i, 6);
        // The glyphs come out dark whatever their colour, everything around them white: no
        // frame, no fill, no neighbour.
        int darkest = 255;
        for (int y = 0; y < flat.height(); ++y) {
            for (int x = 0; x < flat.width(); ++x) {
                const int value = flat.constScanLine(y)[x];
                darkest = std::min(darkest, value);
                const bool padding =
                    x < 6 || y < 6 || x >= flat.width() - 6 || y >= flat.height() - 6;
                if (padding) {
                    ASSERT_EQ(value, 255) << "piece " << i << " at " << x << "," << y;
                }
            }
        }
        EXPECT_LT(darkest, 40) << "piece " << i;
    }
    EXPECT_EQ(layout.pieces()[2].background, QColor("#3584e4").rgb());
}

TEST(ScreenText, readsAButtonRowLeftToRight) {
    auto engine = productEngine();
    ASSERT_NE(engine, nullptr);
    QList<QRect> buttons;
    const QImage row = buttonRow({"Cancelar", "Omitir", "Guardar"}, 2, &buttons);
    EXPECT_EQ(ScreenText::read(*engine, row), "Cancelar Omitir Guardar");
}

TEST(ScreenText, resamplingKeepsFlatAreasAndTheSize) {
    QImage grey(20, 10, QImage::Format_Grayscale8);
    grey.fill(200);
    const QImage larger = ScreenText::resampled(grey, QSize(57, 31));
    ASSERT_EQ(larger.size(), QSize(57, 31));
    for (int y = 0; y < larger.height(); ++y) {
        for (int x = 0; x < larger.width(); ++x) {
            ASSERT_EQ(larger.constScanLine(y)[x], 200) << x << "," << y;
        }
    }
}

// The box of a check box is no letter: its label alone is read, checked or not.
TEST(ScreenText, checkBoxesGiveTheirLabelOnly) {
    auto engine = productEngine();
    ASSERT_NE(engine, nullptr);
    const struct {
        const char* label;
        bool checked;
        bool dark;
        int pixelSize;
    } cases[] = {
        {"Remember this device", true, false, 12}, {"Recordar este dispositivo", true, true, 13},
        {"Show hidden files", true, false, 16},    {"Mostrar archivos ocultos", true, true, 18},
        {"Start at login", false, false, 14},      {"Iniciar al arrancar", false, true, 15},
    };
    for (const auto& c : cases) {
        const QImage picture = checkBox(c.label, c.checked, c.dark, c.pixelSize);
        EXPECT_EQ(ScreenText::read(*engine, picture).toStdString(), c.label)
            << c.label << (c.checked ? ", checked" : "") << (c.dark ? ", dark" : "") << ", "
            << c.pixelSize << " px";
    }
}

// The engine reads "parse_config" as "parse config"; the underscores the picture shows stay.
TEST(ScreenText, keepsTheUnderscoresOfCode) {
    auto engine = productEngine();
    ASSERT_NE(engine, nullptr);
    for (const int pixelSize : {12, 14, 17}) {
        const QString code = QStringLiteral("let max_size = read_config(user_dir);");
        QFont font("DejaVu Sans Mono");
        font.setPixelSize(pixelSize);
        const QFontMetrics metrics(font);
        QImage image(metrics.horizontalAdvance(code) + 40, metrics.height() + 24,
                     QImage::Format_RGB32);
        image.fill(QColor("#fafafa"));
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(QColor("#24292e"));
        painter.drawText(image.rect(), Qt::AlignCenter, code);
        painter.end();
        EXPECT_EQ(ScreenText::read(*engine, image).toStdString(), code.toStdString())
            << pixelSize << " px";
    }
}

// Headings and zoomed pages: the one-pixel core of a large letter's stem ("l", "i", "d") is as
// long as the side of a field, but it is part of the letter.
TEST(ScreenText, readsTheStemsOfLargeText) {
    auto engine = productEngine();
    ASSERT_NE(engine, nullptr);
    const QString words = "Bring the little blue folder";
    for (const int pixelSize : {22, 24, 28, 32, 40}) {
        for (const bool dark : {false, true}) {
            QFont font("DejaVu Sans");
            font.setPixelSize(pixelSize);
            QImage picture(QFontMetrics(font).horizontalAdvance(words) + 40, pixelSize * 2,
                           QImage::Format_RGB32);
            picture.fill(dark ? QColor(30, 30, 30) : Qt::white);
            QPainter painter(&picture);
            painter.setFont(font);
            painter.setPen(dark ? Qt::white : Qt::black);
            painter.drawText(picture.rect(), Qt::AlignCenter, words);
            painter.end();
            EXPECT_EQ(ScreenText::read(*engine, picture), words)
                << pixelSize << " px" << (dark ? ", dark" : "");
        }
    }
}

// The engine runs a number and its unit into one word ("1.2GB") where the blank between them is
// narrow; the blank the picture shows stays, and words whose letters are widely spaced (tabular
// digits, a monospaced font) are not cut.
TEST(ScreenText, keepsTheBlankBetweenANumberAndItsUnit) {
    auto engine = productEngine();
    ASSERT_NE(engine, nullptr);
    const struct {
        const char* text;
        const char* family;
        int pixelSize;
        bool onAccent;
    } cases[] = {
        {"1.2 GB", "DejaVu Sans", 15, false},
        {"1.2 GB", "Cantarell", 17, true},
        {"12,5 %", "Cantarell", 15, true},
        {"3,0 %", "Liberation Sans", 12, false},
        {"64 MB", "Nimbus Sans", 14, false},
        {"12.5%", "DejaVu Sans", 15, false},
        {"1.1%", "Liberation Sans", 16, true},
        {"Ctrl+F11", "Cantarell", 16, false},
        {"json.load(f)", "DejaVu Sans Mono", 14, false},
    };
    for (const auto& c : cases) {
        QFont font(c.family);
        font.setPixelSize(c.pixelSize);
        const QFontMetrics metrics(font);
        QImage image(metrics.horizontalAdvance(c.text) + 24, metrics.height() + 12,
                     QImage::Format_RGB32);
        image.fill(QColor(c.onAccent ? "#3584e4" : "#ffffff"));
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(c.onAccent ? QColor(Qt::white) : QColor("#2e3436"));
        painter.drawText(image.rect(), Qt::AlignCenter, c.text);
        painter.end();
        EXPECT_EQ(ScreenText::read(*engine, image).toStdString(), c.text)
            << c.family << ", " << c.pixelSize << " px";
    }
}
