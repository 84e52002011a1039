// The light type we ship for the other editor (an object types file for its 1.8, a class in a
// project file for 1.9 and later). The other editor leaves a property at its default out of
// the map, so the bake reads such a light with its own defaults: the two must agree, or a
// light looks one way in its properties panel and bakes another.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>

#include "formats/formats.h"
#include "map/fields.h"
#include "support/tool_run.h"

namespace vorlane::formats::test {
namespace {

using vorlane::test::runProgram;
using vorlane::test::TempDir;

const std::string kTypesFolder = std::string(VORLANE_SOURCE_DIR) + "/packaging/tiled/";
const std::string kObjectTypes = kTypesFolder + "vorlane-objecttypes.xml";
const std::string kProject = kTypesFolder + "vorlane.tiled-project";

// One property of the light type; `value` as a map's <property value> writes it.
struct Member {
  std::string name, type, value;
  bool operator<(const Member& other) const { return name < other.name; }
};

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<Member> objectTypesMembers() {
  pugi::xml_document doc;
  const auto parsed = doc.load_file(kObjectTypes.c_str());
  EXPECT_TRUE(parsed) << kObjectTypes << ": " << parsed.description();
  std::vector<Member> members;
  int found = 0;
  for (pugi::xml_node type : doc.child("objecttypes").children("objecttype")) {
    if (std::string(type.attribute("name").value()) != "light") continue;
    ++found;
    for (pugi::xml_node p : type.children("property"))
      members.push_back({p.attribute("name").value(), p.attribute("type").value(), p.attribute("default").value()});
  }
  EXPECT_EQ(found, 1) << "object types named light";
  std::sort(members.begin(), members.end());
  return members;
}

std::string valueText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump();  // numbers and booleans as the map file writes them
}

std::vector<Member> projectMembers() {
  const auto project = nlohmann::json::parse(readText(kProject), nullptr, false);
  EXPECT_FALSE(project.is_discarded()) << kProject << " is not JSON";
  std::vector<Member> members;
  int found = 0;
  for (const auto& type : project.value("propertyTypes", nlohmann::json::array())) {
    if (type.value("name", "") != "light") continue;
    ++found;
    EXPECT_EQ(type.value("type", ""), "class");
    const auto useAs = type.value("useAs", nlohmann::json::array());
    EXPECT_NE(std::find(useAs.begin(), useAs.end(), "object"), useAs.end()) << "the class must be usable on objects";
    EXPECT_TRUE(type.contains("id") && type["id"].is_number_integer());
    for (const auto& m : type.value("members", nlohmann::json::array()))
      members.push_back({m.value("name", ""), m.value("type", ""), valueText(m.value("value", nlohmann::json()))});
  }
  EXPECT_EQ(found, 1) << "property types named light";
  std::sort(members.begin(), members.end());
  return members;
}

struct TypesFile {
  const char* name;
  std::vector<Member> (*members)();
};
const TypesFile kFiles[] = {{"object types file", objectTypesMembers}, {"project file", projectMembers}};

std::string propertiesXml(const std::vector<Member>& members) {
  std::string xml;
  for (const Member& m : members)
    xml += "    <property name=\"" + m.name + "\" type=\"" + m.type + "\" value=\"" + m.value + "\"/>\n";
  return xml.empty() ? xml : "   <properties>\n" + xml + "   </properties>\n";
}

// Two empty tile layers (a light may sit on the second) and one point object of type light.
std::string lightMap(const std::vector<Member>& members) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="2" height="2" tilewidth="16" tileheight="16" infinite="0" nextlayerid="4" nextobjectid="2">
 <layer id="1" name="Ground" width="2" height="2">
  <data encoding="csv">0,0,0,0</data>
 </layer>
 <layer id="2" name="Walls" width="2" height="2">
  <data encoding="csv">0,0,0,0</data>
 </layer>
 <objectgroup id="3" name="Lights">
  <object id="1" type="light" x="8" y="8">
)" + propertiesXml(members) +
         R"(   <point/>
  </object>
 </objectgroup>
</map>
)";
}

map::Light importedLight(const std::string& text, bool json = false) {
  auto imported = json ? importTmj(text, ".", {true}) : importTmx(text, ".", {true});
  EXPECT_TRUE(imported) << imported.error();
  if (!imported || imported->map->lights.size() != 1) {
    ADD_FAILURE() << "the map must give one light";
    return {};
  }
  return *imported->map->lights[0];
}

std::string describe(const map::Light& l) {
  std::ostringstream s;
  for (const auto& v : map::valuesOf(map::kLightFields, map::kSaved, l))
    std::visit([&](const auto& x) { s << x << ' '; }, v);
  return s.str();
}

void expectSameLight(const map::Light& a, const map::Light& b) {
  EXPECT_TRUE(map::sameFields(map::kLightFields, map::kSaved, a, b)) << describe(a) << "\nversus\n" << describe(b);
}

