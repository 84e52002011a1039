// A map of the other tile editor as the editor's document: opened by Load or at start-up,
// lit by dragging its light, saved back into the same file, and converted by Save As.
#include <gmock/gmock.h>

#include "base/console.h"
#include "formats/tiled_source.h"
#include "shell_fixture.h"

namespace vorlane::test {
namespace {

using platform::kLeftButton;

std::string readText(const std::string& path) {
  const auto bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

struct TiledMap : ShellTest {
  TempDir dir;
  base::ConsoleCapture quiet;
  std::string path = dir.file("town.tmx"), original;

  void SetUp() override {
    ShellTest::SetUp();
    writeFile(dir.file("tiles.png"), encodePng(solidImage(8, 4, 90, 90, 90)));
    std::string csv;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) csv += (x == 0 ? "" : ",") + std::string(y == 0 ? "2" : "1");
      csv += y == 39 ? "\n" : ",\n";
    }
    original =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<map version=\"1.10\" tiledversion=\"1.10.2\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"40\" "
        "height=\"40\" tilewidth=\"4\" tileheight=\"4\" infinite=\"0\" nextlayerid=\"3\" nextobjectid=\"2\">\n"
        " <tileset firstgid=\"1\" name=\"ground\" tilewidth=\"4\" tileheight=\"4\" tilecount=\"2\" columns=\"2\">\n"
        "  <image source=\"tiles.png\" width=\"8\" height=\"4\"/>\n"
        " </tileset>\n"
        " <layer id=\"1\" name=\"Ground\" width=\"40\" height=\"40\">\n"
        "  <data encoding=\"csv\">\n" + csv + "</data>\n"
        " </layer>\n"
        " <objectgroup id=\"2\" name=\"Lamps\">\n"
        "  <object id=\"1\" name=\"lamp\" class=\"light\" x=\"100\" y=\"100\">\n"
        "   <properties>\n"
        "    <property name=\"color\" type=\"color\" value=\"#ffff8000\"/>\n"
        "   </properties>\n"
        "   <point/>\n"
        "  </object>\n"
        " </objectgroup>\n"
        "</map>\n";
    writeFile(path, std::vector<std::uint8_t>(original.begin(), original.end()));
  }

  void load(const std::string& name) {
    tk.fileAnswers = {name};
    tk.chooseMenu(g.fileMenu, app::tagOf("load"));
  }
  void drag(int x0, int y0, int x1, int y1) {
    move(g.mapCanvas, x0, y0);
    down(g.mapCanvas, kLeftButton);
    move(g.mapCanvas, (x0 + x1) / 2, (y0 + y1) / 2);
    move(g.mapCanvas, x1, y1);
    up(g.mapCanvas, kLeftButton);
  }
};

TEST_F(TiledMap, OpensDragsALightSavesItBackAndUndoGivesTheOriginalBytes) {
  load(path);
  runScript();
  ASSERT_THAT(tk.messages, ::testing::IsEmpty());
  EXPECT_EQ(shell.projectName(), path);
  EXPECT_EQ(shell.document().source()->kind(), "tmx");
  EXPECT_FALSE(shell.document().modified());
  EXPECT_EQ(tk.at(g.mainWindow).status.rfind(path, 0), 0u) << tk.at(g.mainWindow).status;
  ASSERT_EQ(shell.currentMap()->lights.size(), 1u);
  // The layer by its name, in the Layers menu and under the pointer; the tileset's tab too.
  EXPECT_THAT(tk.at(g.layersMenu).menuItems, ::testing::Contains(std::pair<std::string, int>{"Ground", app::kLayerItemTag}));
  ASSERT_EQ(shell.document().tilesets().size(), 1u);
  EXPECT_EQ(shell.document().tilesets()[0].label, "ground");
  move(g.mapCanvas, 10, 10);
  runScript();
  EXPECT_THAT(tk.at(g.mainWindow).status, ::testing::HasSubstr("Layer 1 \"Ground\" · Pixel"));

  drag(100, 100, 121, 90);
  tk.chooseMenu(g.fileMenu, app::tagOf("save"));
  runScript();
  ASSERT_THAT(tk.messages, ::testing::IsEmpty());
  EXPECT_FALSE(shell.document().modified());
  std::string moved = original;
  moved.replace(moved.find("x=\"100\" y=\"100\""), 15, "x=\"121\" y=\"90\"");
  EXPECT_EQ(readText(path), moved);

  tk.chooseMenu(g.editMenu, app::tagOf("undo"));
  tk.chooseMenu(g.fileMenu, app::tagOf("save"));
  runScript();
  EXPECT_EQ(readText(path), original);
}

TEST_F(TiledMap, OpensFromTheCommandLineAndAsksBeforeGivingUpAnEdit) {
  shell.openAtStart(path);
  EXPECT_EQ(shell.document().source()->kind(), "tmx");
  drag(100, 100, 110, 100);
  tk.questionAnswers = {2};  // Cancel
  load(dir.file("other.tmx"));
  runScript();
  ASSERT_EQ(tk.questions.size(), 1u);
  EXPECT_EQ(tk.questions[0].text, "Save changes to " + path + " before loading another map?");
  EXPECT_EQ(shell.projectName(), path);
  EXPECT_EQ(readText(path), original);
}

TEST_F(TiledMap, PointObjectsThatAreNotLightsStayInTheFileAndTheUserIsTold) {
  std::string withSpawn = original;
  withSpawn.replace(withSpawn.find(" </objectgroup>"), 0, "  <object id=\"5\" name=\"spawn\" x=\"8\" y=\"8\"><point/></object>\n");
  writeFile(path, std::vector<std::uint8_t>(withSpawn.begin(), withSpawn.end()));
  load(path);
  drag(100, 100, 110, 100);
  tk.chooseMenu(g.fileMenu, app::tagOf("save"));
  runScript();
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].kind, platform::MessageKind::Information);
  EXPECT_THAT(tk.messages[0].text, ::testing::HasSubstr("point objects other than lights are kept in the file but not shown: 1"));
  EXPECT_TRUE(shell.currentMap()->pivots.empty());
  EXPECT_NE(readText(path).find("<object id=\"5\" name=\"spawn\" x=\"8\" y=\"8\"><point/></object>"), std::string::npos);
  EXPECT_NE(readText(path).find("x=\"110\" y=\"100\""), std::string::npos);
}

