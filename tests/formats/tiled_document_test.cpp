// A TMX or TMJ map opened as a document and saved back: unedited it is the same bytes; edited,
// a comparison of the two trees finds only the edit.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "edit/cells.h"
#include "edit/commands.h"
#include "edit/document.h"
#include "formats/flips.h"
#include "formats/samples.h"
#include "formats/tiled_source.h"

namespace vorlane::formats::test {
namespace {

using Json = nlohmann::ordered_json;

void writeText(const std::string& path, const std::string& text) {
  vorlane::test::writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string readText(const std::string& path) {
  const auto bytes = vorlane::test::readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// ---- Structural comparison: one line for each difference, named by its path ----

bool whiteText(pugi::xml_node n) {
  return n.type() == pugi::node_pcdata && std::string_view(n.value()).find_first_not_of(" \t\r\n") == std::string_view::npos;
}

void diffXml(pugi::xml_node a, pugi::xml_node b, const std::string& path, std::vector<std::string>& out) {
  if (std::strcmp(a.name(), b.name()) != 0 || a.type() != b.type()) {
    out.push_back(path + ": <" + a.name() + "> became <" + b.name() + ">");
    return;
  }
  if (a.type() == pugi::node_pcdata && std::string_view(a.value()) != b.value()) out.push_back(path + ": text");
  for (pugi::xml_attribute x : a.attributes())
    if (!b.attribute(x.name()))
      out.push_back(path + "@" + x.name() + " removed");
    else if (std::string_view(x.value()) != b.attribute(x.name()).value())
      out.push_back(path + "@" + x.name() + ": " + x.value() + " -> " + b.attribute(x.name()).value());
  for (pugi::xml_attribute y : b.attributes())
    if (!a.attribute(y.name())) out.push_back(path + "@" + y.name() + " added: " + y.value());
  std::vector<pugi::xml_node> ca, cb;
  for (pugi::xml_node c : a.children())
    if (!whiteText(c)) ca.push_back(c);
  for (pugi::xml_node c : b.children())
    if (!whiteText(c)) cb.push_back(c);
  std::size_t i = 0;
  for (; i < ca.size() && i < cb.size(); ++i) diffXml(ca[i], cb[i], path + "/" + ca[i].name() + "[" + std::to_string(i) + "]", out);
  for (std::size_t k = i; k < ca.size(); ++k) out.push_back(path + "/" + ca[k].name() + "[" + std::to_string(k) + "] removed");
  for (std::size_t k = i; k < cb.size(); ++k) out.push_back(path + "/" + cb[k].name() + "[" + std::to_string(k) + "] added");
}

void diffJson(const Json& a, const Json& b, const std::string& path, std::vector<std::string>& out) {
  if (a.type() != b.type() && !(a.is_number() && b.is_number())) {
    out.push_back(path + ": " + a.dump() + " -> " + b.dump());
    return;
  }
  if (a.is_object()) {
    for (const auto& [key, value] : a.items())
      if (!b.contains(key))
        out.push_back(path + "." + key + " removed");
      else
        diffJson(value, b[key], path + "." + key, out);
    for (const auto& [key, value] : b.items())
      if (!a.contains(key)) out.push_back(path + "." + key + " added: " + value.dump());
  } else if (a.is_array()) {
    std::size_t i = 0;
    for (; i < a.size() && i < b.size(); ++i) diffJson(a[i], b[i], path + "[" + std::to_string(i) + "]", out);
    for (std::size_t k = i; k < a.size(); ++k) out.push_back(path + "[" + std::to_string(k) + "] removed");
    for (std::size_t k = i; k < b.size(); ++k) out.push_back(path + "[" + std::to_string(k) + "] added");
  } else if (a != b) {
    out.push_back(path + ": " + a.dump() + " -> " + b.dump());
  }
}

std::vector<std::string> differences(const std::string& before, const std::string& after, bool xml) {
  std::vector<std::string> out;
  if (xml) {
    pugi::xml_document a, b;
    EXPECT_TRUE(a.load_string(before.c_str()));
    EXPECT_TRUE(b.load_string(after.c_str())) << after;
    diffXml(a.child("map"), b.child("map"), "map", out);
  } else {
    diffJson(Json::parse(before), Json::parse(after), "map", out);
  }
  return out;
}

// ---- The maps ----

struct Case {
  const char* name;
  const char* file;
  std::function<std::string()> text;
  // Paths (as `differences` names them) of the first light object, and the data of the
  // first tile layer; the data of the case's own layout.
  const char* light;
  const char* data;
};

const std::string kUnknownTmx =
    " <editorsettings><export target=\"x.json\" format=\"json\"/></editorsettings>\n"
    " <imagelayer id=\"7\" name=\"sky\" offsetx=\"3\"><image source=\"rock.png\" width=\"4\" height=\"4\"/></imagelayer>\n"
    " <objectgroup id=\"8\" name=\"shapes\" color=\"#ff0000\" futureattribute=\"kept\">\n"
    "  <properties><property name=\"spawn\" type=\"object\" value=\"1\"/><property name=\"text\">two\nlines</property></properties>\n"
    "  <object id=\"9\" x=\"1\" y=\"1\" width=\"2\" height=\"2\"><ellipse/></object>\n"
    "  <object id=\"10\" x=\"0\" y=\"0\"><polygon points=\"0,0 4,0 4,4\"/></object>\n"
    "  <object id=\"11\" gid=\"2147483653\" x=\"0\" y=\"8\" width=\"4\" height=\"4\"/>\n"
    "  <object id=\"12\" name=\"sign\" x=\"1\" y=\"2\" width=\"8\" height=\"4\"><text wrap=\"1\">Hello &amp; bye</text></object>\n"
    " </objectgroup>\n"
    " <unknownthing a=\"b\"><!-- a comment --><inner/></unknownthing>\n";

std::string flippedTmx() {
  // Layer 2's first cell: GID 1 flipped every way and the fifth cell GID 4 turned.
  const std::string data = "<data encoding=\"csv\">\n" + std::to_string(1u | kFlipBits) + ",6,0,\n0," + std::to_string(4u | kFlipHorizontal) + ",0\n</data>";
  SampleParts parts;
  parts.layerData[1] = data;
  return sampleTmx(parts);
}

std::string groupedTmx() {
  std::string text = sampleTmx();
  // The second layer and the objects inside a group that moves them.
  text = replaced(text, " <layer id=\"2\"", " <group id=\"5\" name=\"level\" offsetx=\"2\" offsety=\"1\">\n <layer id=\"2\"");
  return replaced(text, " </objectgroup>\n", " </objectgroup>\n </group>\n");
}

std::string infiniteTmx() {
  std::string text = sampleTmx();
  text = replaced(text, "infinite=\"0\"", "infinite=\"1\"");
  // The chunks start at cell (-16, 0): the map's corner moves there.
  for (int layer = 0; layer < 2; ++layer) {
    std::string csv;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const std::uint32_t gid = y < 2 && x < 3 ? kLayers[layer][y * 3 + x] : 0;
        csv += std::to_string(gid) + ",";
      }
      csv += "\n";
    }
    csv.pop_back();
    csv.pop_back();
    std::string data;
    encodeGids(kLayers[layer], 3, Encoding::csv, data);
    text = replaced(text, "<data encoding=\"csv\">\n" + data + "\n</data>",
                    "<data encoding=\"csv\">\n   <chunk x=\"-16\" y=\"0\" width=\"16\" height=\"16\">\n" + csv + "\n</chunk>\n  </data>");
  }
  return text;
}

std::string infiniteTmj() {
  std::string text = sampleTmj();
  text = replaced(text, "\"infinite\":false", "\"infinite\":true");
  for (int layer = 0; layer < 2; ++layer) {
    std::string csv;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) csv += std::to_string(y < 2 && x < 3 ? kLayers[layer][y * 3 + x] : 0) + (x == 15 && y == 15 ? "" : ",");
    std::string data;
    encodeGids(kLayers[layer], 3, Encoding::csv, data);
    text = replaced(text, "\"data\":[" + data + "]", "\"chunks\":[{\"x\":-16,\"y\":0,\"width\":16,\"height\":16,\"data\":[" + csv + "]}]");
  }
  return text;
}

std::string withEncoding(Encoding e, bool xml) {
  SampleParts parts;
  parts.encoding = e;
  return xml ? sampleTmx(parts) : sampleTmj(parts);
}

const std::vector<Case>& cases() {
  static const std::vector<Case> list = {
      {"csv", "m.tmx", [] { return withEncoding(Encoding::csv, true); }, "map/objectgroup[4]/object[1]", "map/layer[2]/data[0]"},
      {"base64", "m.tmx", [] { return withEncoding(Encoding::base64, true); }, "map/objectgroup[4]/object[1]", "map/layer[2]/data[0]"},
      {"zlib", "m.tmx", [] { return withEncoding(Encoding::zlib, true); }, "map/objectgroup[4]/object[1]", "map/layer[2]/data[0]"},
      {"gzip", "m.tmx", [] { return withEncoding(Encoding::gzip, true); }, "map/objectgroup[4]/object[1]", "map/layer[2]/data[0]"},
      {"zstd", "m.tmx", [] { return withEncoding(Encoding::zstd, true); }, "map/objectgroup[4]/object[1]", "map/layer[2]/data[0]"},
      {"tile elements", "m.tmx", [] {
         SampleParts parts;
         parts.layerData[0] = "<data><tile gid=\"1\"/><tile gid=\"2\"/><tile gid=\"3\"/><tile gid=\"4\"/><tile/><tile gid=\"5\"/></data>";
         return sampleTmx(parts);
       }, "map/objectgroup[4]/object[1]", "map/layer[2]/data[0]"},
      {"flips", "m.tmx", flippedTmx, "map/objectgroup[4]/object[1]", "map/layer[2]/data[0]"},
      {"unknown parts", "m.tmx", [] { return replaced(sampleTmx({Encoding::csv, {}, kUnknownTmx, ""}), "<map ", "<map futureattribute=\"1\" "); },
       "map/objectgroup[4]/object[1]", "map/layer[2]/data[0]"},
      {"group", "m.tmx", groupedTmx, "map/group[3]/objectgroup[1]/object[1]", "map/layer[2]/data[0]"},
      {"infinite", "m.tmx", infiniteTmx, "map/objectgroup[4]/object[1]", "map/layer[2]/data[0]/chunk[0]"},
      {"tmj csv", "m.tmj", [] { return withEncoding(Encoding::csv, false); }, "map.layers[2].objects[1]", "map.layers[0].data"},
      {"tmj zlib", "m.json", [] { return withEncoding(Encoding::zlib, false); }, "map.layers[2].objects[1]", "map.layers[0].data"},
      {"tmj zstd", "m.tmj", [] { return withEncoding(Encoding::zstd, false); }, "map.layers[2].objects[1]", "map.layers[0].data"},
      {"tmj infinite", "m.tmj", infiniteTmj, "map.layers[2].objects[1]", "map.layers[0].chunks[0].data"},
  };
  return list;
}

class TiledDocument : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    writeSampleFiles(dir_);
    original_ = GetParam().text();
    path_ = dir_.file(GetParam().file);
    writeText(path_, original_);
    auto opened = openTiledMap(path_);
    ASSERT_TRUE(opened) << opened.error();
    doc_.reset({opened->map, opened->tilesets, path_, {}, opened->source});
  }
  bool xml() const { return std::string_view(GetParam().file).ends_with(".tmx"); }
  std::string saved() {
    const std::string out = dir_.file(std::string("out") + (xml() ? ".tmx" : ".tmj"));
    const base::Status status = doc_.saveTo(out);
    EXPECT_TRUE(status) << status.error();
    return readText(out);
  }
  std::vector<std::string> changes() { return differences(original_, saved(), xml()); }
  // The GIDs of every tile layer of the saved map, as a fresh import reads them.
  std::vector<std::vector<std::uint32_t>> savedGids() {
    const std::string out = dir_.file(std::string("gids") + (xml() ? ".tmx" : ".tmj"));
    EXPECT_TRUE(doc_.saveTo(out));
    auto imported = importMapFile(out, {true, true});
    EXPECT_TRUE(imported) << imported.error();
    return imported ? imported->gids : std::vector<std::vector<std::uint32_t>>{};
  }

  TempDir dir_;
  std::string original_, path_;
  edit::Document doc_;
};

