// The TMX side of an in-place bake: the document as it was, with the lit tilesets in place of
// the old ones and every tile layer's data pointing at them.
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <span>
#include <map>
#include <memory>

#include "formats/bake_map_atlas.h"
#include "formats/flips.h"
#include "formats/tiled_patch.h"
#include "formats/tiled_read.h"
#include "formats/tile_syntax.h"
#include "platform/files.h"

namespace vorlane::formats::tiled {

namespace {

bool named(pugi::xml_node node, const char* name) { return std::strcmp(node.name(), name) == 0; }

bool usesTileObjects(pugi::xml_node node) {
  for (pugi::xml_node child : node.children()) {
    if (named(child, "object") && child.attribute("gid")) return true;
    if (usesTileObjects(child)) return true;
  }
  return false;
}

// The <tile> entries of the map's original tilesets, by GID, for copying what a game reads
// of a tile (class, properties, collision shapes) onto the lit tiles made from it.
class SourceTiles {
 public:
  SourceTiles(pugi::xml_node map, const std::string& folder) {
    for (pugi::xml_node t : map.children("tileset")) {
      const std::uint32_t firstGid = t.attribute("firstgid").as_uint();
      pugi::xml_node node = t;
      if (t.attribute("source")) {
        const std::string path = resolvePath(folder, t.attribute("source").value());
        auto bytes = platform::readWholeFile(path, kMaxMapFileBytes);
        auto doc = std::make_unique<pugi::xml_document>();
        if (!bytes) continue;  // a tileset that fails now gives nothing to copy
        if (doc->load_buffer(bytes->data(), bytes->size())) {
          node = doc->child("tileset");
        } else {
          // A .tsj tileset: its tiles as a TSX file holds them.
          const auto json = nlohmann::ordered_json::parse(bytes->begin(), bytes->end(), nullptr, false);
          node = doc->append_child("tileset");
          if (json.is_object() && json.contains("tiles") && json["tiles"].is_array())
            for (const auto& tile : json["tiles"]) appendTileAsXml(node, tile);
        }
        docs_.push_back(std::move(doc));
      }
      auto& byId = tiles_[firstGid];
      for (pugi::xml_node tile : node.children("tile")) byId.emplace(tile.attribute("id").as_uint(), tile);
    }
  }
  pugi::xml_node find(std::uint32_t gid) const {
    auto it = tiles_.upper_bound(gid);
    if (it == tiles_.begin()) return {};
    --it;
    auto tile = it->second.find(gid - it->first);
    return tile == it->second.end() ? pugi::xml_node{} : tile->second;
  }

