#include "toasts/ToastCenter.h"

#include "toasts/ClickThroughView.h"
#include "support/EventLoop.h"
#include "support/FullScreenWindow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class Toasts : public testing::Test {
protected:
    void SetUp() override {
        center().setTimeScale(0.02); // 3 s becomes 60 ms
        ASSERT_TRUE(runEventLoopUntil([] { return ToastCenter::shared().panels().empty(); }, 3000));
    }
    void TearDown() override {
        center().setTimeScale(0.02);
        while (!center().panels().empty()) {
            center().panels().front()->card()->onClick(); // as a person clicking each card away
        }
        center().setTimeScale(1);
    }
    static ToastCenter& center() { return ToastCenter::shared(); }
};

} // namespace

TEST_F(Toasts, repeatsMergeAndAnotherKindStacks) {
    center().setTimeScale(100); // nothing times out during the test
    center().show(ToastKind::success, "Saved");
    center().show(ToastKind::success, "Saved", ToastAction{"Reveal", [] {}});
    ASSERT_EQ(center().panels().size(), 1u);
    EXPECT_EQ(center().panels()[0]->button(), nullptr) << "the repeat's action is dropped";
    center().show(ToastKind::error, "Saved");
    EXPECT_EQ(center().panels().size(), 2u);
}

TEST_F(Toasts, fifthEvictsTheOldestAndTheStackHangsFromTheTop) {
    center().setTimeScale(100);
    for (const char* m : {"one", "two", "three", "four", "five"}) {
        center().show(ToastKind::info, m);
    }
    const auto& panels = center().panels();
    ASSERT_EQ(panels.size(), 4u);
    EXPECT_EQ(panels.front()->message(), "two");
    EXPECT_EQ(panels.back()->message(), "five");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(panels[0]->y(), screen.top() + 56);
    for (std::size_t i = 1; i < panels.size(); ++i) {
        EXPECT_EQ(panels[i]->y(), panels[i - 1]->y() + panels[i - 1]->height() + 10);
    }
    for (ToastPanel* p : panels) {
        EXPECT_NEAR(p->x() + p->width() / 2.0, screen.center().x() + 0.5, 1);
        EXPECT_FALSE(p->isActiveWindow()) << "a toast never takes the focus";
    }
}

TEST_F(Toasts, displayTimesFollowTheKind) {
    center().setTimeScale(0.2); // success 600 ms, warning 1000 ms, error 1200 ms: far enough
                                // apart that a busy machine keeps them in order
    QElapsedTimer clock;
    clock.start();
    center().show(ToastKind::success, "s");
    center().show(ToastKind::error, "e");
    center().show(ToastKind::warning, "w");
    std::map<QString, qint64> gone;
    runEventLoopUntil([&] {
        for (const char* m : {"s", "e", "w"}) {
            const bool shown = std::any_of(center().panels().begin(), center().panels().end(),
                                           [&](ToastPanel* p) { return p->message() == m; });
            if (!shown && !gone.count(m)) {
                gone[m] = clock.elapsed();
            }
        }
        return gone.size() == 3;
    });
    ASSERT_EQ(gone.size(), 3u);
    EXPECT_GE(gone["s"], 590);
    EXPECT_LT(gone["s"], gone["w"]);
    EXPECT_LT(gone["w"], gone["e"]);
    EXPECT_GE(gone["e"], 1190);
}

TEST_F(Toasts, hoverHoldsTheCardAndLeavingRestartsTheTime) {
    center().show(ToastKind::success, "hover me");
    ToastPanel* panel = center().panels().back();
    ASSERT_TRUE(runEventLoopUntil([&] { return panel->isVisible(); })); // shown on the next turn
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(panel, &enter);
    EXPECT_FALSE(panel->isTimerRunning());
    QTest::qWait(150); // well past its 60 ms
    ASSERT_EQ(center().panels().size(), 1u);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(panel, &leave);
    EXPECT_TRUE(panel->isTimerRunning());
    EXPECT_TRUE(runEventLoopUntil([&] { return center().panels().empty(); }, 2000));
}