TEST_P(TiledDocument, SavedUneditedIsTheSameBytes) {
  EXPECT_EQ(doc_.source()->kind(), xml() ? "tmx" : "tmj");
  EXPECT_EQ(saved(), original_);
  // Edited and taken back is unedited too.
  doc_.push(edit::moveObjects(doc_.map()->lights[0], {40, 50}, nullptr, {}));
  ASSERT_TRUE(doc_.undo());
  EXPECT_EQ(saved(), original_);
}

TEST_P(TiledDocument, MovedLightChangesOnlyItsPosition) {
  const map::Light& light = *doc_.map()->lights[0];
  doc_.push(edit::moveObjects(doc_.map()->lights[0], {light.x + 5, light.y + 0.5f}, nullptr, {}));
  const std::string at = GetParam().light;
  if (xml())
    EXPECT_EQ(changes(), (std::vector<std::string>{at + "@x: 2 -> 7", at + "@y: 3 -> 3.5"}));
  else
    EXPECT_EQ(changes(), (std::vector<std::string>{at + ".x: 2 -> 7", at + ".y: 3 -> 3.5"}));
}

TEST_P(TiledDocument, EditedLightFieldsChangeOnlyTheirProperties) {
  map::Light values = *doc_.map()->lights[0];
  const float x = values.x, y = values.y;
  values.red = 255;
  values.range = 64;
  values.castShadows = 1;
  doc_.push(edit::setLightFields(doc_.map()->lights[0], values, "Light", 0));
  const std::vector<std::string> found = changes();
  EXPECT_EQ(found.size(), 3u) << testing::PrintToString(found);  // colour and range changed, the flag added
  auto reread = openTiledMap(dir_.file(std::string("out") + (xml() ? ".tmx" : ".tmj")));
  ASSERT_TRUE(reread) << reread.error();
  const map::Light& back = *reread->map->lights[0];
  EXPECT_EQ(std::vector<float>({back.red, back.green, back.blue, back.range, back.x, back.y}),
            std::vector<float>({255, 32, 48, 64, x, y}));
  EXPECT_EQ(back.castShadows, 1);
  EXPECT_EQ(back.layer, 1);
}

