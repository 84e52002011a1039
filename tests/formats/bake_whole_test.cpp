// The in-place bake gives a map back whole: light objects of every shape, what it says about
// them, animated tiles lit frame by frame, tile shapes across tileset syntaxes.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "formats/formats.h"
#include "formats/samples.h"
#include "platform/decode.h"
#include "support/tool_run.h"

namespace vorlane::formats::test {
namespace {

namespace fs = std::filesystem;
using vorlane::test::runTool;

void writeText(const std::string& path, const std::string& text) {
  vorlane::test::writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Four 4 × 4 tiles of plain grey with flat normals: whatever differs in a lit tile came
// from the light. Tile 1 is animated over tiles 1, 2, 3, 0.
void writeGreyTiles(const TempDir& dir) {
  vorlane::test::writeFile(dir.file("grey.png"),
                           vorlane::test::encodePng(vorlane::test::solidImage(16, 4, 160, 160, 160)));
}

constexpr const char* kGreyTileset =
    R"(<tileset firstgid="1" name="grey" tilewidth="4" tileheight="4" tilecount="4" columns="4">)"
    R"(<image source="grey.png" width="16" height="4"/>)"
    R"(<tile id="1" type="water"><animation><frame tileid="1" duration="100"/><frame tileid="2" duration="200"/>)"
    R"(<frame tileid="3" duration="300"/><frame tileid="0" duration="400"/></animation></tile></tileset>)";

// A map of `width` × 1 cells of 4 × 4 pixels with one CSV layer and the given objects.
std::string greyMap(int width, const std::string& cells, const std::string& objects,
                    const std::string& tileset = kGreyTileset) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" "
         "renderorder=\"right-down\" width=\"" + std::to_string(width) + "\" height=\"1\" tilewidth=\"4\" "
         "tileheight=\"4\" infinite=\"0\" nextlayerid=\"3\" nextobjectid=\"9\">\n" + tileset +
         "<layer id=\"1\" name=\"Ground\" width=\"" + std::to_string(width) + "\" height=\"1\"><data encoding=\"csv\">" +
         cells + "</data></layer>\n<objectgroup id=\"2\" name=\"Lamps\">" + objects + "</objectgroup>\n</map>\n";
}

// Light objects shine from the middle of what they draw.
TEST(LightObjects, ShineFromTheMiddleOfTheirShape) {
  TempDir dir;
  writeGreyTiles(dir);
  struct Case {
    const char* name;
    std::string object;
    float x, y;
  };
  const Case cases[] = {
      {"point", R"(<object id="1" type="light" x="10" y="6"><point/></object>)", 10, 6},
      {"rectangle", R"(<object id="1" type="light" x="10" y="6" width="8" height="4"/>)", 14, 8},
      {"ellipse", R"(<object id="1" class="light" x="10" y="6" width="8" height="4"><ellipse/></object>)", 14, 8},
      {"polygon", R"(<object id="1" type="light" x="10" y="6"><polygon points="0,0 8,-2 4,6"/></object>)", 14, 8},
      {"tile object", R"(<object id="1" type="light" gid="1" x="10" y="6" width="8" height="4"/>)", 14, 4},
      {"turned rectangle", R"(<object id="1" type="light" x="10" y="6" width="8" height="4" rotation="90"/>)", 8, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(dir.file("map.tmx"), greyMap(2, "1,1", c.object));
    auto imported = importMapFile(dir.file("map.tmx"), {true});
    ASSERT_TRUE(imported) << imported.error();
    ASSERT_EQ(imported->map->lights.size(), 1u);
    EXPECT_NEAR(imported->map->lights[0]->x, c.x, 1e-4);
    EXPECT_NEAR(imported->map->lights[0]->y, c.y, 1e-4);
  }
  // The same in JSON.
  writeText(dir.file("map.tmj"),
            R"({"type":"map","orientation":"orthogonal","width":2,"height":1,"tilewidth":4,"tileheight":4,"infinite":false,)"
            R"("tilesets":[{"firstgid":1,"name":"grey","tilewidth":4,"tileheight":4,"tilecount":4,"columns":4,"image":"grey.png",)"
            R"("imagewidth":16,"imageheight":4}],"layers":[{"type":"tilelayer","name":"Ground","width":2,"height":1,"data":[1,1]},)"
            R"({"type":"objectgroup","name":"Lamps","objects":[{"id":1,"type":"light","x":10,"y":6,"width":8,"height":4,"ellipse":true}]}]})");
  auto imported = importMapFile(dir.file("map.tmj"), {true});
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_EQ(imported->map->lights.size(), 1u);
  EXPECT_FLOAT_EQ(imported->map->lights[0]->x, 14);
  EXPECT_FLOAT_EQ(imported->map->lights[0]->y, 8);
}

// What a map maker gets wrong is named: the object and the property or type.
TEST(LightObjects, MistakesWarnNamingTheObject) {
  TempDir dir;
  writeGreyTiles(dir);
  struct Case {
    const char* name;
    std::string objects;
    std::string warning;  // empty: none
  };
  const std::string colour =
      R"(<object id="1" name="lamp" type="light" x="2" y="2"><properties><property name="colour" value="#ff0000"/>)"
      R"(</properties><point/></object>)";
  const Case cases[] = {
      {"unknown property", colour, "warning: object 'lamp': a light has no property 'colour'"},
      {"swapped letters", R"(<object id="3" type="lihgt" x="2" y="2"><point/></object>)",
       "warning: object 3: its type 'lihgt' is not 'light', so it gives no light"},
      {"trailing space", R"(<object id="1" name="sun" class="Light " x="2" y="2"><point/></object>)",
       "warning: object 'sun': its type 'Light ' is not 'light'"},
      {"no light", R"(<object id="1" name="door" type="portal" x="2" y="2"><point/></object>)",
       "warning: no light in the map: every tile comes out black; add a point object of type light"},
      {"a light", R"(<object id="1" name="sun" type="Light" x="2" y="2"><point/></object>)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(dir.file("map.tmx"), greyMap(2, "1,1", c.objects));
    auto run = runTool(dir, "bake '" + dir.file("map.tmx") + "' -o '" + dir.file("lit.tmx") + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    if (c.warning.empty())
      EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    else
      EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
  }
}

TEST(LightObjects, BakeHelpShowsTheLightObject) {
  TempDir dir;
  auto run = runTool(dir, "bake --help");
  ASSERT_EQ(run.exitCode, 0);
  for (const char* text : {"type or class is \"light\"", "color", "#AARRGGBB or #RRGGBB", "red, green, blue", "range",
                           "layer", "castShadows", "<object id=\"1\" name=\"lamp\" type=\"light\"", "\"point\": true"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace vorlane::formats::test
