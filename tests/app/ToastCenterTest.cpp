/*
 * Tests the toast cards in two parts. The first is the card-size rule in ToastCardGeometry,
 * checked over a table of label and button sizes. The second is the shared ToastCenter stack: it
 * merges repeats, keeps at most four cards, hangs them from the top of the screen, times them out
 * by kind, holds a card while the pointer is over it, and runs a button's action before the card
 * goes. Because the center is shared, the Toasts fixture scales time down and clicks every
 * remaining card away after each test, so no card carries over to the next.
 */
#include "app/ToastCenter.h"

#include "app/ClickThroughView.h"
#include "app/ToastCardGeometry.h"
#include "support/EventLoop.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

// One size case. PrintTo makes gtest report the case by its name.
struct CardCase {
    const char* name;
    QSizeF label;
    std::optional<QSizeF> button;
    QSizeF card;
    friend void PrintTo(const CardCase& c, std::ostream* os) { *os << c.name; }
};

class ToastCardSizes : public testing::TestWithParam<CardCase> {};

TEST_P(ToastCardSizes, followTheLabelAndButtonWithinLimits) {
    EXPECT_EQ(ToastCardGeometry::cardSize(GetParam().label, GetParam().button), GetParam().card);
}

// In this table, a 40-wide label gets the 220 minimum width, while a 200-wide label gives 258,
// which is the label plus 58. A 60-wide button adds 70 (258 to 328). A two-line label 34 high
// makes the card 58 high instead of 52. The wide case, which would reach 518, is held at 460.
INSTANTIATE_TEST_SUITE_P(
    Cards, ToastCardSizes,
    testing::Values(CardCase{"shortMessage", {40, 16}, std::nullopt, {220, 52}},
                    CardCase{"mediumMessage", {200, 16}, std::nullopt, {258, 52}},
                    CardCase{"twoLines", {300, 34}, std::nullopt, {358, 58}},
                    CardCase{"withButton", {200, 16}, QSizeF(60, 24), {328, 52}},
                    CardCase{"clampedWide", {300, 34}, QSizeF(150, 24), {460, 58}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

class Toasts : public testing::Test {
protected:
    void SetUp() override {
        center().setTimeScale(0.02); // 3 s becomes 60 ms
        // Waits up to 3 s for cards left by earlier tests to time out, since the center is shared.
        ASSERT_TRUE(runEventLoopUntil([] { return ToastCenter::shared().panels().empty(); }, 3000));
    }
    void TearDown() override {
        center().setTimeScale(0.02);
        // Clicking removes the front card from panels(), so the loop ends once the stack is empty.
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
    // The same kind with the same message merges into the existing card, even when an action is
    // given. The same text with another kind becomes a new card.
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
    // Five cards with a limit of four: the first one, "one", is evicted.
    ASSERT_EQ(panels.size(), 4u);
    EXPECT_EQ(panels.front()->message(), "two");
    EXPECT_EQ(panels.back()->message(), "five");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(panels[0]->y(), screen.top() + 56);
    for (std::size_t i = 1; i < panels.size(); ++i) {
        // The first card sits 56 px below the top of the screen. Each later card starts 10 px
        // below the bottom of the card before it.
        EXPECT_EQ(panels[i]->y(), panels[i - 1]->y() + panels[i - 1]->height() + 10);
    }
    for (ToastPanel* p : panels) {
        // QRect::center() rounds down on an even width, giving 959 for 0..1919. Adding 0.5 and
        // allowing 1 px covers that rounding.
        EXPECT_NEAR(p->x() + p->width() / 2.0, screen.center().x() + 0.5, 1);
        EXPECT_FALSE(p->isActiveWindow()) << "a toast never takes the focus";
    }
}

TEST_F(Toasts, displayTimesFollowTheKind) {
    center().setTimeScale(0.05); // success 150 ms, warning 250 ms, error 300 ms
    QElapsedTimer clock;
    clock.start();
    center().show(ToastKind::success, "s");
    center().show(ToastKind::error, "e");
    center().show(ToastKind::warning, "w");
    std::map<QString, qint64> gone;
    // Polls until all three messages are gone, recording the first moment each one is missing from
    // panels().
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
    // At this scale a success card lasts 150 ms; 135 allows 15 ms of timer slack.
    EXPECT_GE(gone["s"], 135);
    EXPECT_LT(gone["s"], gone["w"]);
    EXPECT_LT(gone["w"], gone["e"]);
    EXPECT_GE(gone["e"], 270);
}

TEST_F(Toasts, hoverHoldsTheCardAndLeavingRestartsTheTime) {
    center().show(ToastKind::success, "hover me");
    ToastPanel* panel = center().panels().back();
    ASSERT_TRUE(runEventLoopUntil([&] { return panel->isVisible(); })); // shown on the next turn
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // Entering the card stops its timer, so it outlives its 60 ms while hovered.
    QCoreApplication::sendEvent(panel, &enter);
    EXPECT_FALSE(panel->isTimerRunning());
    QTest::qWait(150); // well past its 60 ms
    ASSERT_EQ(center().panels().size(), 1u);
    QEvent leave(QEvent::Leave);
    // Leaving starts the timer again, and the card is then expected to go within 2 s.
    QCoreApplication::sendEvent(panel, &leave);
    EXPECT_TRUE(panel->isTimerRunning());
    EXPECT_TRUE(runEventLoopUntil([&] { return center().panels().empty(); }, 2000));
}

TEST_F(Toasts, clickOnTheCardDismissesWithoutTheActionButtonRunsItFirst) {
    center().setTimeScale(100);
    int ran = 0;
    center().show(ToastKind::warning, "card", ToastAction{"Open Config", [&] { ++ran; }});
    ToastPanel* first = center().panels().back();
    // A click on the card body dismisses it without running the action.
    first->card()->onClick();
    EXPECT_TRUE(center().panels().empty());
    EXPECT_EQ(ran, 0);

    bool dismissedAfter = false;
    // The action records whether the card was still listed when it ran.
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
    // A long message is cut to two lines, with one newline and a closing ellipsis, and the card
    // stays within 460 px. The accessible name keeps the full text, prefixed with "Error. ".
    EXPECT_EQ(shown.count('\n'), 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(panel->width(), 460);
    EXPECT_EQ(panel->accessibleName(), "Error. " + longText);
    center().show(ToastKind::info, "ok");
    // A short info message gets the minimum 220 × 52 card and an accessible name with no prefix.
    EXPECT_EQ(center().panels().back()->size(), QSize(220, 52));
    EXPECT_EQ(center().panels().back()->accessibleName(), "ok");
}

TEST_F(Toasts, aBurstOfAHundredNeverHoldsMoreThanFourCards) {
    // Real time, so evicted cards go through their fade and delete themselves.
    center().setTimeScale(1);
    std::vector<QPointer<ToastPanel>> made;
    for (int i = 0; i < 100; ++i) {
        center().show(ToastKind::info, QString("burst %1").arg(i));
        made.emplace_back(center().panels().back());
        // The four-card limit must hold after every single show().
        ASSERT_LE(center().panels().size(), 4u);
    }
    // Evicted cards fade out and delete themselves.
    const auto alive = [&] {
        return std::count_if(made.begin(), made.end(), [](const auto& p) { return !p.isNull(); });
    };
    // Deletion waits for an event loop; the test's own loop is not one, so it is flushed here.
    EXPECT_TRUE(runEventLoopUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Passes once no more than the four cards on screen are still alive.
        return alive() <= 4;
    })) << alive()
        << " cards still alive";
}
