#pragma once
// Map formats other than the project file, as one table: TMX (XML) and TMJ (JSON) tile maps
// in both directions, and a PNG picture of the map. The tool's --format and the editor's
// requester filters come from the table.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "formats/layer_data.h"
#include "io/project.h"
#include "io/source.h"
#include "map/map.h"

namespace vorlane::formats {

// An imported map with one tileset per source tileset, not yet applied to anything.
struct Imported {
  map::MapPtr map;
  std::vector<io::TilesetEntry> tilesets;
  // What the map held that Vorlane cannot, one item a line; empty unless imported lossily.
  std::vector<std::string> leftOut;
  // What was read differently from how the file says it, with nothing lost (a tileset whose
  // image has grown, an infinite map's corner moved to cell 0, 0).
  std::vector<std::string> notes;
  // With ImportOptions::keepGids: each tile layer's GIDs as the file holds them (flip bits
  // kept), row by row over the map; empty for a layer without data.
  std::vector<std::vector<std::uint32_t>> gids;
  // The cell of the file's tile layers that became cell (0, 0): not 0 only for infinite maps.
  std::int64_t originColumn = 0, originRow = 0;
  // One past the last GID any tileset gives.
  std::uint64_t gidEnd = 1;
  // With ImportOptions::keepGids: the animated tiles by GID (flip bits stripped), each
  // frame's tile with its GID and duration; animations whose frames name no tile are left out.
  struct AnimationFrame {
    std::uint32_t gid = 0, milliseconds = 0;
    tiles::TilePtr tile;
  };
  std::map<std::uint32_t, std::vector<AnimationFrame>> animations;
  // Objects drawn from tiles and image layers: a bake leaves them as they are, unlit.
  std::size_t tileObjects = 0, imageLayers = 0;
  // With ImportOptions::keepGids: the tile objects in the order of the document, where
  // they stand in map pixels (after the origin's move), on the tile layer of their group.
  struct TileObject {
    std::uint32_t gid = 0;  // with its flip bits
    float left = 0, bottom = 0, width = 0, height = 0, rotation = 0;  // 0 wide or high: the tile's size
    std::int32_t layer = 0;
    tiles::TilePtr tile;  // null when no tileset holds the GID
  };
  std::vector<TileObject> placedObjects;
  // Every file the import read or names as part of the map (the map, tileset files, images,
  // normal maps, templates): what a command writing beside it must not replace.
  std::vector<std::string> inputs = {};
  // With ImportOptions::keepGids: the GID of each tile made, flip bits included for the
  // flipped copies, so an edited cell can be written back.
  std::unordered_map<const tiles::Tile*, std::uint32_t> gidOf = {};
  // The name of each tile layer, in the order of the map's layers.
  std::vector<std::string> layerNames = {};
};

struct ImportOptions {
  // Import what can be held and list the rest, instead of refusing the map.
  bool lossy = false;
  bool keepGids = false;
};

struct ExportOptions {
  // Also an atlas of normal maps in the layout of the tile atlas.
  bool normals = false;
  Encoding encoding = Encoding::csv;
  // No atlas grows wider or taller than this (most engines' texture limit); more tiles
  // make more atlases.
  std::int32_t maxAtlasSide = 4096;
  // Files the export must not write over under any name: what the map was read from.
  std::vector<std::string> inputs = {};
};

// Notes on what an export changed (for example tiles resampled to the cell size).
using Notes = std::vector<std::string>;
// A note that starts with this asks the user to look at the file.
inline constexpr std::string_view kWarning = "warning: ";

// A map opened as the editor's document: Save writes it back through its source.
struct OpenedMap {
  map::MapPtr map;
  std::vector<io::TilesetEntry> tilesets;
  io::SourcePtr source;
  // What the editor shows otherwise than the file holds it.
  std::vector<std::string> notes;
};

using ReadFn = base::Result<Imported> (*)(const std::string& path, const ImportOptions& options);
using OpenFn = base::Result<OpenedMap> (*)(const std::string& path);
using WriteFn = base::Result<Notes> (*)(const std::string& path, const map::Map& map, const ExportOptions& options);

struct Format {
  std::string_view name;         // what --format takes
  std::string_view description;  // the requester filter's text
  std::string_view extensions;   // comma-separated, the first is the one added
  ReadFn read;                   // null when it cannot be imported
  WriteFn write;
  OpenFn open = nullptr;         // null when the editor cannot open it as its document
};

std::span<const Format> formatTable();
const Format* formatNamed(std::string_view name);
// By the extension of the path, case ignored; null when no row has it.
const Format* formatForPath(std::string_view path);
// "TMX maps:tmx;JSON maps:tmj,json;" of the rows that read (or write).
std::string requesterFilter(bool forImport);

// The readers on bytes already in memory; external tilesets and images are looked up
// relative to `folder`.
base::Result<Imported> importTmx(std::string_view text, const std::string& folder, const ImportOptions& options);
base::Result<Imported> importTmj(std::string_view text, const std::string& folder, const ImportOptions& options);

// By the extension (.tmx is XML, .tmj and .json are JSON), by content when it says neither.
// Errors begin with the path.
base::Result<Imported> importMapFile(const std::string& path, const ImportOptions& options);
// The first character that is not white space is '<'.
bool looksLikeXml(std::string_view text);

// Tile layer N is written as this followed by N, the other editor's own default name.
inline const std::string kTileLayerName = "Tile Layer ";

// Refusals carry this before the list of what cannot be held.
inline constexpr const char* kCannotHold = "The map holds what Vorlane cannot:";

}  // namespace vorlane::formats
