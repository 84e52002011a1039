// The workspace a user's runs keep: window places and sizes, the grid, the recent files; the
// canvases following their windows' sizes; files dropped on a window; the Render window's
// progress from start to end.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "app/render_panel.h"
#include "app/workspace.h"
#include "map/view.h"
#include "shell_fixture.h"
#include "support/fixtures.h"

namespace vorlane::test {
namespace {

using ::testing::HasSubstr;
using platform::kControl;
using G = app::Gadgets;

// A shell started over its own fake toolkit, as a second run of the editor is.
struct EditorRun {
  FakeToolkit tk;
  app::Shell shell;
  explicit EditorRun(platform::Settings& settings) : shell(tk, &settings) { shell.startUp(); }
  const G& g() const { return shell.gadgets(); }
  void quit() {
    tk.questionAnswers.push_back(1);  // Discard, when asked
    tk.key('Q', kControl);
    EXPECT_EQ(shell.run(), 0);
    EXPECT_TRUE(shell.finished());
  }
};

std::tuple<int, int, int, int> frameOf(FakeToolkit& tk, platform::Handle h) {
  const FakeGadget& w = tk.at(h);
  return {w.x, w.y, w.w, w.h};
}

// Grid lines are the only cyan a frame of the map canvas draws.
bool lastFrameHasGrid(FakeToolkit& tk, platform::Handle canvas) {
  const auto& calls = tk.recording(canvas).calls;
  const auto start = std::find_if(calls.rbegin(), calls.rend(), [](const Call& c) { return c.op == Op::Clear; });
  return std::any_of(calls.rbegin(), start,
                     [](const Call& c) { return c.op == Op::Color && c.a == 0 && c.b == 255 && c.c == 255; });
}

TEST(Workspace, WindowsOpenWhereTheUserLeftThemUntilTheLayoutIsReset) {
  platform::MemorySettings settings;
  {
    EditorRun first(settings);
    first.tk.placeWindow(first.g().mainWindow, {10, 12, 900, 700, false});
    first.tk.placeWindow(first.g().tilesWindow, {30, 600, 800, 300, false});
    first.tk.placeWindow(first.g().toolsWindow, {5, 200, 110, 450, false});
    first.quit();
  }
  EXPECT_EQ(settings.values["windows/main"], "10 12 900 700 0");

  EditorRun second(settings);
  FakeToolkit& tk = second.tk;
  const G& g = second.g();
  EXPECT_EQ(frameOf(tk, g.mainWindow), std::make_tuple(10, 12, 900, 700));
  EXPECT_EQ(frameOf(tk, g.tilesWindow), std::make_tuple(30, 600, 800, 300));
  EXPECT_EQ(frameOf(tk, g.toolsWindow), std::make_tuple(5, 200, 110, 450));
  EXPECT_EQ(frameOf(tk, g.pivotsWindow), std::make_tuple(400, 300, 270, 250)) << "never moved: where it was";
  // The canvases fill what their windows give them.
  EXPECT_EQ(tk.recording(g.mapCanvas).width(), tk.innerWidth(g.mainWindow));
  EXPECT_EQ(tk.recording(g.mapCanvas).height(), tk.innerHeight(g.mainWindow) - 40);
  EXPECT_EQ(tk.recording(g.tilesetCanvas).width(), 300 + 300);
  EXPECT_EQ(tk.at(g.newSetButton).x, 405 + 300) << "the right-hand buttons stay at the right edge";

  tk.chooseMenu(g.viewMenu, app::tagOf("resetLayout"));
  EXPECT_THROW(second.shell.run(), ScriptEnded);
  EXPECT_EQ(frameOf(tk, g.mainWindow), std::make_tuple(125, 20, 580, 530));
  EXPECT_EQ(frameOf(tk, g.tilesWindow), std::make_tuple(120, 350, 500, 200));
  EXPECT_EQ(frameOf(tk, g.toolsWindow), std::make_tuple(20, 105, 110, 450));
  EXPECT_EQ(tk.recording(g.tilesetCanvas).width(), 300);
  EXPECT_EQ(tk.at(g.newSetButton).x, 405);
  EXPECT_EQ(settings.values.count("windows/main"), 0u);
}

// A setting that cannot be a window on this screen is passed over, never obeyed.
TEST(Workspace, DamagedOrOffScreenPlacesOpenTheBuiltInLayout) {
  const struct {
    const char* saved;
    std::tuple<int, int, int, int> main;
  } cases[] = {
      {"", {125, 20, 580, 530}},
      {"wide", {125, 20, 580, 530}},
      {"1 2 3", {125, 20, 580, 530}},
      {"10 10 900 700 0 7", {125, 20, 580, 530}},
      {"10 10 900 700 2", {125, 20, 580, 530}},
      {"10 10 0 0 0", {125, 20, 580, 530}},
      {"10 10 99999999999 700 0", {125, 20, 580, 530}},
      {"-2147483648 -2147483648 900 700 0", {125, 20, 580, 530}},
      {"3000 3000 900 700 0", {125, 20, 580, 530}},  // beyond the 1280 x 1024 screen
      {"-880 10 900 700 0", {125, 20, 580, 530}},    // 20 pixels left on it
      {"-800 10 900 700 0", {-800, 10, 900, 700}},   // 100 pixels: reachable
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    platform::MemorySettings settings;
    settings.values["windows/main"] = c.saved;
    settings.values["windows/tools"] = "5 5 900 900 1";  // a fixed window keeps its size
    EditorRun run(settings);
    EXPECT_EQ(frameOf(run.tk, run.g().mainWindow), c.main);
    EXPECT_EQ(frameOf(run.tk, run.g().toolsWindow), std::make_tuple(5, 5, 110, 450));
    EXPECT_FALSE(run.tk.at(run.g().toolsWindow).maximized);
  }
}

struct Canvases : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    newMap({"100", "100", "1", "16", "16"});
    runScript();
    const auto tile = makeTile();
    seedMap([&](map::Map& m) {
      for (int x = 0; x < m.width; ++x)
        for (int y = 0; y < m.height; ++y) m.setCell(x, y, 0, tile);
    });
  }
  // Tiles the last frame of the map canvas drew.
  std::size_t tilesDrawn() {
    tk.tick();
    runScript();
    const auto& calls = tk.recording(g.mapCanvas).calls;
    const auto start = std::find_if(calls.rbegin(), calls.rend(), [](const Call& c) { return c.op == Op::Clear; });
    return static_cast<std::size_t>(std::count_if(calls.rbegin(), start, [](const Call& c) { return c.op == Op::Image; }));
  }
};

