// `info` and `check`: read a project or export file, or a TMX/TMJ map as `import` would read
// it, and describe or validate it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/console.h"
#include "base/text.h"
#include "commands.h"
#include "formats/formats.h"
#include "io/project.h"

namespace vorlane::tool {

namespace {

// What was read, whichever reader read it.
struct Described {
  std::string kind;  // "project", "export", "tmx", "tmj"
  io::Project project;
  std::vector<std::string> layerNames;  // a Tiled map's
  std::vector<std::string> leftOut;     // what a project made of a Tiled map would not hold
};

// The extension decides; a file whose extension names no map format is told by its first
// bytes (text that opens as XML or JSON is a Tiled map, anything else a project).
bool isTiledMap(const std::string& path) {
  if (const formats::Format* format = formats::formatForPath(path)) return format->read != nullptr;
  const std::size_t dot = path.find_last_of('.'), slash = path.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && path.substr(dot) == ".vorl")
    return false;
  std::ifstream in(path, std::ios::binary);
  std::string head(64, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.find('\0') != std::string::npos) return false;
  const std::size_t first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  return first != std::string::npos && (head[first] == '<' || head[first] == '{');
}

base::Result<Described> describe(const std::string& path) {
  if (!isTiledMap(path)) {
    auto project = readProject(path);
    if (!project) return base::Error{project.error()};
    const char* kind = project->hasTilesetSection ? "project" : "export";
    return Described{kind, std::move(project).value(), {}, {}};
  }
  base::Result<formats::Imported> imported = base::Error{};
  {
    base::ConsoleCapture quiet;
    imported = formats::importMapFile(path, {true});
  }
  if (!imported) return base::Error{oneLine(imported.error())};
  const formats::Format* format = formats::formatForPath(path);
  std::string kind = format ? std::string(format->name) : "";
  if (kind.empty()) {
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    kind = formats::looksLikeXml(head) ? "tmx" : "tmj";
  }
  Described d{kind, {}, std::move(imported->layerNames), std::move(imported->leftOut)};
  d.project.map = std::move(imported->map);
  d.project.hasTilesetSection = true;
  d.project.tilesets = std::move(imported->tilesets);
  return d;
}

std::vector<std::pair<const char*, long long>> counts(const io::Project& project) {
  const map::Map& m = *project.map;
  long long occupied = 0;
  for (const auto& cell : m.cells) occupied += cell ? 1 : 0;
  long long records = 0;
  for (const auto& pivot : m.pivots) records += pivot->recordCount;
  // An imported map's tiles are only in its cells: count them as a save would write them.
  const long long tiles = m.tileCount > 0 ? m.tileCount : static_cast<long long>(io::tilesInUse(m).size());
  return {{"width", m.width},
          {"height", m.height},
          {"depth", m.depth},
          {"tileWidth", m.tileWidth},
          {"tileHeight", m.tileHeight},
          {"tileCount", tiles},
          {"occupiedCells", occupied},
          {"lights", static_cast<long long>(m.lights.size())},
          {"pivots", static_cast<long long>(m.pivots.size())},
          {"records", records},
          {"tilesets", static_cast<long long>(project.tilesets.size())}};
}

std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", u);
      out += code;
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string jsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + jsonText(items[i]);
  return out + "]";
}

std::vector<std::string> tilesetLabels(const io::Project& project) {
  std::vector<std::string> labels;
  for (const io::TilesetEntry& e : project.tilesets) labels.push_back(e.label);
  return labels;
}

void printInfo(const Described& d, bool json) {
  const bool tiled = d.kind == "tmx" || d.kind == "tmj";
  if (json) {
    std::cout << "{\"kind\": \"" << d.kind << '"';
    for (const auto& [key, value] : counts(d.project)) std::cout << ", \"" << key << "\": " << value;
    std::cout << ", \"tilesetNames\": " << jsonList(tilesetLabels(d.project));
    if (tiled) std::cout << ", \"layerNames\": " << jsonList(d.layerNames) << ", \"leftOut\": " << jsonList(d.leftOut);
    std::cout << "}\n";
    return;
  }
  std::cout << "kind: " << d.kind << '\n';
  for (const auto& [key, value] : counts(d.project)) std::cout << key << ": " << value << '\n';
  for (std::size_t i = 0; i < d.project.tilesets.size(); ++i)
    std::cout << "tileset " << i + 1 << ": " << d.project.tilesets[i].label << '\n';
  if (!tiled) return;
  for (std::size_t i = 0; i < d.layerNames.size(); ++i) std::cout << "layer " << i + 1 << ": " << d.layerNames[i] << '\n';
  for (const std::string& item : d.leftOut) std::cout << "left out: " << item << '\n';
}

