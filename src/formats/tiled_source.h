#pragma once
// A TMX or TMJ map as a document of the editor: the map and tilesets as import reads them,
// and a source that keeps the file as it was read, so that Save writes back only what the
// editor changed (tile layer data, light objects, nextobjectid) and an unedited map comes
// back byte for byte.
#include <string>
#include <vector>

#include "base/result.h"
#include "formats/formats.h"

namespace vorlane::formats {

// Reads the map at `path` (TMX by its extension, TMJ for .tmj and .json, else by content).
// Point objects other than lights stay in the file as they are but are not shown (a note
// says so): the editor's pivots could not be written back. Errors begin with the path.
base::Result<OpenedMap> openTiledMap(const std::string& path);

}  // namespace vorlane::formats
