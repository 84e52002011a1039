#pragma once
// What a game reads of a tileset's tile (class, probability, properties, collision shapes),
// carried from one syntax to the other: a TMJ map may use a .tsx tileset and a TMX map a .tsj.
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

namespace vorlane::formats::tiled {

// A TSX <tile> as a TMJ tile entry.
nlohmann::ordered_json tileAsJson(pugi::xml_node tile);
// A TSJ (or TMJ) tile entry as a <tile> under `parent`, which it returns.
pugi::xml_node appendTileAsXml(pugi::xml_node parent, const nlohmann::ordered_json& tile);

}  // namespace vorlane::formats::tiled