TEST_F(TiledMap, SaveAsAProjectConvertsAndSaveAsAnotherSyntaxIsRefused) {
  load(path);
  tk.fileAnswers.push_back(dir.file("town.tmj"));
  tk.chooseMenu(g.fileMenu, app::tagOf("saveAs"));
  runScript();
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_THAT(tk.messages[0].text, ::testing::HasSubstr("Export As"));
  EXPECT_EQ(shell.projectName(), path);
  EXPECT_EQ(tk.fileRequests.back().filter, "TMX maps:tmx;Map files:vorl;");

  tk.messages.clear();
  tk.fileAnswers = {dir.file("town.vorl")};
  tk.chooseMenu(g.fileMenu, app::tagOf("saveAs"));
  runScript();
  ASSERT_THAT(tk.messages, ::testing::IsEmpty());
  EXPECT_EQ(shell.document().source()->kind(), "vorl");
  auto project = io::loadProjectFile(dir.file("town.vorl"));
  ASSERT_TRUE(project) << project.error();
  EXPECT_EQ(project->map->width, 40);
  EXPECT_EQ(project->map->lights.size(), 1u);
  EXPECT_EQ(readText(path), original);
}

// The lit map of a TMX map is a project: Save offers the map's name with "-lit" as a project
// file and leaves the TMX file alone.
TEST_F(TiledMap, ItsLitMapIsOfferedAsAProjectBesideIt) {
  load(path);
  runScript();
  tk.setText(g.widthField, "16");
  tk.setText(g.heightField, "16");
  tk.press(g.renderButton);
  runScript();
  EXPECT_EQ(shell.projectName(), "");
  EXPECT_EQ(shell.document().source()->kind(), "vorl");
  tk.fileRequests.clear();
  tk.fileAnswers = {dir.file("town-lit.vorl")};
  tk.chooseMenu(g.fileMenu, app::tagOf("save"));
  runScript();
  ASSERT_EQ(tk.fileRequests.size(), 1u);
  EXPECT_EQ(tk.fileRequests[0].initialPath, dir.file("town-lit.vorl"));
  EXPECT_EQ(tk.fileRequests[0].filter, "Map files:vorl;");
  EXPECT_TRUE(io::loadProjectFile(dir.file("town-lit.vorl")).ok());
  EXPECT_EQ(readText(path), original);
}

}  // namespace
}  // namespace vorlane::test