TEST_P(TiledDocument, AddedAndDeletedLightsAreObjectsWithFreshIds) {
  doc_.push(edit::removeObjects(doc_.map(), doc_.map()->lights[1], nullptr));
  doc_.push(edit::addLight(doc_.map(), map::Light::createLight(6, 7, 0, 10, 20, 30)));
  const std::vector<std::string> found = changes();
  auto reread = openTiledMap(dir_.file(std::string("out") + (xml() ? ".tmx" : ".tmj")));
  ASSERT_TRUE(reread) << reread.error();
  ASSERT_EQ(reread->map->lights.size(), 2u);
  const map::Light& added = *reread->map->lights[1];
  EXPECT_EQ(std::vector<float>({added.red, added.green, added.blue, added.x, added.y, added.range}),
            std::vector<float>({10, 20, 30, 6, 7, 700}));
  // The old third object is gone, a new one has the next free id (past every id in use, when
  // the file's nextobjectid lags behind them), and the next id moved on.
  if (xml()) {
    pugi::xml_document out;
    ASSERT_TRUE(out.load_string(readText(dir_.file("out.tmx")).c_str()));
    const int fresh = original_.find("id=\"12\"") != std::string::npos ? 13 : 4;
    EXPECT_EQ(out.child("map").attribute("nextobjectid").as_int(), fresh + 1);
    const auto object = [&](const char* id) {
      return out.find_node([&](pugi::xml_node n) { return std::strcmp(n.name(), "object") == 0 && std::strcmp(n.attribute("id").value(), id) == 0; });
    };
    EXPECT_FALSE(object("3"));
    EXPECT_EQ(object(std::to_string(fresh).c_str()).attribute("type").value(), std::string("light"));
  } else {
    const Json out = Json::parse(readText(dir_.file("out.tmj")));
    EXPECT_EQ(out["nextobjectid"], 5);
    EXPECT_EQ(out["layers"][2]["objects"][2]["id"], 4);
  }
  // Nothing else changed: the third object's entries and the id are all there is.
  for (const std::string& line : found)
    EXPECT_TRUE(line.find("object") != std::string::npos || line.find("nextobjectid") != std::string::npos) << line;
}

