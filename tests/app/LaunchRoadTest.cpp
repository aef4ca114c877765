#include "app/LaunchRoad.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using Kind = LaunchRoad::Kind;

struct RoadCase {
    const char* name;
    std::vector<std::pair<QString, QString>> variables;
    Kind kind;
    QString path;
    friend void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class LaunchRoads : public testing::TestWithParam<RoadCase> {};

TEST_P(LaunchRoads, environmentPicksTheRoad) {
    QProcessEnvironment environment;
    environment.insert("PATH", "/usr/bin");
    for (const auto& [name, value] : GetParam().variables) {
        environment.insert(name, value);
    }
    const LaunchRoad road = chooseLaunchRoad(environment, "/home/ada/work");
    EXPECT_EQ(road.kind, GetParam().kind);
    EXPECT_EQ(road.outputPath, GetParam().path);
}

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
    environment.remove("DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("WAYLAND_DISPLAY");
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
    EXPECT_TRUE(QRegularExpression(R"(^Pictavo \d+\.\d+\.\d+\n$)").match(version).hasMatch())
        << version.toStdString();
    EXPECT_EQ(run({"--no-such-option"}).first, 64);
}
