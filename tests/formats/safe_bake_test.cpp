// The edges of the in-place bake and of the commands that write beside their inputs: no
// command writes over a file it reads, under any name; ill-formed or deeply nested maps are
// refused naming the place; a UTF-16 map is read; inputs that are no files say why.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "support/fixtures.h"
#include "support/tool_run.h"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::runTool;
using test::TempDir;
using Files = std::map<std::string, std::vector<std::uint8_t>>;

std::string quoted(const std::string& path) { return "'" + path + "'"; }

void writeText(const std::string& path, const std::string& text) {
  test::writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Every file under the folder (links as what they name) with its bytes, but for the tool's
// captured output.
Files filesUnder(const fs::path& folder) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (name == "stdout" || name == "stderr") continue;
    if (entry.is_symlink()) files[name + " -> " + fs::read_symlink(entry.path()).string()] = {};
    else if (entry.is_regular_file()) files[name] = test::readFile(entry.path().string());
  }
  return files;
}

constexpr const char* kTileset = R"(<tileset name="set" tilewidth="4" tileheight="4" tilecount="2" columns="2">)"
                                 R"(<image source="IMAGE" width="8" height="4"/></tileset>)";

// A 2 × 1 map of both tiles of an 8 × 4 image and a light, its tileset in the map or in a file.
std::string tmx(const std::string& image, const std::string& tilesetFile = "", const std::string& name = "Layer 1",
                const std::string& after = "") {
  std::string tileset = tilesetFile.empty() ? std::string(kTileset) : "<tileset source=\"" + tilesetFile + "\"/>";
  if (tilesetFile.empty()) tileset.replace(tileset.find("IMAGE"), 5, image);
  tileset.insert(8, " firstgid=\"1\"");
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" "
         "renderorder=\"right-down\" width=\"2\" height=\"1\" tilewidth=\"4\" tileheight=\"4\" infinite=\"0\" "
         "nextlayerid=\"3\" nextobjectid=\"2\">\n " +
         tileset + "\n <layer id=\"1\" name=\"" + name +
         "\" width=\"2\" height=\"1\"><data encoding=\"csv\">1,2</data></layer>\n"
         " <objectgroup id=\"2\" name=\"Lights\"><object id=\"1\" type=\"light\" x=\"4\" y=\"2\"><point/></object>"
         "</objectgroup>\n</map>\n" + after;
}

std::string tsx(const std::string& image, const std::string& name = "set") {
  std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + kTileset + "\n";
  text.replace(text.find("IMAGE"), 5, image);
  text.replace(text.find("\"set\""), 5, "\"" + name + "\"");
  return text;
}