TEST_P(TiledDocument, PaintedCellChangesOnlyItsLayerData) {
  const std::vector<std::vector<std::uint32_t>> before = savedGids();
  {
    edit::CellRecorder paint(doc_, doc_.map(), "Paint");
    paint.setCell(2, 0, 0, doc_.map()->cell(1, 0, 0));  // GID 2 where GID 3 was
    paint.finish();
  }
  const std::vector<std::string> found = changes();
  for (const std::string& line : found) EXPECT_EQ(line.rfind(GetParam().data, 0), 0u) << line;
  EXPECT_FALSE(found.empty());
  std::vector<std::vector<std::uint32_t>> expected = before;
  ASSERT_EQ(expected.size(), 2u);
  expected[0][2] = 2;
  EXPECT_EQ(savedGids(), expected);
}

TEST_P(TiledDocument, SavedIntoAnotherFolderFindsItsTilesetsAndImagesFromThere) {
  const std::vector<std::vector<std::uint32_t>> gids = savedGids();
  std::filesystem::create_directories(dir_.file("sub"));
  const std::string out = dir_.file(std::string("sub/moved") + (xml() ? ".tmx" : ".tmj"));
  ASSERT_TRUE(doc_.saveTo(out));
  const std::string text = readText(out);
  EXPECT_NE(text.find(xml() ? "\"../things.tsx\"" : "\"../things.tsj\""), std::string::npos);
  EXPECT_NE(text.find("\"../atlas.png\""), std::string::npos);
  auto reread = importMapFile(out, {true, true});
  ASSERT_TRUE(reread) << reread.error();
  EXPECT_EQ(reread->gids, gids);
  EXPECT_EQ(reread->tilesets.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Maps, TiledDocument, ::testing::ValuesIn(cases()), [](const testing::TestParamInfo<Case>& p) {
  std::string name = p.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

}  // namespace
}  // namespace vorlane::formats::test