TEST_F(Toasts, clickOnTheCardDismissesWithoutTheActionButtonRunsItFirst) {
    center().setTimeScale(100);
    int ran = 0;
    center().show(ToastKind::warning, "card", ToastAction{"Open Config", [&] { ++ran; }});
    ToastPanel* first = center().panels().back();
    first->card()->onClick();
    EXPECT_TRUE(center().panels().empty());
    EXPECT_EQ(ran, 0);

    bool dismissedAfter = false;
    center().show(ToastKind::warning, "button", ToastAction{"Open", [&] {
                                                                ++ran;
                                                                dismissedAfter =
                                                                    !center().panels().empty();
                                                            }});
    ToastPanel* second = center().panels().back();
    ASSERT_NE(second->button(), nullptr);
    EXPECT_EQ(second->button()->text(), "Open");
    second->button()->click();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(dismissedAfter) << "the action runs before the card goes";
    EXPECT_TRUE(center().panels().empty());
}

TEST_F(Toasts, longMessagesWrapToTwoLinesWithAnEllipsisAndErrorsAreAnnounced) {
    center().setTimeScale(100);
    const QString longText =
        QString("Upload failed: ") + QString("the server said something long ").repeated(8);
    center().show(ToastKind::error, longText);
    ToastPanel* panel = center().panels().back();
    const QString shown = panel->label()->text();
    EXPECT_EQ(shown.count('\n'), 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(panel->width(), 460);
    EXPECT_EQ(panel->accessibleName(), "Error. " + longText);
    center().show(ToastKind::info, "ok");
    EXPECT_EQ(center().panels().back()->size(), QSize(220, 52));
    EXPECT_EQ(center().panels().back()->accessibleName(), "ok");
}

TEST_F(Toasts, aBurstOfAHundredNeverHoldsMoreThanFourCards) {
    center().setTimeScale(1);
    std::vector<QPointer<ToastPanel>> made;
    for (int i = 0; i < 100; ++i) {
        center().show(ToastKind::info, QString("burst %1").arg(i));
        made.emplace_back(center().panels().back());
        ASSERT_LE(center().panels().size(), 4u);
    }
    // Evicted cards fade out and delete themselves.
    const auto alive = [&] {
        return std::count_if(made.begin(), made.end(), [](const auto& p) { return !p.isNull(); });
    };
    // Deletion waits for an event loop; the test's own loop is not one, so it is flushed here.
    EXPECT_TRUE(runEventLoopUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive() <= 4;
    })) << alive()
        << " cards still alive";
}

TEST_F(Toasts, stayAboveAFocusedFullScreenWindowWithoutBlackCorners) {
    center().setTimeScale(100);
    FullScreenWindow player(Qt::white);
    ASSERT_TRUE(player.showFocused());
    center().show(ToastKind::info, "above the player");
    ToastPanel* panel = center().panels().back();
    ASSERT_TRUE(runEventLoopUntil([&] { return panel->isVisible(); }));
    FullScreenWindow::settle();
    const QRect card = panel->geometry();
    // The card's dark face shows; its rounded-off corner shows the window beneath, not black.
    const auto isCardFace = [](QRgb p) { return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60; };
    EXPECT_TRUE(isCardFace(FullScreenWindow::screenPixel(card.center())));
    EXPECT_EQ(FullScreenWindow::screenPixel(card.topLeft()), qRgb(255, 255, 255));
    EXPECT_EQ(FullScreenWindow::screenPixel(card.bottomRight()), qRgb(255, 255, 255));
    EXPECT_FALSE(panel->isActiveWindow());
    EXPECT_TRUE(player.isActiveWindow()) << "a toast never takes the focus";

    // The player brought to the front again still stays under the card.
    ASSERT_TRUE(player.focus());
    EXPECT_TRUE(isCardFace(FullScreenWindow::screenPixel(card.center())));
}

TEST_F(Toasts, labelAndButtonUseThirteenAndTwelvePixelFonts) {
    center().setTimeScale(100);
    center().show(ToastKind::success, "Saved", ToastAction{"Reveal", [] {}});
    ToastPanel* panel = center().panels().back();
    EXPECT_EQ(QFontInfo(panel->label()->font()).pixelSize(), 13);
    EXPECT_EQ(QFontInfo(panel->button()->font()).pixelSize(), 12);
}

