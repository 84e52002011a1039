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

// The GIDs of a <data> or of one of its <chunk>s (`holder`) in the data's own encoding, rows
// of `columns`. The white space around the old text stays, so the file keeps its layout.
void setTmxData(pugi::xml_node data, pugi::xml_node holder, std::span<const std::uint32_t> gids, std::int64_t columns);
// The "data" value of a TMJ layer or chunk for these GIDs, in the layer's own encoding.
Json tmjData(const Json& layer, std::span<const std::uint32_t> gids, std::int64_t columns);

}  // namespace vorlane::formats::tiled