std::string tmj(const std::string& image, const std::string& name = "Layer 1") {
  return R"({"type":"map","version":"1.10","orientation":"orthogonal","renderorder":"right-down","width":2,"height":1,)"
         R"("tilewidth":4,"tileheight":4,"infinite":false,"nextlayerid":3,"nextobjectid":2,"tilesets":[{"firstgid":1,)"
         R"("name":"set","tilewidth":4,"tileheight":4,"tilecount":2,"columns":2,"image":")" +
         image + R"(","imagewidth":8,"imageheight":4}],"layers":[{"id":1,"type":"tilelayer","name":")" + name +
         R"(","width":2,"height":1,"data":[1,2]},{"id":2,"type":"objectgroup","name":"Lights","objects":[{"id":1,)"
         R"("type":"light","x":4,"y":2,"point":true}]}]})";
}

void writeTiles(const std::string& path) {
  platform::Image image = test::patternImage(8, 4);
  for (std::int32_t y = 0; y < 4; ++y)
    for (std::int32_t x = 0; x < 8; ++x) image.at(x, y)[3] = 255;
  test::writeFile(path, test::encodePng(image));
}

// Runs the tool with the words of `args` that name files taken in `dir`.
test::ToolRun tool(const TempDir& dir, const std::string& args) {
  std::string line;
  std::size_t at = 0;
  while (at < args.size()) {
    const std::size_t end = std::min(args.find(' ', at), args.size());
    const std::string word = args.substr(at, end - at);
    const bool file = word.find('.') != std::string::npos && word[0] != '-';
    line += (line.empty() ? "" : " ") + (file ? quoted(dir.file(word)) : word);
    at = end + 1;
  }
  return runTool(dir, line + (args.rfind("bake", 0) == 0 ? " --quiet --width 16 --height 16" : ""));
}

// A command that writes over one of its inputs under any name is refused, says which input,
// and the folder is as it was: no file changed, none made, none removed.
TEST(OwnInputs, EveryOutputUnderAnyNameOfAnInputIsRefused) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> setUp;
    std::string args, input;  // the input the message names
  };
  const auto link = [](const TempDir& d, const char* name, const char* to) { fs::create_symlink(to, d.file(name)); };
  const auto hardLink = [](const TempDir& d, const char* name, const char* to) { fs::create_hard_link(d.file(to), d.file(name)); };
  const Case cases[] = {
      {"bake: the map's external tileset through a link", [&](const TempDir& d) { link(d, "lit.tmx", "set.tsx"); },
       "bake ext.tmx -o lit.tmx", "set.tsx"},
      {"bake: the map's external tileset by a hard link", [&](const TempDir& d) { hardLink(d, "lit.tmx", "set.tsx"); },
       "bake ext.tmx -o lit.tmx", "set.tsx"},
      {"bake: the map itself by a hard link", [&](const TempDir& d) { hardLink(d, "lit.tmx", "in.tmx"); },
       "bake in.tmx -o lit.tmx", "in.tmx"},
      {"bake: the atlas's name is the tileset image", [](const TempDir&) {}, "bake own.tmx -o o.tmx", "o_lit.png"},
      {"bake: the atlas's name links to the tileset image", [&](const TempDir& d) { link(d, "x_lit.png", "tiles.png"); },
       "bake in.tmx -o x.tmx", "tiles.png"},
      {"bake: a map's image by a hard link as the atlas", [&](const TempDir& d) { hardLink(d, "y_lit.png", "tiles.png"); },
       "bake in.tmx -o y.tmx", "tiles.png"},
      {"bake: the JSON map's image as the atlas", [&](const TempDir& d) { link(d, "j_lit.png", "tiles.png"); },
       "bake in.tmj -o j.tmj", "tiles.png"},
      {"import: a project name that links to the tileset image", [&](const TempDir& d) { link(d, "v.vorl", "tiles.png"); },
       "import in.tmx -o v.vorl", "tiles.png"},
      {"import: the external tileset by a hard link", [&](const TempDir& d) { hardLink(d, "v.vorl", "set.tsx"); },
       "import ext.tmx -o v.vorl", "set.tsx"},
      {"export: the project named like the atlas", [](const TempDir&) {}, "export q_tiles.png --format tmx -o q.tmx",
       "q_tiles.png"},
      {"export: the map's name links to the project", [&](const TempDir& d) { link(d, "p.tmx", "level.vorl"); },
       "export level.vorl --format tmx -o p.tmx", "level.vorl"},
      {"export as a picture over the project by a hard link", [&](const TempDir& d) { hardLink(d, "p.png", "level.vorl"); },
       "export level.vorl --format png -o p.png", "level.vorl"},
      {"png: a link to the project", [&](const TempDir& d) { link(d, "p.png", "level.vorl"); }, "png level.vorl -o p.png",
       "level.vorl"},
      {"png: a hard link to the project", [&](const TempDir& d) { hardLink(d, "p.png", "level.vorl"); },
       "png level.vorl -o p.png", "level.vorl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeTiles(dir.file("tiles.png"));
    writeTiles(dir.file("o_lit.png"));
    writeText(dir.file("in.tmx"), tmx("tiles.png"));
    writeText(dir.file("in.tmj"), tmj("tiles.png"));
    writeText(dir.file("own.tmx"), tmx("o_lit.png"));
    writeText(dir.file("ext.tmx"), tmx("", "set.tsx"));
    writeText(dir.file("set.tsx"), tsx("tiles.png"));
    ASSERT_EQ(tool(dir, "import in.tmx -o level.vorl").exitCode, 0);
    fs::copy_file(dir.file("level.vorl"), dir.file("q_tiles.png"));
    c.setUp(dir);
    const Files before = filesUnder(dir.path());
    const auto run = tool(dir, c.args);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("this is the input " + dir.file(c.input)), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(filesUnder(dir.path()), before);
  }
}

// A map written through a link into another folder is the file the link names: its atlases
// go beside it, and the paths it holds lead from there.
TEST(OwnInputs, AMapWrittenThroughALinkHasItsAtlasesBesideItsRealFile) {
  for (const char* ext : {".tmx", ".tmj"}) {
    SCOPED_TRACE(ext);
    TempDir dir;
    fs::create_directories(dir.file("src"));
    fs::create_directories(dir.file("real"));
    fs::create_directories(dir.file("links"));
    writeTiles(dir.file("src/tiles.png"));
    writeText(dir.file(std::string("src/in") + ext), ext == std::string(".tmx") ? tmx("tiles.png") : tmj("tiles.png"));
    fs::create_symlink(std::string("../real/lit") + ext, dir.file(std::string("links/lit") + ext));
    const auto run = tool(dir, std::string("bake src/in") + ext + " -o links/lit" + ext);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir.file(std::string("links/lit") + ext)));
    EXPECT_TRUE(fs::exists(dir.file("real/lit_lit.png")));
    EXPECT_FALSE(fs::exists(dir.file("links/lit_lit.png")));
    // Read from where it really is, every file it names is there.
    auto back = formats::importMapFile(dir.file(std::string("real/lit") + ext), {true});
    EXPECT_TRUE(back) << back.error();
  }
}

