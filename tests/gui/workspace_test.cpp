// The workspace on the real editor: the grid's switch and the window layout kept in a
// settings file of the test's own (never the user's), and a hidden layer left alone by Delete.
#include <QAction>
#include <QMenu>
#include <QStatusBar>

#include "app/workspace.h"
#include "base/bytes.h"
#include "gui/editor_fixture.h"
#include "io/project.h"
#include "platform/qt/qt_settings.h"
#include "support/document_seed.h"
#include "support/fixtures.h"

namespace vorlane::test {
namespace {

using platform::qt::QtSettings;

// Pixels of the grid's cyan (blended over the canvas's black); nothing else on an empty map is.
int gridPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += c.red() < 8 && c.green() > 16 && std::abs(c.green() - c.blue()) < 8;
    }
  return n;
}

QAction* menuItem(QWidget* window, const QString& text) {
  for (QMenu* menu : window->findChildren<QMenu*>())
    for (QAction* a : menu->actions())
      if (a->text() == text) return a;
  return nullptr;
}

struct Settled : EditorTest {
  TempDir dir;
  QtSettings settings{QString::fromStdString(dir.file("vorlane.conf"))};
  void emptyMap() {
    shell->document().replaceMap("New Map", map::Map::create(8, 6, 1, 32, 32));
    frame();
    frame();
  }
  QImage canvas() { return tk->canvas(g().mapCanvas)->grabFramebuffer(); }
};

TEST_F(Settled, CtrlGHidesTheGridAndTheNextRunKeepsItHidden) {
  restart(&settings);
  emptyMap();
  EXPECT_GT(gridPixels(canvas()), 100);
  QWidget* main = widget(g().mainWindow);
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  QTest::keyClick(widget(g().mapCanvas), Qt::Key_G, Qt::ControlModifier);
  settle();
  frame();
  EXPECT_EQ(gridPixels(canvas()), 0);
  ASSERT_TRUE(menuItem(main, "Show Grid"));
  EXPECT_FALSE(menuItem(main, "Show Grid")->isChecked());

  restart(&settings);
  emptyMap();
  EXPECT_EQ(gridPixels(canvas()), 0);
  EXPECT_FALSE(menuItem(widget(g().mainWindow), "Show Grid")->isChecked());
}

TEST_F(Settled, TheWindowLayoutSurvivesARestart) {
  restart(&settings);
  const platform::WindowPlace main{40, 30, 820, 640, false}, tiles{60, 700, 700, 260, false};
  tk->placeWindow(g().mainWindow, main);
  tk->placeWindow(g().tilesWindow, tiles);
  settle();
  const auto placed = [&](Handle window, const platform::WindowPlace& p) {
    const QRect f = widget(window)->frameGeometry();
    return std::abs(f.x() - p.x) <= 2 && std::abs(f.y() - p.y) <= 2 && std::abs(f.width() - p.w) <= 2 &&
           std::abs(f.height() - p.h) <= 2;
  };
  ASSERT_TRUE(waitFor([&] {
    settle();
    return placed(g().mainWindow, main) && placed(g().tilesWindow, tiles);
  }));
  const QSize canvas = widget(g().mapCanvas)->size();

  restart(&settings);
  EXPECT_TRUE(waitFor([&] {
    settle();
    return placed(g().mainWindow, main) && placed(g().tilesWindow, tiles);
  })) << "main at " << widget(g().mainWindow)->frameGeometry().x() << ", " << widget(g().mainWindow)->frameGeometry().y();
  EXPECT_EQ(widget(g().mapCanvas)->size(), canvas);
  EXPECT_GT(widget(g().tilesetCanvas)->width(), 300 + 150) << "the Tiles window shows more slots";
}

TEST_F(Settled, DeleteOnAHiddenLayerLeavesTheSavedFileAsItWas) {
  auto tile = std::make_shared<tiles::Tile>();
  tile->image = std::make_shared<platform::Image>(solidImage(32, 32, 30, 200, 60));
  shell->document().replaceMap("New Map", map::Map::create(8, 6, 1, 32, 32));
  seedDocument(shell->document(), [&](map::Map& m, map::Map&) {
    for (int x = 0; x < m.width; ++x)
      for (int y = 0; y < m.height; ++y) m.setCell(x, y, 0, tile);
  }, true, false);
  const std::string path = dir.file("level.vorl");
  tk->script.fileAnswers.push_back(path);
  click(g().saveButton);
  const std::vector<std::uint8_t> saved = readFile(path);
  ASSERT_FALSE(saved.empty());

  click(g().toolButton("Select"));
  mouse(g().mapCanvas, Mouse::Move, 10, 10);
  mouse(g().mapCanvas, Mouse::Press, 10, 10);
  mouse(g().mapCanvas, Mouse::Move, 100, 70);
  mouse(g().mapCanvas, Mouse::Release, 100, 70);
  ASSERT_TRUE(shell->mapCanvas().selection());
  QAction* layer1 = menuItem(widget(g().mainWindow), "Layer 1");
  ASSERT_TRUE(layer1);
  layer1->trigger();
  settle();
  QTest::keyClick(widget(g().mapCanvas), Qt::Key_Delete);
  settle();
  EXPECT_TRUE(widget(g().mainWindow)->findChild<QStatusBar*>()->currentMessage().contains(app::kLayerIsHidden));
  click(g().saveButton);
  EXPECT_EQ(readFile(path), saved);

  layer1->trigger();  // shown again, Delete clears the picked cells
  settle();
  QTest::keyClick(widget(g().mapCanvas), Qt::Key_Delete);
  settle();
  click(g().saveButton);
  EXPECT_NE(readFile(path), saved);
}

}  // namespace
}  // namespace vorlane::test
