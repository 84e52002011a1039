// The in-place bake gives a map back whole: light objects of every shape, what it says about
// them, animated tiles lit frame by frame, tile shapes across tileset syntaxes.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "formats/formats.h"
#include "formats/samples.h"
#include "formats/tile_syntax.h"
#include "platform/decode.h"
#include "support/tool_run.h"

namespace vorlane::formats::test {
namespace {

namespace fs = std::filesystem;
using vorlane::test::runTool;

void writeText(const std::string& path, const std::string& text) {
  vorlane::test::writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string readText(const std::string& path) {
  const auto bytes = vorlane::test::readFile(path);
  return std::string(bytes.begin(), bytes.end());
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
                    const std::string& tileset = kGreyTileset, const std::string& moreLayers = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" "
         "renderorder=\"right-down\" width=\"" + std::to_string(width) + "\" height=\"1\" tilewidth=\"4\" "
         "tileheight=\"4\" infinite=\"0\" nextlayerid=\"3\" nextobjectid=\"9\">\n" + tileset +
         "<layer id=\"1\" name=\"Ground\" width=\"" + std::to_string(width) + "\" height=\"1\"><data encoding=\"csv\">" +
         cells + "</data></layer>\n" + moreLayers + "<objectgroup id=\"2\" name=\"Lamps\">" + objects +
         "</objectgroup>\n</map>\n";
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

// A baked TMX map as a game reads it: the cells' GIDs, the lit tileset's tiles and pictures.
struct LitMap {
  std::vector<std::uint32_t> gids;
  std::uint32_t firstGid = 0;
  std::int32_t columns = 0;
  platform::Image atlas;
  pugi::xml_document doc;
  pugi::xml_node tileset;

  void read(const TempDir& dir, const std::string& file) {
    ASSERT_TRUE(doc.load_file(dir.file(file).c_str()));
    tileset = doc.child("map").child("tileset");
    firstGid = tileset.attribute("firstgid").as_uint();
    columns = tileset.attribute("columns").as_int();
    std::stringstream csv(doc.child("map").child("layer").child("data").text().get());
    for (std::string n; std::getline(csv, n, ',');) gids.push_back(static_cast<std::uint32_t>(std::stoul(n)));
    auto decoded = platform::decodeByContent(vorlane::test::readFile(dir.file(tileset.child("image").attribute("source").value())));
    ASSERT_TRUE(decoded);
    atlas = decoded->image;
  }
  pugi::xml_node tile(std::uint32_t id) const { return tileset.find_child_by_attribute("tile", "id", std::to_string(id).c_str()); }
  std::uint32_t idOf(std::size_t cell) const { return (gids[cell] & 0x1FFFFFFFu) - firstGid; }
  // The 4 × 4 picture of a lit tile.
  std::vector<std::uint8_t> picture(std::uint32_t id) const {
    std::vector<std::uint8_t> out;
    for (std::int32_t y = 0; y < 4; ++y) {
      const std::uint8_t* row = atlas.at(static_cast<std::int32_t>(id) % columns * 4, static_cast<std::int32_t>(id) / columns * 4 + y);
      out.insert(out.end(), row, row + 16);
    }
    return out;
  }
  // (tile id, duration) of each frame of a tile's animation.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> frames(std::uint32_t id) const {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (pugi::xml_node f : tile(id).child("animation").children("frame"))
      out.emplace_back(f.attribute("tileid").as_uint(), f.attribute("duration").as_uint());
    return out;
  }
};

std::string bakeArgs(const TempDir& dir, const std::string& in, const std::string& out) {
  return "bake '" + dir.file(in) + "' -o '" + dir.file(out) + "' --quiet";
}

// An animated tile in two cells under one light: two lit animated tiles, each frame the bake
// of that frame in that cell, the frames of the cell near the light brighter.
TEST(AnimatedTiles, EachCellLitFrameByFrame) {
  TempDir dir;
  // Dim tiles of four shades, so that no lit channel reaches 255.
  platform::Image image(16, 4);
  for (std::int32_t y = 0; y < 4; ++y)
    for (std::int32_t x = 0; x < 16; ++x) {
      const std::uint8_t px[4] = {static_cast<std::uint8_t>(8 + 6 * (x / 4)), 10, static_cast<std::uint8_t>(4 + x % 4), 255};
      std::memcpy(image.at(x, y), px, 4);
    }
  vorlane::test::writeFile(dir.file("grey.png"), vorlane::test::encodePng(image));
  // Lit alone, and shadowed: a wall over the second cell on a layer above, the light on it.
  struct Setup {
    const char* name;
    std::string layer, wall;
  };
  const Setup setups[] = {
      {"unshadowed", "0", ""},
      {"shadowed", "1", "<layer id=\"3\" name=\"Walls\" width=\"4\" height=\"1\"><data encoding=\"csv\">0,1,0,0</data></layer>\n"},
  };
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.name);
    const std::string light = R"(<object id="1" type="light" x="1" y="2"><properties><property name="layer" type="int" value=")" +
                              setup.layer + R"("/><property name="range" type="float" value="100"/></properties><point/></object>)";
    // Cells 0 and 3 show the animated tile (GID 2), the second flipped; cell 1 a still tile.
    writeText(dir.file("anim.tmx"), greyMap(4, "2,1,0,2147483650", light, kGreyTileset, setup.wall));
    ASSERT_EQ(runTool(dir, bakeArgs(dir, "anim.tmx", "lit.tmx") + " --width 16 --height 16").exitCode, 0);
    LitMap lit;
    lit.read(dir, "lit.tmx");
    ASSERT_EQ(lit.gids.size(), 4u);
    EXPECT_EQ(lit.gids[3] & 0xE0000000u, 0x80000000u);
    const std::uint32_t near = lit.idOf(0), far = lit.idOf(3);
    EXPECT_NE(near, far);
    EXPECT_EQ(std::string(lit.tile(near).attribute("type").value()), "water");
    const std::uint32_t durations[] = {100, 200, 300, 400};
    for (std::uint32_t animated : {near, far}) {
      const auto frames = lit.frames(animated);
      ASSERT_EQ(frames.size(), 4u);
      for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(frames[k].second, durations[k]);
      EXPECT_EQ(frames[0].first, animated);  // the tile shows its first frame
    }
    EXPECT_TRUE(lit.frames(lit.idOf(1)).empty());
    // Each frame is the bake of the map with that frame's tile in the cells.
    const std::uint32_t frameTiles[] = {2, 3, 4, 1};
    for (std::size_t k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      const std::string g = std::to_string(frameTiles[k]);
      writeText(dir.file("still.tmx"), greyMap(4, g + ",1,0," + std::to_string(0x80000000u | frameTiles[k]), light,
                                               R"(<tileset firstgid="1" name="grey" tilewidth="4" tileheight="4" tilecount="4" columns="4">)"
                                               R"(<image source="grey.png" width="16" height="4"/></tileset>)",
                                               setup.wall));
      ASSERT_EQ(runTool(dir, bakeArgs(dir, "still.tmx", "still-lit.tmx") + " --width 16 --height 16").exitCode, 0);
      LitMap still;
      still.read(dir, "still-lit.tmx");
      const auto nearFrame = lit.picture(lit.frames(near)[k].first), farFrame = lit.picture(lit.frames(far)[k].first);
      EXPECT_EQ(nearFrame, still.picture(still.idOf(0)));
      EXPECT_EQ(farFrame, still.picture(still.idOf(3)));
      EXPECT_NE(nearFrame, farFrame);
      EXPECT_GT(nearFrame[0], farFrame[12]);  // near the light, red of the pixel nearest it
    }
  }
}