 private:
  std::vector<std::unique_ptr<pugi::xml_document>> docs_;
  std::map<std::uint32_t, std::map<std::uint32_t, pugi::xml_node>> tiles_;
};

// The lit frames, by their ids on the animated tile's own page.
void addAnimation(pugi::xml_node tile, std::span<const LitAtlas::Frame> frames, const LitAtlas::Page& page) {
  pugi::xml_node animation = tile.append_child("animation");
  for (const LitAtlas::Frame& f : frames) {
    pugi::xml_node frame = animation.append_child("frame");
    frame.append_attribute("tileid") = static_cast<unsigned long long>(f.tile - page.first);
    frame.append_attribute("duration") = f.milliseconds;
  }
}

void addTileset(pugi::xml_node ts, const LitAtlas::Page& page, std::uint32_t firstGid, const std::string& name,
                const LitAtlas& atlas, const SourceTiles& sources) {
  ts.append_attribute("firstgid") = firstGid;
  ts.append_attribute("name") = name.c_str();
  ts.append_attribute("tilewidth") = atlas.tileWidth();
  ts.append_attribute("tileheight") = atlas.tileHeight();
  ts.append_attribute("tilecount") = page.count;
  ts.append_attribute("columns") = page.columns;
  pugi::xml_node image = ts.append_child("image");
  image.append_attribute("source") = page.file.c_str();
  image.append_attribute("width") = page.width;
  image.append_attribute("height") = page.height;
  for (std::int32_t i = 0; i < page.count; ++i) {
    const std::size_t index = page.first + static_cast<std::size_t>(i);
    const pugi::xml_node original = sources.find(atlas.sourceGid(index));
    const std::span<const LitAtlas::Frame> frames = atlas.animation(index);
    if (!original && frames.empty()) continue;
    pugi::xml_node tile = ts.append_child("tile");
    tile.append_attribute("id") = i;
    for (const char* a : {"type", "class", "probability"})
      if (original.attribute(a)) tile.append_attribute(a) = original.attribute(a).value();
    if (pugi::xml_node props = original.child("properties")) {
      pugi::xml_node copy = tile.append_copy(props);
      // The normal map lit the tile already; its path means nothing beside the lit map.
      for (pugi::xml_node p = copy.first_child(); p;) {
        pugi::xml_node next = p.next_sibling();
        if (std::strcmp(p.attribute("name").value(), "normalmap") == 0) copy.remove_child(p);
        p = next;
      }
      if (!copy.first_child()) tile.remove_child(copy);
    }
    if (pugi::xml_node shapes = original.child("objectgroup")) tile.append_copy(shapes);
    if (!frames.empty()) addAnimation(tile, frames, page);
    if (!tile.first_child() && !tile.first_attribute().next_attribute()) ts.remove_child(tile);
  }
}

std::vector<std::uint32_t> litGids(const LitDocument& lit, std::size_t layer, std::uint32_t gidBase, std::int64_t column,
                                   std::int64_t row, std::int64_t width, std::int64_t height) {
  const std::vector<std::uint32_t>& old = lit.imported.gids[layer];
  const std::int64_t mapWidth = lit.imported.map->width;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width * height), 0);
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x) {
      const auto at = static_cast<std::size_t>((row + y) * mapWidth + column + x);
      const std::int64_t tile = lit.atlas.tileOf(layer, at);
      if (tile >= 0) out[static_cast<std::size_t>(y * width + x)] = (gidBase + static_cast<std::uint32_t>(tile)) | (old[at] & kGidFlags);
    }
  return out;
}

// The lit tile objects: a collection of their images, each carrying its source tile's class,
// properties and shapes.
void addObjectTileset(pugi::xml_node ts, std::uint32_t firstGid, const LitDocument& lit, const SourceTiles& sources) {
  const auto& tiles = lit.atlas.objectTiles();
  std::int32_t w = 1, h = 1;
  for (const auto& t : tiles) w = std::max(w, t.picture.width), h = std::max(h, t.picture.height);
  ts.append_attribute("firstgid") = firstGid;
  ts.append_attribute("name") = (lit.stem + " lit objects").c_str();
  ts.append_attribute("tilewidth") = w;
  ts.append_attribute("tileheight") = h;
  ts.append_attribute("tilecount") = static_cast<unsigned long long>(tiles.size());
  ts.append_attribute("columns") = 0;
  pugi::xml_node grid = ts.append_child("grid");
  grid.append_attribute("orientation") = "orthogonal";
  grid.append_attribute("width") = 1;
  grid.append_attribute("height") = 1;
  for (std::size_t k = 0; k < tiles.size(); ++k) {
    const pugi::xml_node original = sources.find(tiles[k].source);
    pugi::xml_node tile = ts.append_child("tile");
    tile.append_attribute("id") = static_cast<unsigned long long>(k);
    for (const char* a : {"type", "class"})
      if (original.attribute(a)) tile.append_attribute(a) = original.attribute(a).value();
    if (pugi::xml_node props = original.child("properties")) tile.append_copy(props);
    pugi::xml_node image = tile.append_child("image");
    image.append_attribute("width") = tiles[k].picture.width;
    image.append_attribute("height") = tiles[k].picture.height;
    image.append_attribute("source") = lit.objectFiles[k].c_str();
    if (pugi::xml_node shapes = original.child("objectgroup")) tile.append_copy(shapes);
  }
}

// Points each lit tile object at its lit tile, in the order the reader met them.
void pointObjects(pugi::xml_node parent, const std::vector<std::int64_t>& lit, std::uint32_t firstGid, std::size_t& next) {
  for (pugi::xml_node child : parent.children()) {
    if (named(child, "group")) pointObjects(child, lit, firstGid, next);
    if (!named(child, "objectgroup")) continue;
    for (pugi::xml_node o : child.children("object")) {
      pugi::xml_attribute gid = o.attribute("gid");
      if (!gid) continue;
      const std::size_t k = next++;
      if (k < lit.size() && lit[k] >= 0)
        gid.set_value((firstGid + static_cast<std::uint32_t>(lit[k])) | (static_cast<std::uint32_t>(gid.as_ullong()) & kGidFlags));
    }
  }
}