// Ill-formed or deeply nested input is refused with the place of the fault, and nothing is
// written; the same for an external tileset.
TEST(IllFormedMaps, AreRefusedNamingThePlaceAndNothingIsWritten) {
  std::string deepXml = "<properties>";
  for (int i = 0; i < 20000; ++i) deepXml += "<property name=\"p\" type=\"class\"><properties>";
  for (int i = 0; i < 20000; ++i) deepXml += "</properties></property>";
  deepXml += "</properties>";
  std::string deepJson;
  for (int i = 0; i < 100000; ++i) deepJson += "{\"a\":";
  deepJson += "1" + std::string(100000, '}');
  struct Case {
    const char* name;
    std::string file, text, error;
    std::string tileset = tsx("tiles.png");
  };
  const std::string top = "<map version";
  auto withMap = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const Case cases[] = {
      {"invalid UTF-8 in a layer name", "m.tmx", tmx("tiles.png", "", "Gr\xC3\x28und"),
       "m.tmx: broken XML in the map at line 4, column 24: the bytes are not UTF-8 text"},
      {"invalid UTF-8 in an external tileset", "m.tmx", tmx("", "set.tsx"),
       "set.tsx: broken XML in the tileset at line 2, column 17: the bytes are not UTF-8 text", tsx("tiles.png", "s\xFF")},
      {"an element after </map>", "m.tmx", tmx("tiles.png", "", "Layer 1", "<map/>\n"),
       "broken XML in the map at line 7, column 1: there is an element after the end of <map>"},
      {"text after </map>", "m.tmx", tmx("tiles.png", "", "Layer 1", "junk\n"),
       "at line 7, column 1: there is text after the end of <map>"},
      {"a doubled DOCTYPE", "m.tmx",
       withMap(tmx("tiles.png"), top, "<!DOCTYPE map SYSTEM \"map.dtd\">\n<!DOCTYPE map SYSTEM \"map.dtd\">\n" + top),
       "at line 3, column 1: there is a second DOCTYPE"},
      {"an undeclared entity", "m.tmx", tmx("tiles.png", "", "Gr&ouml;und"),
       "at line 4, column 24: the reference &ouml; is not one XML defines"},
      {"a declaration without a version", "m.tmx", withMap(tmx("tiles.png"), "version=\"1.0\" ", ""),
       "at line 1, column 23: the XML declaration has no version first"},
      {"a declaration in the wrong order", "m.tmx",
       withMap(tmx("tiles.png"), "version=\"1.0\" encoding=\"UTF-8\"", "encoding=\"UTF-8\" version=\"1.0\""),
       "the XML declaration holds 'version' where only version, encoding and standalone go, in that order"},
      {"a second declaration", "m.tmx", withMap(tmx("tiles.png"), top, "<?xml version=\"1.0\"?>\n" + top),
       "at line 2, column 1: an XML declaration stands elsewhere than at the start"},
      {"another encoding declared", "m.tmx", withMap(tmx("tiles.png", "", "Gründ"), "UTF-8", "ISO-8859-1"),
       "the XML declaration names the encoding ISO-8859-1, but the text is UTF-8"},
      {"20,000 nested class properties", "m.tmx", withMap(tmx("tiles.png"), "<point/>", "<point/>" + deepXml),
       "elements are nested more than 512 deep"},
      {"100,000 nested JSON objects", "m.tmj", withMap(tmj("tiles.png"), "\"point\":true", "\"properties\":" + deepJson),
       "m.tmj: broken JSON in the map at line 1, column "},
      {"invalid UTF-8 in a JSON name", "m.tmj", tmj("tiles.png", "Gr\xC3\x28und"), "m.tmj: broken JSON in the map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeTiles(dir.file("tiles.png"));
    writeText(dir.file(c.file), c.text);
    writeText(dir.file("set.tsx"), c.tileset);
    const Files before = filesUnder(dir.path());
    for (const char* command : {"bake", "import"}) {
      const std::string out = std::string(command) == "bake" ? "out" + fs::path(c.file).extension().string() : "out.vorl";
      const auto run = tool(dir, std::string(command) + " " + c.file + " -o " + out + (out == "out.vorl" ? " --lossy" : ""));
      EXPECT_EQ(run.exitCode, 1) << command;
      EXPECT_NE(run.err.find(c.error), std::string::npos) << command << ": " << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(filesUnder(dir.path()), before) << command;
    }
  }
}

// UTF-16 with a byte order mark either way, or without one: read as the peer reads it; the
// lit map is UTF-8 and says so, with a note.
TEST(IllFormedMaps, AUtf16MapIsReadAndItsBakeWrittenAsUtf8) {
  std::string text = tmx("tiles.png", "", "Gründ");
  text.replace(text.find("UTF-8"), 5, "UTF-16");
  // The text as UTF-16 code units (all of it is in the Basic Multilingual Plane).
  std::u16string units;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
    char16_t u = static_cast<char16_t>(n == 1 ? b : n == 2 ? b & 0x1F : b & 0x0F);
    for (std::size_t k = 1; k < n; ++k) u = static_cast<char16_t>((u << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F));
    units += u;
    i += n;
  }
  struct Case {
    const char* name;
    bool big, mark;
  };
  for (const Case& c : {Case{"little-endian with a mark", false, true}, Case{"big-endian with a mark", true, true},
                        Case{"little-endian without a mark", false, false}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes;
    for (char16_t u : (c.mark ? u"\uFEFF" : u"") + units) {
      const auto high = static_cast<std::uint8_t>(u >> 8), low = static_cast<std::uint8_t>(u & 0xFF);
      bytes.push_back(c.big ? high : low);
      bytes.push_back(c.big ? low : high);
    }
    TempDir dir;
    writeTiles(dir.file("tiles.png"));
    test::writeFile(dir.file("m.tmx"), bytes);
    auto imported = formats::importMapFile(dir.file("m.tmx"), {true});
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->map->width, 2);
    const auto run = tool(dir, "bake m.tmx -o lit.tmx");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    pugi::xml_document lit;
    const auto bytesOut = test::readFile(dir.file("lit.tmx"));
    const std::string out(bytesOut.begin(), bytesOut.end());
    ASSERT_TRUE(lit.load_string(out.c_str()));
    EXPECT_EQ(std::string(lit.child("map").child("layer").attribute("name").value()), "Gründ");
    EXPECT_NE(out.find("encoding=\"UTF-8\""), std::string::npos) << out.substr(0, 80);
    auto noted = runTool(dir, "bake " + quoted(dir.file("m.tmx")) + " -o " + quoted(dir.file("lit2.tmx")) + " --width 16");
    EXPECT_NE(noted.out.find("note: the map was UTF-16 text; the lit map is written as UTF-8"), std::string::npos)
        << noted.out;
  }
}

