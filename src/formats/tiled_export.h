#pragma once
// The part of a TMX or TMJ export both syntaxes share: the distinct tiles packed into atlas
// PNGs beside the map file (with normal-map atlases in the same layout on request), and the
// GID of every cell.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "platform/atomic_write.h"

namespace vorlane::formats::tiled {

// One atlas image, one tileset of the written map.
struct AtlasPage {
  std::string name;        // the tileset's name
  std::string image;       // file name, relative to the map file
  std::string normals;     // likewise; "" without normals
  std::uint32_t firstGid = 0;
  std::int32_t count = 0, columns = 0, width = 0, height = 0;  // tiles; pixels of the image
  // Tile flags by id within the page, for the tiles that have any.
  struct Flags {
    std::int32_t id;
    bool castShadows, collider;
  };
  std::vector<Flags> flags;
};

struct ExportPlan {
  std::vector<AtlasPage> pages;
  std::vector<std::uint32_t> gids;  // layer by layer, row by row
  Notes notes;
};

// The file names (without folders) of every text in the map file at `path`: a superset of
// the images it names. Empty when there is no file; nullopt when it cannot be read as XML or
// JSON, so that any file may be one of them.
using MapNames = std::optional<std::set<std::string>>;
MapNames namesInMap(const std::string& path);

// Stages an atlas (`name` in `folder`) unless the map being replaced (whose names are `old`)
// names that file with other bytes: then under its alternate ("~1" before ".png"), so the old
// map's images stay until the new map replaces it. An atlas the old map names with the same
// bytes is not written again. Returns the name the new map gives it. Exports and in-place
// bakes both stage their atlases so.
base::Result<std::string> stageAtlas(const platform::Image& picture, const std::string& name, const MapNames& old,
                                     const std::string& folder, platform::StagedFiles& files, int zlibLevel = -1);

// Stages the atlases beside `mapPath` in `files` and fills the plan (an atlas the map being
// replaced names with other bytes takes its second name); nothing is replaced
// until `files` is committed.
base::Result<ExportPlan> writeAtlases(const map::Map& map, const std::string& mapPath, const ExportOptions& options,
                                      platform::StagedFiles& files);

// The light's colour as "#AARRGGBB" when its channels are whole numbers 0..255, else "".
std::string exactColour(const map::Light& light);
// A float as the shortest text that reads back to the same float.
std::string floatText(float value);

// Runs of pivots on one layer, in order: each becomes one object group.
struct PivotRun {
  std::int32_t layer;
  std::size_t begin, end;
};
std::vector<PivotRun> pivotRuns(const map::Map& map);

// Shared by the TMX and TMJ rows of the format table.
base::Result<Notes> exportWith(const std::string& path, const map::Map& map, const ExportOptions& options,
                               void (*writeMap)(const map::Map&, const ExportPlan&, const ExportOptions&,
                                                base::ByteWriter&));

base::Result<Notes> exportTmx(const std::string& path, const map::Map& map, const ExportOptions& options);
base::Result<Notes> exportTmj(const std::string& path, const map::Map& map, const ExportOptions& options);

}  // namespace vorlane::formats::tiled