TEST_F(Canvases, AMaximisedMainWindowShowsMoreOfTheMapAndZoomsToFitItsCanvas) {
  const std::size_t small = tilesDrawn();
  tk.placeWindow(g.mainWindow, {0, 0, 0, 0, true});
  const std::size_t large = tilesDrawn();
  EXPECT_EQ(tk.recording(g.mapCanvas).width(), tk.innerWidth(g.mainWindow));
  EXPECT_GT(large, small * 4) << "the frame after the resize draws the whole larger canvas";

  tk.chooseMenu(g.viewMenu, app::tagOf("zoomToFit"));
  runScript();
  const platform::Surface& s = tk.recording(g.mapCanvas);
  EXPECT_EQ(shell.mapView().zoom, map::zoomToFit(1600, 1600, s.width(), s.height()));
  EXPECT_GT(shell.mapView().zoom, map::zoomToFit(1600, 1600, 576, 530 - 2 - 20 - 20 - 16 - 40));
}

TEST(Workspace, CtrlGHidesTheGridAndTheChoiceIsRemembered) {
  platform::MemorySettings settings;
  {
    EditorRun first(settings);
    FakeToolkit& tk = first.tk;
    const G& g = first.g();
    const int tag = app::tagOf("showGrid");
    EXPECT_THAT(tk.at(g.viewMenu).checkedTags, ::testing::Contains(tag));
    first.shell.document().replaceMap("New Map", map::Map::create(4, 4, 1, 16, 16));
    tk.tick();
    EXPECT_THROW(first.shell.run(), ScriptEnded);
    EXPECT_TRUE(lastFrameHasGrid(tk, g.mapCanvas));

    tk.key('G', kControl);
    tk.tick();
    EXPECT_THROW(first.shell.run(), ScriptEnded);
    EXPECT_FALSE(lastFrameHasGrid(tk, g.mapCanvas));
    EXPECT_THAT(tk.at(g.viewMenu).checkedTags, ::testing::Not(::testing::Contains(tag)));
    EXPECT_EQ(first.shell.currentTool(), map::kNoTool) << "Ctrl+G is not G, the Bucket";
    first.quit();
  }
  EditorRun second(settings);
  EXPECT_FALSE(second.shell.workspace().gridShown());
  EXPECT_THAT(second.tk.at(second.g().viewMenu).checkedTags, ::testing::Not(::testing::Contains(app::tagOf("showGrid"))));
  second.tk.key('G', kControl);
  EXPECT_THROW(second.shell.run(), ScriptEnded);
  EXPECT_TRUE(second.shell.workspace().gridShown());
}