// The fence tile's class, property and shapes reach its lit tile whatever the syntax of the
// map and of its tileset file.
TEST(LitTileShapes, KeptAcrossSyntaxes) {
  TempDir dir;
  writeGreyTiles(dir);
  writeText(dir.file("fence.tsx"),
            R"(<?xml version="1.0" encoding="UTF-8"?><tileset version="1.10" name="grey" tilewidth="4" tileheight="4" )"
            R"(tilecount="4" columns="4"><image source="grey.png" width="16" height="4"/>)"
            R"(<tile id="2" type="fence"><properties><property name="solid" type="bool" value="true"/></properties>)"
            R"(<objectgroup draworder="index"><object id="1" x="0" y="0" width="4" height="2"/>)"
            R"(<object id="2" x="1" y="1"><polygon points="0,0 2,0 1,2"/></object></objectgroup></tile></tileset>)");
  writeText(dir.file("fence.tsj"),
            R"({"type":"tileset","name":"grey","tilewidth":4,"tileheight":4,"tilecount":4,"columns":4,"image":"grey.png",)"
            R"("imagewidth":16,"imageheight":4,"tiles":[{"id":2,"type":"fence","properties":[{"name":"solid","type":"bool","value":true}],)"
            R"("objectgroup":{"draworder":"index","name":"","objects":[{"id":1,"x":0,"y":0,"width":4,"height":2,"rotation":0,)"
            R"("name":"","type":"","visible":true},{"id":2,"x":1,"y":1,"width":0,"height":0,"rotation":0,"name":"","type":"",)"
            R"("visible":true,"polygon":[{"x":0,"y":0},{"x":2,"y":0},{"x":1,"y":2}]}],"opacity":1,"type":"objectgroup",)"
            R"("visible":true,"x":0,"y":0}}]})");
  const std::string light = R"(<object id="1" type="light" x="1" y="2"><point/></object>)";
  auto tmj = [](const std::string& source) {
    return R"({"type":"map","orientation":"orthogonal","renderorder":"right-down","width":2,"height":1,"tilewidth":4,)"
           R"("tileheight":4,"infinite":false,"tilesets":[{"firstgid":1,"source":")" + source + R"("}],)"
           R"("layers":[{"type":"tilelayer","name":"Ground","width":2,"height":1,"data":[1,3]},)"
           R"({"type":"objectgroup","name":"Lamps","objects":[{"id":1,"type":"light","x":1,"y":2,"point":true}]}]})";
  };
  struct Case {
    const char* map;
    std::string text;
  };
  const Case cases[] = {
      {"tsx.tmx", greyMap(2, "1,3", light, R"(<tileset firstgid="1" source="fence.tsx"/>)")},
      {"tsj.tmx", greyMap(2, "1,3", light, R"(<tileset firstgid="1" source="fence.tsj"/>)")},
      {"tsx.tmj", tmj("fence.tsx")},
      {"tsj.tmj", tmj("fence.tsj")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    writeText(dir.file(c.map), c.text);
    const std::string out = std::string("lit-") + c.map;
    auto run = runTool(dir, bakeArgs(dir, c.map, out));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The fence's lit tile, as the same JSON whichever the syntax.
    nlohmann::ordered_json fence;
    pugi::xml_document doc;
    if (doc.load_file(dir.file(out).c_str())) {
      LitMap lit;
      lit.read(dir, out);
      pugi::xml_node tile = lit.tile(lit.idOf(1));
      ASSERT_TRUE(tile);
      fence = tiled::tileAsJson(tile);
      EXPECT_FALSE(lit.tile(lit.idOf(0)));
    } else {
      const auto map = nlohmann::ordered_json::parse(readText(dir.file(out)));
      const auto& tileset = map["tilesets"][0];
      const std::uint32_t id = map["layers"][0]["data"][1].get<std::uint32_t>() - tileset["firstgid"].get<std::uint32_t>();
      for (const auto& t : tileset["tiles"])
        if (t["id"] == id) fence = t;
    }
    EXPECT_EQ(fence.value("type", ""), "fence") << fence.dump();
    ASSERT_TRUE(fence.contains("properties")) << fence.dump();
    EXPECT_EQ(fence["properties"][0]["name"], "solid");
    EXPECT_EQ(fence["properties"][0]["value"], true);
    ASSERT_TRUE(fence.contains("objectgroup")) << fence.dump();
    const auto& objects = fence["objectgroup"]["objects"];
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]["width"], 4);
    EXPECT_EQ(objects[0]["height"], 2);
    ASSERT_EQ(objects[1]["polygon"].size(), 3u);
    EXPECT_EQ(objects[1]["polygon"][2]["y"], 2);
  }
}

