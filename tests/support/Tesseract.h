#pragma once

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Real OCR of a picture with the tesseract command (a test dependency: a missing one fails the
// test instead of passing it quietly). `psm` is tesseract's page segmentation mode: 7 reads one
// line, 6 a block.
inline QString readTextWithTesseract(const QImage& image, int psm = 7) {
    if (QStandardPaths::findExecutable("tesseract").isEmpty()) {
        ADD_FAILURE() << "tesseract is not installed (scripts/setup installs it)";
        return {};
    }
    QTemporaryDir folder;
    const QString path = folder.filePath("ocr.png");
    if (!image.save(path)) {
        ADD_FAILURE() << "could not write the picture for OCR";
        return {};
    }
    QProcess tesseract;
    tesseract.start("tesseract", {path, "stdout", "--psm", QString::number(psm), "-l", "eng"});
    if (!tesseract.waitForFinished(60000) || tesseract.exitCode() != 0) {
        ADD_FAILURE() << "tesseract failed: " << tesseract.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(tesseract.readAllStandardOutput()).trimmed();
}