struct OpenFiles : ShellTest {
  TempDir dir;
  std::string project(int n) { return (dir.path() / ("map" + std::to_string(n) + ".vorl")).string(); }
  // Saves the open map under this name with Save As.
  void saveAs(const std::string& path) {
    tk.fileAnswers.push_back(path);
    tk.key('S', kControl | platform::kShift);
    runScript();
  }
  std::vector<std::string> recentItems() {
    std::vector<std::string> texts;
    for (const auto& [text, tag] : tk.at(g.recentMenu).menuItems) texts.push_back(text);
    return texts;
  }
};

TEST_F(OpenFiles, RecentFilesHoldTheLastTenAndDropAMissingOneWithANote) {
  EXPECT_EQ(recentItems(), std::vector<std::string>{app::kNoRecentFiles});
  newMap({"2", "2", "1", "16", "16"});
  for (int n = 0; n < 11; ++n) saveAs(project(n));
  saveAs(project(3));  // again: first, and once only
  std::vector<std::string> expected{project(3)};
  for (int n = 10; n > 0; --n)
    if (n != 3) expected.push_back(project(n));
  EXPECT_EQ(recentItems(), expected);

  std::filesystem::remove(project(10));
  tk.chooseMenu(g.recentMenu, app::kRecentItemTag + 1);
  runScript();
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].text, project(10) + app::kRecentFileGone);
  EXPECT_EQ(recentItems().size(), 9u);
  EXPECT_EQ(shell.projectName(), project(3));

  tk.chooseMenu(g.recentMenu, app::kRecentItemTag + 2);  // map8, unmodified document: no question
  runScript();
  EXPECT_EQ(shell.projectName(), project(8));
  EXPECT_TRUE(tk.questions.empty());
  EXPECT_EQ(recentItems().front(), project(8));
}

TEST_F(OpenFiles, ADroppedMapOpensThroughLoadAfterTheUnsavedChangesQuestion) {
  newMap({"2", "2", "1", "16", "16"});
  saveAs(project(1));
  newMap({"3", "3", "1", "16", "16"});
  runScript();
  ASSERT_TRUE(shell.document().modified());

  tk.questionAnswers.push_back(2);  // Cancel
  tk.dropFile(g.tilesWindow, project(1));
  runScript();
  ASSERT_EQ(tk.questions.size(), 1u);
  EXPECT_THAT(tk.questions[0].text, HasSubstr("before loading another map?"));
  EXPECT_EQ(shell.currentMap()->width, 3);

  tk.questionAnswers.push_back(1);  // Discard
  tk.dropFile(g.mainWindow, project(1));
  runScript();
  EXPECT_EQ(shell.currentMap()->width, 2);
  EXPECT_EQ(shell.projectName(), project(1));

  tk.dropFile(g.mainWindow, (dir.path() / "notes.txt").string());
  runScript();
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].text, "notes.txt" + std::string(app::kNotAMapFile));
  EXPECT_EQ(tk.questions.size(), 2u);

  // Tiled maps go the same way: here one that is not there.
  tk.dropFile(g.mainWindow, (dir.path() / "gone.TMX").string());
  runScript();
  EXPECT_EQ(tk.messages.size(), 2u);
  EXPECT_EQ(shell.projectName(), project(1));
}

struct RenderProgress : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    newMap({"2", "2", "1", "16", "16"});
    runScript();
    const auto tile = makeTile();
    seedMap([&](map::Map& m) {
      m.setCell(0, 0, 0, tile);
      m.lights.push_back(std::make_shared<map::Light>());
    });
  }
};

TEST_F(RenderProgress, TheBarEndsFullStartsEmptyAndEscapeCancels) {
  const std::vector<float>& shown = tk.at(g.progressBar).progressShown;
  tk.press(g.renderButton);
  runScript();
  EXPECT_EQ(shown.back(), 1.0f);
  EXPECT_EQ(tk.text(g.progressLabel), app::kRenderDone);

  // The next render starts from empty; Escape while it runs stops it, and nothing changes.
  const edit::ConstMapPtr lit = shell.currentMap();
  const std::size_t before = shown.size();
  tk.stopAtCheck = tk.stopChecks + 1;
  tk.press(g.renderButton);
  runScript();
  ASSERT_GT(shown.size(), before);
  EXPECT_EQ(shown[before], 0.0f);
  EXPECT_EQ(shown.back(), 0.0f);
  EXPECT_EQ(tk.text(g.progressLabel), app::kRenderCancelled);
  EXPECT_EQ(shell.currentMap(), lit);
  EXPECT_TRUE(tk.messages.empty());
}

}  // namespace
}  // namespace vorlane::test