// Ambient light lights the tiles' colours: at full, with no light, a tile bakes as drawn.
TEST(Ambient, LightsTheTilesColours) {
  TempDir dir;
  platform::Image image(16, 4);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : 3 * i);
  vorlane::test::writeFile(dir.file("grey.png"), vorlane::test::encodePng(image));
  writeText(dir.file("map.tmx"), greyMap(2, "1,3", ""));
  struct Case {
    const char* ambient;
    int scale;  // of 255
  };
  for (const Case& c : {Case{"255,255,255", 255}, Case{"0,0,0", 0}}) {
    SCOPED_TRACE(c.ambient);
    ASSERT_EQ(runTool(dir, bakeArgs(dir, "map.tmx", "lit.tmx") + " --ambient " + c.ambient).exitCode, 0);
    LitMap lit;
    lit.read(dir, "lit.tmx");
    for (std::size_t cell = 0; cell < 2; ++cell) {
      const auto picture = lit.picture(lit.idOf(cell));
      const std::int32_t left = cell == 0 ? 0 : 8;
      for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
          for (int k = 0; k < 3; ++k)
            EXPECT_EQ(picture[static_cast<std::size_t>((y * 4 + x) * 4 + k)], image.at(left + x, y)[k] * c.scale / 255);
    }
  }
}