// The texts a reader of one byte per character would see otherwise (written marked).
std::vector<std::string> markedTexts(const io::Project& project) {
  std::vector<std::string> notes;
  const auto note = [&](const std::string& what, const std::string& text) {
    if (!base::isMarkedText(text)) return;
    notes.push_back(what + " \"" + text + "\" is written as marked UTF-8; a reader of 8-bit text sees \"" +
                    base::fromFileBytes(base::toFileLine(text)) + "\"");
  };
  const map::Map& m = *project.map;
  for (std::size_t t = 0; t < m.tileTable.size(); ++t)
    if (m.tileTable[t]) note("the path of tile " + std::to_string(t + 1), m.tileTable[t]->path);
  for (std::size_t p = 0; p < m.pivots.size(); ++p) {
    const map::Pivot& pivot = *m.pivots[p];
    const std::string which = "pivot " + std::to_string(p + 1);
    note("the link of " + which, pivot.link);
    for (std::int32_t r = 0; r < pivot.recordCount; ++r) {
      const map::record& rec = *pivot.records[static_cast<std::size_t>(r)];
      const std::string of = " of record " + std::to_string(r + 1) + " of " + which;
      note("the name" + of, rec.name);
      note("the value" + of, rec.value);
    }
  }
  for (std::size_t s = 0; s < project.tilesets.size(); ++s) {
    const io::TilesetEntry& e = project.tilesets[s];
    const std::string which = "tileset " + std::to_string(s + 1);
    note("the label of " + which, e.label);
    for (std::int32_t y = 0; e.tileset && y < io::kTilesetRows; ++y)
      for (std::int32_t x = 0; x < io::kTilesetColumns; ++x)
        if (const auto& tile = e.tileset->cell(x, y, 0))
          note("the path of the tile at " + std::to_string(x) + ", " + std::to_string(y) + " of " + which, tile->path);
  }
  return notes;
}

}  // namespace

void addInfoCommand(CLI::App& app, int& exitCode) {
  auto* cmd = app.add_subcommand("info", "Describe a project or export file, or a TMX/TMJ map as import reads it");
  auto file = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  cmd->add_option("FILE", *file, "Project (.vorl), export file or tile map (.tmx, .tmj, .json)")->required();
  cmd->add_flag("--json", *json, "One JSON object instead of lines of text");
  cmd->callback([file, json, &exitCode] {
    auto described = describe(*file);
    if (!described) {
      exitCode = fail(*file, described.error());
      return;
    }
    printInfo(*described, *json);
    exitCode = kExitOk;
  });
}

void addCheckCommand(CLI::App& app, int& exitCode) {
  auto* cmd = app.add_subcommand("check", "Validate a project or export file, or a TMX/TMJ map as import reads it");
  auto file = std::make_shared<std::string>();
  cmd->add_option("FILE", *file, "Project (.vorl), export file or tile map (.tmx, .tmj, .json)")->required();
  cmd->callback([file, &exitCode] {
    auto described = describe(*file);
    if (!described) {
      exitCode = fail(*file, described.error());
      return;
    }
    std::cout << "ok\n";
    const bool tiled = described->kind == "tmx" || described->kind == "tmj";
    if (tiled) {
      for (const std::string& item : described->leftOut) std::cout << "note: a project leaves out " << item << '\n';
    } else {
      for (const std::string& note : markedTexts(described->project)) std::cout << "note: " << note << '\n';
    }
    exitCode = kExitOk;
  });
}

}  // namespace vorlane::tool
