// The tray menu as built: its items, keys, enabling and the stored audio setting.
#include "app/StatusBarController.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace {

// One menu row as the test compares it. A separator becomes "—" with empty keys.
struct MenuRow {
    QString title;
    QString keys; // as the desktop shows them
    bool enabled;
};

// Lists the menu's actions in order. Shortcuts are written in NativeText form, so they match
// strings such as "Ctrl+Shift+2".
std::vector<MenuRow> rows(const QMenu& menu) {
    std::vector<MenuRow> list;
    for (const QAction* action : menu.actions()) {
        list.push_back({action->isSeparator() ? QStringLiteral("—") : action->text(),
                        action->shortcut().toString(QKeySequence::NativeText),
                        action->isEnabled()});
    }
    return list;
}

// Removes the stored captureAudio value before and after each test. The "missing" case therefore
// really starts without the key, and no test leaves its value behind.
class Settings : public testing::Test {
protected:
    void SetUp() override { QSettings().remove("captureAudio"); }
    void TearDown() override { QSettings().remove("captureAudio"); }
};

} // namespace

// The expected list is the whole menu from top to bottom, separators included. The version row is
// the only disabled one.
TEST(TrayMenu, holdsTheTwelveItemsWithTheirKeysInOrder) {
    StatusBarController controller;
    const std::vector<MenuRow> expected = {
        {"Capture Area", "Ctrl+Shift+2", true},
        {"Capture Full Screen", "Ctrl+Shift+3", true},
        {"—", "", true},
        {"Start Screen Recording", "Ctrl+Alt+R", true},
        {"Start GIF Recording", "Ctrl+Alt+G", true},
        {"Record System Audio", "", true},
        {"—", "", true},
        {"OCR / Read QR", "Ctrl+Shift+O", true},
        {"Pin Clipboard Image", "", true},
        {"Open Image to Pin\u2026", "", true},
        {"—", "", true},
        {"Open Save Folder", "", true},
        {"Screen Recording Permission\u2026", "", true},
        {"—", "", true},
        {"Pictavo " + StatusBarController::appVersion(), "", false},
        {"Quit Pictavo", "Ctrl+Q", true},
    };
    const std::vector<MenuRow> actual = rows(*controller.menu());
    // The size is checked with ASSERT first, so the index loop cannot read past the end of actual.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].title, expected[i].title) << "row " << i;
        EXPECT_EQ(actual[i].keys, expected[i].keys) << "row " << i;
        EXPECT_EQ(actual[i].enabled, expected[i].enabled) << "row " << i;
    }
    // The version must look like "v1.2.3": a "v" followed by three numbers separated by dots.
    EXPECT_TRUE(QRegularExpression(R"(^v\d+\.\d+\.\d+$)")
                    .match(StatusBarController::appVersion())
                    .hasMatch());
    EXPECT_FALSE(controller.statusItem()->icon().isNull());
    // Every enabled action that is not a separator needs an icon. The disabled version row is
    // exempt.
    for (const QAction* action : controller.menu()->actions()) {
        if (!action->isSeparator() && action->isEnabled()) {
            EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        }
    }
}

// Only a stored Boolean false turns audio off. A missing value, the string "banana" and the
// integer 0 all read as true.
TEST_F(Settings, captureAudioIsTrueUnlessStoredAsFalse) {
    EXPECT_TRUE(StatusBarController::captureAudio()) << "missing";
    QSettings().setValue("captureAudio", false);
    EXPECT_FALSE(StatusBarController::captureAudio());
    QSettings().setValue("captureAudio", "banana");
    EXPECT_TRUE(StatusBarController::captureAudio()) << "not a Boolean";
    QSettings().setValue("captureAudio", 0);
    EXPECT_TRUE(StatusBarController::captureAudio()) << "a number is not a Boolean either";
}

TEST_F(Settings, toggleAudioTwiceComesBackWithItsCheckMark) {
    StatusBarController controller;
    // Index 5 is the sixth row of the expected list. The ASSERT on its text catches a reordered
    // menu before the toggling is checked.
    QAction* audio = controller.menu()->actions().at(5);
    ASSERT_EQ(audio->text(), "Record System Audio");
    EXPECT_TRUE(audio->isChecked());
    // Each toggle flips the stored setting and the check mark together.
    controller.dispatch("toggleAudio");
    EXPECT_FALSE(StatusBarController::captureAudio());
    EXPECT_FALSE(audio->isChecked());
    controller.dispatch("toggleAudio");
    EXPECT_TRUE(StatusBarController::captureAudio());
    EXPECT_TRUE(audio->isChecked());
}

TEST(TrayMenu, anUnknownCommandDoesNothing) {
    StatusBarController controller;
    controller.dispatch("format disk");
    controller.dispatch("");
    // Neither an unknown command nor an empty one starts a recording.
    EXPECT_EQ(controller.active(), StatusBarController::ActiveRecording::none);
}

// What a recognition says: the first 40 characters as a reader counts them (a letter with an
// accent written as two code points, a flag of two, is one), the text's lines joined by a blank,
// and the text toast's "…" whatever the length.
TEST(RecognitionToasts, showTheFirstFortyCharactersOnOneLine) {
    const QString hundred = QString("0123456789").repeated(10);
    // Each flag is two code points that each take two UTF-16 units, so 40 flags take left(160).
    const QString flags = QString::fromUtf8("🇪🇸").repeated(45);
    const QString combining = QString::fromUtf8("e\u0301").repeated(41);
    const struct {
        QString text;
        QString textToast;
        QString codeToast;
    } cases[] = {
        {hundred, "Text copied: " + hundred.left(40) + "…", "QR copied: " + hundred.left(40)},
        {"abc", "Text copied: abc…", "QR copied: abc"},
        {"first line\nsecond", "Text copied: first line second…", "QR copied: first line\nsecond"},
        {flags, "Text copied: " + flags.left(160) + "…", "QR copied: " + flags.left(160)},
        {combining, "Text copied: " + combining.left(80) + "…", "QR copied: " + combining.left(80)},
        {" ", "Text copied:  …", "QR copied:  "},
    };
    // textToast joins the lines with a space and always ends with "…". codeToast keeps the newline
    // and adds no ellipsis. The " " case therefore shows two spaces after the colon.
    for (const auto& c : cases) {
        EXPECT_EQ(StatusBarController::textToast(c.text), c.textToast) << c.text.toStdString();
        EXPECT_EQ(StatusBarController::codeToast(c.text), c.codeToast) << c.text.toStdString();
    }
}