class Relighter {
 public:
  Relighter(const LitDocument& lit, std::uint32_t gidBase) : lit_(lit), base_(gidBase) {}

  void layers(pugi::xml_node parent) {
    for (pugi::xml_node child : parent.children()) {
      if (named(child, "group")) layers(child);
      if (!named(child, "layer")) continue;
      const std::size_t d = layer_++;
      pugi::xml_node data = child.child("data");
      if (d >= lit_.imported.gids.size() || lit_.imported.gids[d].empty() || !data) continue;
      if (data.child("chunk")) {
        for (pugi::xml_node chunk : data.children("chunk")) {
          const std::int64_t w = chunk.attribute("width").as_llong(), h = chunk.attribute("height").as_llong();
          setTmxData(data, chunk,
                  litGids(lit_, d, base_, chunk.attribute("x").as_llong() - lit_.imported.originColumn,
                          chunk.attribute("y").as_llong() - lit_.imported.originRow, w, h),
                  w, DataLayout::fresh);
        }
      } else {
        const std::int64_t w = lit_.imported.map->width, h = lit_.imported.map->height;
        setTmxData(data, data, litGids(lit_, d, base_, 0, 0, w, h), w, DataLayout::fresh);
      }
    }
  }

 private:
  const LitDocument& lit_;
  std::uint32_t base_;
  std::size_t layer_ = 0;
};

struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

}  // namespace

std::string relitTmx(std::string_view text, const LitDocument& lit) {
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_full, pugi::encoding_utf8)) refuse("the map no longer reads as XML");
  pugi::xml_node map = doc.child("map");
  const SourceTiles sources(map, lit.inputFolder);
  // Tile objects draw from the old tilesets: those stay, and the lit ones follow them.
  const bool keepOld = usesTileObjects(map);
  const auto gidBase = static_cast<std::uint32_t>(keepOld ? lit.imported.gidEnd : 1);
  if (lit.imported.gidEnd > UINT32_MAX / 2 || lit.atlas.size() + lit.atlas.objectTiles().size() > (kFlipBits >> 3) - gidBase)
    refuse("the lit tiles do not fit in the GIDs a map can give");
  if (lit.inputFolder != lit.outputFolder) moveTmxPaths(map, lit.inputFolder, lit.outputFolder);

  std::vector<pugi::xml_node> old;
  if (!keepOld)
    for (pugi::xml_node t : map.children("tileset")) old.push_back(t);
  pugi::xml_node anchor;  // the lit tilesets go before it
  for (pugi::xml_node child : map.children())
    if (named(child, "tileset") || named(child, "layer") || named(child, "objectgroup") || named(child, "imagelayer") ||
        named(child, "group")) {
      anchor = child;
      break;
    }
  if (keepOld)
    for (pugi::xml_node t : map.children("tileset")) anchor = t.next_sibling();
  for (std::size_t n = 0; n < lit.pages.size(); ++n) {
    const LitAtlas::Page& page = lit.pages[n];
    pugi::xml_node ts = anchor ? map.insert_child_before("tileset", anchor) : map.append_child("tileset");
    addTileset(ts, page, gidBase + static_cast<std::uint32_t>(page.first),
               lit.stem + " lit" + (n == 0 ? "" : " " + std::to_string(n + 1)), lit.atlas, sources);
  }
  if (!lit.atlas.objectTiles().empty()) {
    const auto firstGid = gidBase + static_cast<std::uint32_t>(lit.atlas.size());
    addObjectTileset(anchor ? map.insert_child_before("tileset", anchor) : map.append_child("tileset"), firstGid, lit, sources);
    std::size_t next = 0;
    pointObjects(map, litObjects(lit), firstGid, next);
  }
  for (pugi::xml_node t : old) map.remove_child(t);
  Relighter(lit, gidBase).layers(map);
  StringWriter out;
  doc.save(out, " ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.text;
}

}  // namespace vorlane::formats::tiled