TEST(TiledTypes, BothFilesDescribeTheSameLightProperties) {
  const auto xml = objectTypesMembers(), project = projectMembers();
  ASSERT_FALSE(xml.empty());
  ASSERT_EQ(xml.size(), project.size());
  for (std::size_t i = 0; i < xml.size(); ++i) {
    SCOPED_TRACE(xml[i].name);
    EXPECT_EQ(xml[i].name, project[i].name);
    EXPECT_EQ(xml[i].type, project[i].type);
    if (xml[i].type == "float" || xml[i].type == "int")
      EXPECT_EQ(std::stod(xml[i].value), std::stod(project[i].value));
    else
      EXPECT_EQ(xml[i].value, project[i].value);
  }
}

// Spelled out as a light object that carries every property at its default, the light is the
// one a bare light object gives.
TEST(TiledTypes, DefaultsAreWhatTheBakeAssumesWhenAPropertyIsLeftOut) {
  const map::Light bare = importedLight(lightMap({}));
  for (const TypesFile& file : kFiles) {
    SCOPED_TRACE(file.name);
    expectSameLight(importedLight(lightMap(file.members())), bare);
  }
}

// A default the bake never reads would agree by luck: each property, set away from its default,
// must change the light.
TEST(TiledTypes, EveryPropertyIsOneTheBakeReads) {
  const map::Light bare = importedLight(lightMap({}));
  for (const TypesFile& file : kFiles)
    for (Member m : file.members()) {
      SCOPED_TRACE(std::string(file.name) + ": " + m.name);
      if (m.type == "color")
        m.value = m.value == "#ff204060" ? "#ff604020" : "#ff204060";
      else if (m.type == "bool")
        m.value = m.value == "true" ? "false" : "true";
      else if (m.type == "int" || m.type == "float")
        m.value = std::to_string(static_cast<long long>(std::stod(m.value)) + 1);
      else
        FAIL() << "a light property of type " << m.type;
      const map::Light changed = importedLight(lightMap({m}));
      EXPECT_FALSE(map::sameFields(map::kLightFields, map::kSaved, changed, bare)) << describe(changed);
    }
}

// The types are those our own export gives the same properties, so a map that went from
// Vorlane to the other editor and back keeps one type per property.
TEST(TiledTypes, TypesAreThoseOurExportWrites) {
  TempDir dir;
  auto imported = importTmx(lightMap({{"castShadows", "bool", "true"}, {"color", "color", "#ff102030"}}), ".", {true});
  ASSERT_TRUE(imported) << imported.error();
  const std::string out = dir.file("exported.tmx");
  auto written = formatNamed("tmx")->write(out, *imported->map, {});
  ASSERT_TRUE(written) << written.error();
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(out.c_str()));
  const pugi::xml_node object = doc.select_node("//object[@type='light']").node();
  ASSERT_TRUE(object);
  for (const Member& m : objectTypesMembers()) {
    SCOPED_TRACE(m.name);
    const pugi::xpath_node property = object.select_node(("properties/property[@name='" + m.name + "']").c_str());
    ASSERT_TRUE(property) << "the export writes no " << m.name;
    EXPECT_EQ(std::string(property.node().attribute("type").value()), m.type);
  }
}

// The installed other editor (1.8) itself: with our object types file as its own, it fills a
// bare light object in with the defaults when it exports the map with types resolved, and the
// map it writes, TMX or JSON, bakes the light the bare object gives.
TEST(TiledTypes, TheOtherEditorFillsInTheDefaultsOfOurObjectTypesFile) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "data" / "tiled");
  std::filesystem::copy_file(kObjectTypes, dir.path() / "data" / "tiled" / "objecttypes.xml");
  std::ofstream(dir.file("bare.tmx")) << lightMap({});
  const map::Light bare = importedLight(lightMap({}));
  const std::string env = "HOME='" + dir.file("home") + "' XDG_CONFIG_HOME='" + dir.file("config") +
                          "' XDG_DATA_HOME='" + dir.file("data") + "' QT_QPA_PLATFORM=offscreen tiled";
  for (const char* out : {"resolved.tmx", "resolved.tmj"}) {
    SCOPED_TRACE(out);
    const auto run = runProgram("env", env + " --export-map --resolve-types-and-properties '" + dir.file("bare.tmx") +
                                           "' '" + dir.file(out) + "'",
                                dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string text = readText(dir.file(out));
    for (const Member& m : objectTypesMembers())
      EXPECT_NE(text.find("\"" + m.name + "\""), std::string::npos) << "the other editor left out " << m.name;
    expectSameLight(importedLight(text, std::string(out).ends_with(".tmj")), bare);
  }
}

}  // namespace
}  // namespace vorlane::formats::test
