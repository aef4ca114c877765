#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

// Screen crops with known text for measuring recognition: real Qt widgets (menus, dialogs with
// button rows, code, paragraphs, tables, forms, lists, badges) rendered offscreen in light and
// dark themes, at 11 to 18 pixels, in English and Spanish, with several fonts.
struct TextSample {
    QString name; // unique, usable as a file name: "menu-dark-es-12px-…"
    QString kind; // "menu", "dialog", "code" …
    QImage image;
    QStringList lines;       // what a reader sees, top to bottom, left to right
    QStringList accentTexts; // texts drawn white on an accent-coloured fill
};

// Needs a QApplication (the offscreen platform is enough). Deterministic. Another `shift` deals
// the fonts, sizes, accent colours and texts to the widgets differently: a second set to check
// that figures hold beyond the set they were tuned on.
std::vector<TextSample> makeTextSamples(int shift = 0);

// Writes name.png, name.txt (the lines) and, when there are any, name.accent.txt into `folder`;
// reads them back. Samples read back have no kind beyond the name's first word.
bool writeTextSample(const TextSample& sample, const QString& folder);
std::vector<TextSample> readTextSamples(const QString& folder);
