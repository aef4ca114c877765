// Save and Copy inside the test process: the failure paths a person cannot easily provoke.
#include "toasts/ClickThroughView.h"
#include "toasts/ToastCenter.h"
#include "editor/AnnotationCanvasView.h"
#include "editor/EditorWindowController.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/Pixels.h"
#include "support/TempHome.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

class EditorOutput : public testing::Test {
protected:
    void SetUp() override {
        ToastCenter::shared().setTimeScale(1000);
        editor = std::make_unique<EditorWindowController>(noiseImage(300, 200), QSizeF(1440, 900));
    }
    void TearDown() override {
        // Dismissed, then deleted at once: a card already on screen would otherwise fade out at
        // the stretched time scale and outlive the test.
        while (!ToastCenter::shared().panels().empty()) {
            ToastPanel* panel = ToastCenter::shared().panels().front();
            panel->card()->onClick();
            delete panel;
        }
        ToastCenter::shared().setTimeScale(1);
    }
    static QString lastToast() {
        const auto& panels = ToastCenter::shared().panels();
        return panels.empty() ? QString() : panels.back()->message();
    }
    QStringList folderEntries() const {
        return QDir(home.path() + "/Pictures/Pictavo").entryList(QDir::Files);
    }

    TempHome home;
    std::unique_ptr<EditorWindowController> editor;
};

} // namespace

TEST_F(EditorOutput, saveWritesTheRenderedImage) {
    editor->canvas()->setTool(Tool::rectangle);
    editor->canvas()->mouseDown({10, 10});
    editor->canvas()->mouseDragged({100, 100});
    editor->canvas()->mouseUp();
    editor->saveTapped();
    ASSERT_TRUE(runEventLoopUntil([] { return lastToast() == "Saved"; }));
    const QStringList files = folderEntries();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QImage(home.path() + "/Pictures/Pictavo/" + files[0])
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied),
              *editor->canvas()->renderRep());
}

TEST_F(EditorOutput, saveIntoABlockedFolderFailsAndLeavesNothing) {
    QDir().mkpath(home.path() + "/Pictures");
    QFile blocker(home.path() + "/Pictures/Pictavo");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    editor->saveTapped();
    ASSERT_TRUE(runEventLoopUntil([] { return lastToast() == "Save failed"; }));
    EXPECT_EQ(ToastCenter::shared().panels().back()->kind(), ToastKind::error);
    EXPECT_EQ(QDir(home.path() + "/Pictures").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"Pictavo"});
}

TEST_F(EditorOutput, twoSavesInTheSameSecondKeepBothFiles) {
    editor->saveTapped();
    editor->canvas()->setTool(Tool::check);
    editor->canvas()->mouseDown({50, 50});
    editor->saveTapped();
    ASSERT_TRUE(runEventLoopUntil([&] { return folderEntries().size() == 2; }))
        << folderEntries().join(", ").toStdString();
    const QStringList files = folderEntries();
    const QString stamped = files[0].left(33); // "Screenshot yyyy-MM-dd at HH.mm.ss"
    if (stamped == files[1].left(33)) {
        EXPECT_EQ(QSet<QString>(files.begin(), files.end()),
                  QSet<QString>({stamped + ".png", stamped + " (2).png"}));
    }
    // The second file is the second edit, not a copy of the first.
    EXPECT_NE(QImage(home.path() + "/Pictures/Pictavo/" + files[0]),
              QImage(home.path() + "/Pictures/Pictavo/" + files[1]));
}

TEST_F(EditorOutput, anUploadWhoseSaveFailsSaysSoAndSendsNothing) {
    LoopbackHttpServer server([](const auto&) { return LoopbackHttpServer::reply(200); });
    QDir().mkpath(home.path() + "/.config/pictavo");
    QFile config(home.path() + "/.config/pictavo/config.json");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(R"({"share": {"uploadURL": "%1"}})").arg(server.url()).toUtf8());
    config.close();
    QDir().mkpath(home.path() + "/Pictures");
    QFile blocker(home.path() + "/Pictures/Pictavo");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    editor->shareTapped();
    ASSERT_TRUE(runEventLoopUntil([] { return lastToast() == "Save failed"; }));
    runEventLoopUntil([] { return false; }, 300);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(ToastCenter::shared().panels().size(), 1u) << "no upload toast follows";
}

TEST_F(EditorOutput, aFullDiskFailsTheSaveWithoutAPartialFile) {
    // A file size limit stands in for a full disk: writes past 1 KB fail with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit tiny = previous;
    tiny.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &tiny);
    editor->saveTapped();
    const bool reported = runEventLoopUntil([] { return lastToast() == "Save failed"; });
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_TRUE(reported);
    EXPECT_TRUE(folderEntries().isEmpty()) << folderEntries().join(", ").toStdString();
}

TEST_F(EditorOutput, copyPutsOnlyTheFullSizeImageOnTheClipboard) {
    QGuiApplication::clipboard()->setText("earlier text");
    editor->copyTapped();
    EXPECT_EQ(lastToast(), "Copied to clipboard");
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->hasText());
    const QImage copied = QImage::fromData(data->data("image/png"), "PNG");
    EXPECT_EQ(copied.size(), QSize(300, 200));
    EXPECT_EQ(copied.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              *editor->canvas()->renderRep());
}