// Runs in a child process of this test program (see the next test), on Qt's offscreen platform:
// no X connection, as on a Wayland session.
TEST(ToastsWithoutX, showAndFadeAway) {
    if (qEnvironmentVariable("PICTAVO_TEST_CHILD") != "offscreen") {
        GTEST_SKIP() << "runs only as the child of workWithoutAnXConnection";
    }
    ToastCenter::shared().setTimeScale(0.02);
    ToastCenter::shared().show(ToastKind::error, "no X here", ToastAction{"Open", [] {}});
    EXPECT_TRUE(runEventLoopUntil([] { return ToastCenter::shared().panels().empty(); }, 3000));
}

TEST(ToastsWithoutX, workWithoutAnXConnection) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("PICTAVO_TEST_CHILD", "offscreen");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ToastsWithoutX.showAndFadeAway"});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

// Real cards as shown: where the icon, the words and the button sit, and the limits of the card.
struct CardCase {
    const char* name;
    QString message;
    const char* button; // none when null
    friend void PrintTo(const CardCase& c, std::ostream* os) { *os << c.name; }
};

class ToastCards : public testing::TestWithParam<CardCase> {
protected:
    void TearDown() override {
        while (!ToastCenter::shared().panels().empty()) {
            ToastCenter::shared().panels().front()->card()->onClick();
        }
        ToastCenter::shared().setTimeScale(1);
    }
};

TEST_P(ToastCards, fitTheirWordsAndButtonWithinTheLimits) {
    const CardCase& c = GetParam();
    ToastCenter::shared().setTimeScale(100);
    ToastCenter::shared().show(ToastKind::success, c.message,
                               c.button != nullptr ? std::optional(ToastAction{c.button, [] {}})
                                                   : std::nullopt);
    ToastPanel* card = ToastCenter::shared().panels().back();
    const QRect label = card->label()->geometry();
    const QString shown = card->label()->text();
    const QFontMetrics metrics(card->label()->font());

    EXPECT_GE(card->width(), 220);
    EXPECT_LE(card->width(), 460);
    EXPECT_GE(card->height(), 52);
    EXPECT_EQ(label.left(), 44) << "the words start 44 points in, right of the 20-point icon";
    EXPECT_NEAR(label.top() + label.height() / 2.0, card->height() / 2.0, 1)
        << "centred vertically";
    for (const QString& line : shown.split('\n')) {
        EXPECT_LE(metrics.horizontalAdvance(line), label.width()) << "no line is cut by the box";
    }
    const int lines = int(shown.count('\n')) + 1;
    EXPECT_LE(lines, 2);
    if (lines == 2) {
        EXPECT_EQ(card->height(), label.height() + 24);
    }
    const bool elided = shown.endsWith(QChar(0x2026)) && !c.message.endsWith(QChar(0x2026));
    EXPECT_EQ(elided, metrics.horizontalAdvance(c.message) > 2 * 300)
        << "only a message longer than two 300-point lines is cut";
    const int rightOfWords = label.right() + 1;
    if (QPushButton* button = card->button()) {
        EXPECT_EQ(button->text(), QString(c.button));
        EXPECT_EQ(button->geometry().right() + 1, card->width() - 14);
        EXPECT_GE(button->geometry().left(), rightOfWords + 10);
    } else if (card->width() > 220) {
        EXPECT_EQ(rightOfWords + 14, card->width()) << "the card hugs its words";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ToastCards,
    testing::Values(
        CardCase{"short", "ok", nullptr}, CardCase{"saved", "Saved", "Reveal"},
        CardCase{"medium", "Share endpoint not configured", nullptr},
        CardCase{"mediumWithButton", "Set up upload in config.json", "Open Config"},
        CardCase{"twoLines", "Upload failed: the server did not answer within sixty seconds",
                 nullptr},
        CardCase{"cut", "Capture failed: " + QString("far too long ").repeated(30), "Open"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Toasts, aRepeatGivesTheCardItsFullTimeAgain) {
    center().setTimeScale(0.2); // a success card stays 600 ms
    center().show(ToastKind::success, "Copied to clipboard");
    QTest::qWait(400);
    center().show(ToastKind::success, "Copied to clipboard");
    ASSERT_EQ(center().panels().size(), 1u);
    QTest::qWait(400); // 800 ms after the first show, 400 ms after the repeat
    EXPECT_EQ(center().panels().size(), 1u) << "the repeat restarted the card's time";
    EXPECT_TRUE(runEventLoopUntil([&] { return center().panels().empty(); }, 3000));
}
