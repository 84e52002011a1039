#pragma once
// Edits of a parsed TMX or TMJ document that keep everything else of it: shared by the
// in-place bake and the Tiled document's Save.
#include <pugixml.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>

namespace vorlane::formats::tiled {

using Json = nlohmann::ordered_json;

// Relative paths of the document (images, tileset files, object templates, file properties),
// as a file in `to` writes them rather than one in `from`.
void moveTmxPaths(pugi::xml_node node, const std::string& from, const std::string& to);
void moveTmjPaths(Json& j, const std::string& from, const std::string& to);

// How rewritten layer data sits in the file: `kept` leaves the white space around the old text
// and the <tile> elements there, so a saved map keeps its layout; `fresh` writes the data on
// lines of its own and new <tile> elements, as the bake has always written its lit map.
enum class DataLayout { kept, fresh };

// The GIDs of a <data> or of one of its <chunk>s (`holder`) in the data's own encoding, rows
// of `columns`.
void setTmxData(pugi::xml_node data, pugi::xml_node holder, std::span<const std::uint32_t> gids, std::int64_t columns,
                DataLayout layout = DataLayout::kept);
// The "data" value of a TMJ layer or chunk for these GIDs, in the layer's own encoding.
Json tmjData(const Json& layer, std::span<const std::uint32_t> gids, std::int64_t columns);

}  // namespace vorlane::formats::tiled
