// The TMJ side of an in-place bake: the document as it was (members in their order), with
// the lit tilesets in place of the old ones and every tile layer's data pointing at them.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include "formats/bake_map_atlas.h"
#include "formats/flips.h"
#include "formats/tiled_patch.h"
#include "formats/tiled_read.h"
#include "formats/tile_syntax.h"
#include "platform/files.h"

namespace vorlane::formats::tiled {

namespace {

bool isText(const Json& j, const char* key) { return j.is_object() && j.contains(key) && j[key].is_string(); }

bool usesTileObjects(const Json& j) {
  if (j.is_object()) {
    if (j.contains("gid") && j.contains("x")) return true;
    for (const auto& [key, value] : j.items())
      if (key != "tilesets" && key != "data" && key != "chunks" && usesTileObjects(value)) return true;
  } else if (j.is_array()) {
    for (const Json& v : j)
      if (usesTileObjects(v)) return true;
  }
  return false;
}

// What a game reads of a tile (type, properties, collision shapes) from the map's original
// tilesets, by GID; old files keep tiles as an object by id.
class SourceTiles {
 public:
  SourceTiles(const Json& map, const std::string& folder) {
    if (!map.contains("tilesets") || !map["tilesets"].is_array()) return;
    for (const Json& t : map["tilesets"]) {
      if (!t.is_object() || !t.contains("firstgid") || !t["firstgid"].is_number_unsigned()) continue;
      const auto firstGid = t["firstgid"].get<std::uint32_t>();
      Json node = t;
      if (isText(t, "source")) {
        auto bytes = platform::readWholeFile(resolvePath(folder, t["source"].get<std::string>()), kMaxMapFileBytes);
        if (!bytes) continue;
        node = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
        if (node.is_discarded()) node = fromXml(*bytes);
      }
      auto& byId = tiles_[firstGid];
      if (!node.is_object() || !node.contains("tiles")) continue;
      const Json& tiles = node["tiles"];
      if (tiles.is_array()) {
        for (const Json& tile : tiles)
          if (tile.is_object() && tile.contains("id") && tile["id"].is_number_unsigned()) byId[tile["id"].get<std::uint32_t>()] = tile;
      } else if (tiles.is_object()) {
        for (const auto& [key, tile] : tiles.items()) byId[static_cast<std::uint32_t>(std::strtoul(key.c_str(), nullptr, 10))] = tile;
      }
    }
  }
  // A .tsx tileset's tiles, as a TSJ file holds them.
  static Json fromXml(const std::vector<std::uint8_t>& bytes) {
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size())) return Json();
    Json tiles = Json::array();
    for (pugi::xml_node tile : doc.child("tileset").children("tile")) tiles.push_back(tileAsJson(tile));
    return {{"tiles", std::move(tiles)}};
  }

  const Json* find(std::uint32_t gid) const {
    auto it = tiles_.upper_bound(gid);
    if (it == tiles_.begin()) return nullptr;
    --it;
    auto tile = it->second.find(gid - it->first);
    return tile == it->second.end() ? nullptr : &tile->second;
  }

 private:
  std::map<std::uint32_t, std::map<std::uint32_t, Json>> tiles_;
};

Json litTileset(const LitAtlas::Page& page, std::uint32_t firstGid, const std::string& name, const LitAtlas& atlas,
                const SourceTiles& sources) {
  Json ts = {{"columns", page.columns}, {"firstgid", firstGid}, {"image", page.file}, {"imageheight", page.height},
             {"imagewidth", page.width}, {"margin", 0}, {"name", name}, {"spacing", 0}, {"tilecount", page.count},
             {"tileheight", atlas.tileHeight()}, {"tilewidth", atlas.tileWidth()}};
  Json tiles = Json::array();
  for (std::int32_t i = 0; i < page.count; ++i) {
    const std::size_t index = page.first + static_cast<std::size_t>(i);
    const Json* found = sources.find(atlas.sourceGid(index));
    const Json none = Json::object();
    const Json* original = found && found->is_object() ? found : &none;
    Json tile = {{"id", i}};
    for (const char* key : {"type", "class", "probability", "objectgroup"})
      if (original->contains(key)) tile[key] = (*original)[key];
    if (original->contains("properties") && (*original)["properties"].is_array()) {
      Json props = Json::array();
      // The normal map lit the tile already; its path means nothing beside the lit map.
      for (const Json& p : (*original)["properties"])
        if (!(p.is_object() && p.contains("name") && p["name"] == "normalmap")) props.push_back(p);
      if (!props.empty()) tile["properties"] = props;
    }
    // The lit frames, by their ids on the animated tile's own page.
    for (const LitAtlas::Frame& f : atlas.animation(index))
      tile["animation"].push_back({{"tileid", f.tile - page.first}, {"duration", f.milliseconds}});
    if (tile.size() > 1) tiles.push_back(std::move(tile));
  }
  if (!tiles.empty()) ts["tiles"] = std::move(tiles);
  return ts;
}

std::uint32_t litGid(const LitDocument& lit, std::size_t layer, std::size_t at, std::uint32_t base) {
  const std::int64_t tile = lit.atlas.tileOf(layer, at);
  return tile < 0 ? 0 : (base + static_cast<std::uint32_t>(tile)) | (lit.imported.gids[layer][at] & kGidFlags);
}

