#pragma once
// A TMX or TMJ map as a document of the editor: the map and tilesets as import reads them,
// and a source that keeps the file as it was read, so that Save writes back only what the
// editor changed (tile layer data, light objects, nextobjectid) and an unedited map comes
// back byte for byte.
#include <string>
#include <vector>

#include "base/result.h"
#include "io/source.h"
#include "map/map.h"

namespace vorlane::formats {

struct OpenedMap {
  map::MapPtr map;
  std::vector<io::TilesetEntry> tilesets;
  io::SourcePtr source;
  // What the editor shows otherwise than the file holds it (pivots of point objects are
  // left out: they stay in the file as they are).
  std::vector<std::string> notes;
};

// Reads the map at `path` (TMX by its extension, TMJ for .tmj and .json, else by content).
// Errors begin with the path.
base::Result<OpenedMap> openTiledMap(const std::string& path);

}  // namespace vorlane::formats
