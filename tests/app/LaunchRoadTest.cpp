/*
 * Checks how the program picks its launch road from the environment and how its command line
 * behaves. chooseLaunchRoad gets a minimal environment and a working folder for each RoadCase. The
 * cases fix that the editor variable wins over the render one, that an empty value still counts
 * and resolves to the working folder, that a relative path is joined to that folder whatever its
 * extension, and that only the exact, case-sensitive names count. The command-line tests run the
 * built binary without a display and check the exit status and output for --help, --version, an
 * unknown option and --autostart.
 */
#include "app/LaunchRoad.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Kind = LaunchRoad::Kind;

// Each row holds a name that labels the test, the variables added to the environment, and the
// expected kind and output path.
struct RoadCase {
    const char* name;
    std::vector<std::pair<QString, QString>> variables;
    Kind kind;
    QString path;
    // PrintTo makes gtest print only the case name in failure messages, instead of the struct's
    // bytes.
    friend void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class LaunchRoads : public testing::TestWithParam<RoadCase> {};

TEST_P(LaunchRoads, environmentPicksTheRoad) {
    QProcessEnvironment environment;
    // The environment starts with nothing but PATH, so no inherited variable reaches
    // chooseLaunchRoad.
    environment.insert("PATH", "/usr/bin");
    for (const auto& [name, value] : GetParam().variables) {
        environment.insert(name, value);
    }
    // The second argument is the folder against which relative output paths are resolved.
    const LaunchRoad road = chooseLaunchRoad(environment, "/home/ada/work");
    EXPECT_EQ(road.kind, GetParam().kind);
    EXPECT_EQ(road.outputPath, GetParam().path);
}

// The last argument names each instance after its case, for example
// Environments/LaunchRoads.environmentPicksTheRoad/editorWinsOverRender.
INSTANTIATE_TEST_SUITE_P(Environments, LaunchRoads,
                         testing::Values(RoadCase{"neither", {}, Kind::normal, ""},
                                         RoadCase{"renderAbsolute",
                                                  {{"PICTAVO_RENDER_TEST", "/tmp/out.png"}},
                                                  Kind::renderSelfTest,
                                                  "/tmp/out.png"},
                                         RoadCase{"renderRelativeAnyExtension",
                                                  {{"PICTAVO_RENDER_TEST", "shots/out.data"}},
                                                  Kind::renderSelfTest,
                                                  "/home/ada/work/shots/out.data"},
                                         RoadCase{"renderEmptyStillCounts",
                                                  {{"PICTAVO_RENDER_TEST", ""}},
                                                  Kind::renderSelfTest,
                                                  "/home/ada/work"},
                                         RoadCase{"editorWinsOverRender",
                                                  {{"PICTAVO_RENDER_TEST", "/tmp/r.png"},
                                                   {"PICTAVO_EDITOR_TEST", "/tmp/e.png"}},
                                                  Kind::editorSelfTest,
                                                  "/tmp/e.png"},
                                         RoadCase{"editorEmptyStillCounts",
                                                  {{"PICTAVO_EDITOR_TEST", ""}},
                                                  Kind::editorSelfTest,
                                                  "/home/ada/work"},
                                         RoadCase{"similarNamesDoNot",
                                                  {{"PICTAVO_RENDER", "x"},
                                                   {"pictavo_render_test", "x"}},
                                                  Kind::normal,
                                                  ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// `pictavo --help` and `--version` answer without a display, as on a terminal over SSH.
TEST(CommandLine, helpNamesTheSelfTestOutputPathsAndVersionAnswersWithoutADisplay) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All three display variables are removed so that the binary cannot reach any display and must
    // answer before any GUI starts.
    environment.remove("DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("WAYLAND_DISPLAY");
    // Each run waits up to ten seconds and returns the exit code along with standard output only.
    const auto run = [&](const QStringList& arguments) {
        QProcess pictavo;
        pictavo.setProcessEnvironment(environment);
        pictavo.start(PICTAVO_BINARY, arguments);
        EXPECT_TRUE(pictavo.waitForFinished(10000));
        return std::pair(pictavo.exitCode(), QString::fromUtf8(pictavo.readAllStandardOutput()));
    };
    const auto [helpStatus, help] = run({"--help"});
    EXPECT_EQ(helpStatus, 0);
    EXPECT_TRUE(help.contains("PICTAVO_EDITOR_TEST=OUTPUT.png")) << help.toStdString();
    EXPECT_TRUE(help.contains("PICTAVO_RENDER_TEST=OUTPUT.png"));
    EXPECT_TRUE(help.contains("overwritten"));
    const auto [versionStatus, version] = run({"--version"});
    EXPECT_EQ(versionStatus, 0);
    // The version answer must be exactly one line: the name, three dot-separated numbers and a
    // newline.
    EXPECT_TRUE(QRegularExpression(R"(^Pictavo \d+\.\d+\.\d+\n$)").match(version).hasMatch())
        << version.toStdString();
    EXPECT_EQ(run({"--no-such-option"}).first, 64);
}

// `pictavo --autostart on|off` as a user types it: the login entry names this very program, is
// gone again after off, and a mistake is a clear message with nothing written.
TEST(CommandLine, autostartOnAndOffWriteAndRemoveTheLoginEntry) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    // The entry is expected under XDG_CONFIG_HOME, which the run environment points inside the
    // temporary home.
    const QString entry = home.filePath("config/autostart/io.github.pictavo.Pictavo.desktop");
    struct Run {
        int status;
        QString output;
        QString error;
    };
    const auto run = [&](const QStringList& arguments) {
        QProcess pictavo;
        pictavo.setProcessEnvironment(environment);
        pictavo.start(PICTAVO_BINARY, arguments);
        EXPECT_TRUE(pictavo.waitForFinished(10000));
        return Run{pictavo.exitCode(), QString::fromUtf8(pictavo.readAllStandardOutput()),
                   QString::fromUtf8(pictavo.readAllStandardError())};
    };

    const Run on = run({"--autostart", "on"});
    EXPECT_EQ(on.status, 0) << on.error.toStdString();
    EXPECT_TRUE(on.output.contains(entry)) << on.output.toStdString();
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The Exec line must hold the binary's canonical path, with symlinks resolved, as a whole line
    // of the entry.
    const QString exec = "Exec=" + QFileInfo(PICTAVO_BINARY).canonicalFilePath();
    EXPECT_TRUE(QString::fromUtf8(written.readAll()).split('\n').contains(exec));
    written.close();

    // Both --autostart=off and --autostart off are accepted, and turning it off a second time also
    // succeeds, so off with no entry is not an error.
    EXPECT_EQ(run({"--autostart=off"}).status, 0);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(run({"--autostart", "off"}).status, 0);

    for (const QStringList& wrong : {QStringList{"--autostart"}, QStringList{"--autostart", "yes"},
                                     QStringList{"--autostart="}}) {
        const Run mistake = run(wrong);
        // A missing value, an unknown value and an empty value after = each exit with 64 and the
        // same message.
        EXPECT_EQ(mistake.status, 64) << wrong.join(' ').toStdString();
        EXPECT_TRUE(mistake.error.contains("--autostart takes on or off"))
            << mistake.error.toStdString();
    }
    EXPECT_FALSE(QFile::exists(entry));

    // A file where the autostart folder belongs stays as it is.
    QFile blocker(home.filePath("config/autostart"));
    // rmpath also removes the now-empty config parent, so config is created again before a plain
    // file takes the autostart folder's name.
    ASSERT_TRUE(QDir(home.path()).rmpath("config/autostart"));
    ASSERT_TRUE(QDir(home.path()).mkpath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Run blocked = run({"--autostart", "on"});
    // A folder that cannot be created exits with 1, unlike the 64 of a usage mistake, and the
    // blocking file must be left as a file.
    EXPECT_EQ(blocked.status, 1);
    EXPECT_TRUE(blocked.error.startsWith("pictavo: cannot create the folder"))
        << blocked.error.toStdString();
    EXPECT_TRUE(QFileInfo(blocker.fileName()).isFile());
}