// The lit tile objects: a collection of their images, each carrying its source tile's class,
// properties and shapes.
Json objectTileset(std::uint32_t firstGid, const LitDocument& lit, const SourceTiles& sources) {
  const auto& lits = lit.atlas.objectTiles();
  std::int32_t w = 1, h = 1;
  Json tiles = Json::array();
  for (std::size_t k = 0; k < lits.size(); ++k) {
    w = std::max(w, lits[k].picture.width);
    h = std::max(h, lits[k].picture.height);
    Json tile = {{"id", k}, {"image", lit.objectFiles[k]}, {"imageheight", lits[k].picture.height},
                 {"imagewidth", lits[k].picture.width}};
    if (const Json* original = sources.find(lits[k].source); original && original->is_object())
      for (const char* key : {"type", "class", "properties", "objectgroup"})
        if (original->contains(key)) tile[key] = (*original)[key];
    tiles.push_back(std::move(tile));
  }
  return {{"columns", 0}, {"firstgid", firstGid}, {"grid", {{"height", 1}, {"orientation", "orthogonal"}, {"width", 1}}},
          {"margin", 0}, {"name", lit.stem + " lit objects"}, {"spacing", 0}, {"tilecount", lits.size()},
          {"tileheight", h}, {"tiles", std::move(tiles)}, {"tilewidth", w}};
}

// Points each lit tile object at its lit tile, in the order the reader met them.
void pointObjects(Json& parent, const std::vector<std::int64_t>& lit, std::uint32_t firstGid, std::size_t& next) {
  if (!parent.contains("layers") || !parent["layers"].is_array()) return;
  for (Json& layer : parent["layers"]) {
    if (!isText(layer, "type")) continue;
    if (layer["type"] == "group") pointObjects(layer, lit, firstGid, next);
    if (layer["type"] != "objectgroup" || !layer.contains("objects") || !layer["objects"].is_array()) continue;
    for (Json& o : layer["objects"]) {
      if (!o.is_object() || !o.contains("gid")) continue;
      const std::size_t k = next++;
      if (k < lit.size() && lit[k] >= 0 && o["gid"].is_number_unsigned())
        o["gid"] = (firstGid + static_cast<std::uint32_t>(lit[k])) | (o["gid"].get<std::uint32_t>() & kGidFlags);
    }
  }
}

class Relighter {
 public:
  Relighter(const LitDocument& lit, std::uint32_t base) : lit_(lit), base_(base) {}

  void layers(Json& parent) {
    if (!parent.contains("layers") || !parent["layers"].is_array()) return;
    for (Json& layer : parent["layers"]) {
      if (!isText(layer, "type")) continue;
      if (layer["type"] == "group") layers(layer);
      if (layer["type"] != "tilelayer") continue;
      const std::size_t d = layer_++;
      if (d >= lit_.imported.gids.size() || lit_.imported.gids[d].empty()) continue;
      const std::int64_t mapWidth = lit_.imported.map->width;
      if (layer.contains("chunks") && layer["chunks"].is_array()) {
        for (Json& chunk : layer["chunks"]) {
          const auto w = chunk.value("width", std::int64_t{0}), h = chunk.value("height", std::int64_t{0});
          const std::int64_t x0 = chunk.value("x", std::int64_t{0}) - lit_.imported.originColumn;
          const std::int64_t y0 = chunk.value("y", std::int64_t{0}) - lit_.imported.originRow;
          std::vector<std::uint32_t> gids(static_cast<std::size_t>(w * h));
          for (std::int64_t i = 0; i < w * h; ++i)
            gids[static_cast<std::size_t>(i)] = litGid(lit_, d, static_cast<std::size_t>((y0 + i / w) * mapWidth + x0 + i % w), base_);
          chunk["data"] = tmjData(layer, gids, w);
        }
      } else {
        std::vector<std::uint32_t> gids(lit_.imported.gids[d].size());
        for (std::size_t i = 0; i < gids.size(); ++i) gids[i] = litGid(lit_, d, i, base_);
        layer["data"] = tmjData(layer, gids, mapWidth);
      }
    }
  }

 private:
  const LitDocument& lit_;
  std::uint32_t base_;
  std::size_t layer_ = 0;
};

}  // namespace

std::string relitTmj(std::string_view text, const LitDocument& lit) {
  Json map = Json::parse(text.begin(), text.end(), nullptr, false);
  if (map.is_discarded() || !map.is_object()) refuse("the map no longer reads as JSON");
  const SourceTiles sources(map, lit.inputFolder);
  const bool keepOld = usesTileObjects(map.contains("layers") ? map["layers"] : Json());
  const auto base = static_cast<std::uint32_t>(keepOld ? lit.imported.gidEnd : 1);
  if (lit.imported.gidEnd > UINT32_MAX / 2 || lit.atlas.size() + lit.atlas.objectTiles().size() > (kFlipBits >> 3) - base)
    refuse("the lit tiles do not fit in the GIDs a map can give");
  if (lit.inputFolder != lit.outputFolder) moveTmjPaths(map, lit.inputFolder, lit.outputFolder);
  Json tilesets = keepOld && map.contains("tilesets") && map["tilesets"].is_array() ? map["tilesets"] : Json::array();
  for (std::size_t n = 0; n < lit.pages.size(); ++n) {
    const LitAtlas::Page& page = lit.pages[n];
    tilesets.push_back(litTileset(page, base + static_cast<std::uint32_t>(page.first),
                                  lit.stem + " lit" + (n == 0 ? "" : " " + std::to_string(n + 1)), lit.atlas, sources));
  }
  if (!lit.atlas.objectTiles().empty()) {
    const auto firstGid = base + static_cast<std::uint32_t>(lit.atlas.size());
    tilesets.push_back(objectTileset(firstGid, lit, sources));
    std::size_t next = 0;
    pointObjects(map, litObjects(lit), firstGid, next);
  }
  map["tilesets"] = std::move(tilesets);
  Relighter(lit, base).layers(map);
  return map.dump(1) + "\n";
}

}  // namespace vorlane::formats::tiled