// The bake says what it lit, and what it left as it was.
TEST(BakeNotes, CountWhatWasLitAndWhatWasNot) {
  TempDir dir;
  writeGreyTiles(dir);
  const std::string objects = R"(<object id="1" type="light" x="1" y="2"><point/></object>)"
                              R"(<object id="2" gid="1" x="0" y="4" width="4" height="4"/>)";
  std::string text = greyMap(3, "1,2,2", objects);
  text.insert(text.find("</map>"), R"(<imagelayer id="5" name="sky"><image source="grey.png"/></imagelayer>)");
  writeText(dir.file("map.tmx"), text);
  auto run = runTool(dir, "bake '" + dir.file("map.tmx") + "' -o '" + dir.file("lit.tmx") + "'");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("note: 1 light, 2 lit tiles (1 of them animated, with their frames) in 1 atlas"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("note: 1 tile objects lit where they stand"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("note: 0 tile objects (turned ones) and 1 image layers are left unlit"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

// Tile objects are lit where they stand, as drawn: stretched to their size and flipped.
TEST(TileObjects, LitWhereTheyStand) {
  TempDir dir;
  // A red stripe down the left column of an otherwise dim tile.
  platform::Image image(16, 4);
  for (std::int32_t y = 0; y < 4; ++y)
    for (std::int32_t x = 0; x < 16; ++x) {
      const std::uint8_t px[4] = {static_cast<std::uint8_t>(x % 4 == 0 ? 60 : 20), 20, 20, 255};
      std::memcpy(image.at(x, y), px, 4);
    }
  vorlane::test::writeFile(dir.file("grey.png"), vorlane::test::encodePng(image));
  // The light at the left; the objects 16 × 4 pixels wide, from x = 8.
  const std::string objects =
      R"(<object id="1" type="light" x="2" y="2"><properties><property name="range" type="float" value="100"/></properties><point/></object>)"
      R"(<object id="2" name="plain" gid="1" x="8" y="4" width="16" height="4"/>)"
      R"(<object id="3" name="flipped" gid="2147483649" x="8" y="8" width="16" height="4"/>)";
  writeText(dir.file("map.tmx"), greyMap(8, "1,1,1,1,1,1,1,1", objects));
  auto run = runTool(dir, bakeArgs(dir, "map.tmx", "lit.tmx"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(dir.file("lit.tmx").c_str()));
  pugi::xml_node map = doc.child("map");
  pugi::xml_node litObjects = map.find_child_by_attribute("tileset", "name", "lit lit objects");
  ASSERT_TRUE(litObjects);
  // The picture a lit object's tile holds, as stored (the way its source tile faces).
  auto picture = [&](const char* name, std::uint32_t& flips) {
    pugi::xml_node o = map.child("objectgroup").find_child_by_attribute("object", "name", name);
    const auto gid = static_cast<std::uint32_t>(o.attribute("gid").as_ullong());
    flips = gid & 0xE0000000u;
    const std::uint32_t id = (gid & 0x1FFFFFFFu) - litObjects.attribute("firstgid").as_uint();
    pugi::xml_node tile = litObjects.find_child_by_attribute("tile", "id", std::to_string(id).c_str());
    auto decoded = platform::decodeByContent(vorlane::test::readFile(dir.file(tile.child("image").attribute("source").value())));
    EXPECT_TRUE(decoded);
    return decoded ? decoded->image : platform::Image{};
  };
  std::uint32_t plainFlips = 0, flippedFlips = 0;
  const platform::Image plain = picture("plain", plainFlips), flipped = picture("flipped", flippedFlips);
  ASSERT_EQ(plain.width, 4);
  ASSERT_EQ(flipped.width, 4);
  EXPECT_EQ(plainFlips, 0u);
  EXPECT_EQ(flippedFlips, 0x80000000u);
  // Brighter on the side facing the light, along the dim columns.
  EXPECT_GT(plain.at(1, 1)[0], plain.at(3, 1)[0]);
  EXPECT_GT(plain.at(1, 1)[1], plain.at(3, 1)[1]);
  // Flipped, the stripe is drawn at the right, away from the light: stored where its tile
  // holds it, dimmer than the plain object's stripe, and its dim columns brighter the nearer
  // they are drawn to the light (stored column 3 is drawn leftmost).
  EXPECT_GT(flipped.at(0, 1)[0], flipped.at(1, 1)[0]);
  EXPECT_LT(flipped.at(0, 1)[0], plain.at(0, 1)[0]);
  EXPECT_GT(flipped.at(3, 1)[1], flipped.at(1, 1)[1]);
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