// An input that is no file says why in words, the path once; an output that cannot be
// written says so as "cannot write the output: ...".
TEST(IllFormedMaps, InputsThatAreNoFilesAndRefusedOutputsSayWhyInWords) {
  TempDir dir;
  writeTiles(dir.file("tiles.png"));
  writeText(dir.file("in.tmx"), tmx("tiles.png"));
  fs::create_directories(dir.file("folder.tmx"));
  ASSERT_EQ(::mkfifo(dir.file("pipe.tmx").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.file("device.tmx"));
  struct Case {
    std::string args, error;
  };
  const Case cases[] = {
      {"bake absent.tmx -o o.tmx", dir.file("absent.tmx") + ": no such file\n"},
      {"bake folder.tmx -o o.tmx", dir.file("folder.tmx") + ": is a folder\n"},
      {"bake pipe.tmx -o o.tmx", dir.file("pipe.tmx") + ": is a pipe, not a file\n"},
      {"bake device.tmx -o o.tmx", dir.file("device.tmx") + ": is a device, not a file\n"},
      {"import absent.tmx -o o.vorl", dir.file("absent.tmx") + ": no such file\n"},
      {"import pipe.tmx -o o.vorl", dir.file("pipe.tmx") + ": is a pipe, not a file\n"},
      {"bake in.tmx -o no/such/o.tmx",
       dir.file("no/such/o.tmx") + ": cannot write the output: the folder " + dir.file("no/such") + " does not exist\n"},
      {"import in.tmx -o folder.tmx/x/y.vorl", "y.vorl: cannot write the output: the folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto run = tool(dir, c.args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

}  // namespace
}  // namespace vorlane
