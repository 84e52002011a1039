#include "formats/tiled_source.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "base/console.h"
#include "formats/formats.h"
#include "formats/tiled_export.h"
#include "formats/tiled_read.h"
#include "formats/tiled_source_patch.h"
#include "platform/atomic_write.h"
#include "platform/files.h"

namespace vorlane::formats {

namespace tiled {

namespace {

bool sameLight(const map::Light& a, const map::Light& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.x == b.x && a.y == b.y && a.layer == b.layer &&
         a.range == b.range && a.castShadows == b.castShadows;
}

// The map as read: what Save compares the document with.
struct Baseline {
  map::MapPtr map;  // a copy of the map read: it shares the cells' blocks with it
  std::vector<std::vector<std::uint32_t>> gids;
  std::unordered_map<const tiles::Tile*, std::uint32_t> gidOf;
  std::vector<std::pair<map::LightPtr, map::Light>> lights;  // each with its values as read
  std::int64_t originColumn = 0, originRow = 0;
};

class TiledSource final : public io::Source {
 public:
  TiledSource(std::string kind, std::string folder, std::string text, Baseline base, std::vector<std::string> layerNames)
      : kind_(std::move(kind)),
        folder_(std::move(folder)),
        text_(std::move(text)),
        base_(std::move(base)),
        layerNames_(std::move(layerNames)) {}
  std::vector<std::string> layerNames() const override { return layerNames_; }

  std::string_view kind() const override { return kind_; }
  std::string fileFor(const std::string& name) const override { return name; }

  base::Status save(const std::string& name, const map::Map& map, std::span<const io::TilesetEntry>) const override {
    if (name.empty()) return base::success();
    std::string patched;
    try {
      const Patch patch = patchFor(map, folderOf(name));
      const std::string_view text =
          unchanged(patch) ? std::string_view(text_) : (patched = kind_ == "tmx" ? patchTmx(text_, patch) : patchTmj(text_, patch));
      auto status = platform::writeFileAtomically(name, [&](base::ByteWriter& out) {
        out.bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
      });
      if (status) base::consoleLine("Saved:" + name);
      return status;
    } catch (const Refusal& e) {
      return base::Error{name + ": " + e.what()};
    } catch (const std::bad_alloc&) {
      return base::outOfMemory("save " + name);
    }
  }

 private:
  bool unchanged(const Patch& patch) const {
    return patch.from == patch.to && patch.added.empty() &&
           std::all_of(patch.layers.begin(), patch.layers.end(), [](const auto& l) { return l.empty(); }) &&
           std::none_of(patch.lights.begin(), patch.lights.end(), [](const LightSlot& s) { return s.changed(); });
  }

  Patch patchFor(const map::Map& now, const std::string& to) const {
    const map::Map& was = *base_.map;
    Patch patch;
    patch.from = folder_;
    patch.to = to;
    patch.mapWidth = was.width;
    patch.mapHeight = was.height;
    patch.tileWidth = was.tileWidth;
    patch.tileHeight = was.tileHeight;
    patch.originColumn = base_.originColumn;
    patch.originRow = base_.originRow;
    patch.layers = editedLayers(now);
    for (const auto& [light, values] : base_.lights) {
      const bool kept = std::find(now.lights.begin(), now.lights.end(), light) != now.lights.end();
      patch.lights.push_back({values, *light, !kept});
    }
    for (const map::LightPtr& light : now.lights)
      if (std::none_of(base_.lights.begin(), base_.lights.end(), [&](const auto& b) { return b.first == light; }))
        patch.added.push_back(*light);
    return patch;
  }

  // The GIDs of every tile layer whose cells differ from the ones read: a cell left as it was
  // keeps its GID (and its flips), an edited one takes its tile's.
  std::vector<std::vector<std::uint32_t>> editedLayers(const map::Map& now) const {
    const map::Map& was = *base_.map;
    std::vector<std::vector<std::uint32_t>> layers(base_.gids.size());
    if (now.cells == was.cells) return layers;
    if (now.width != was.width || now.height != was.height || now.depth != was.depth)
      refuse("the map no longer has the size it was read with, which the file cannot take");
    const auto depth = static_cast<std::size_t>(was.depth), height = static_cast<std::size_t>(was.height);
    const auto width = static_cast<std::size_t>(was.width);
    for (std::size_t k = 0; k < now.cells.size(); ++k) {
      const tiles::TilePtr& tile = now.cells[k];
      if (tile == was.cells[k]) continue;
      const std::size_t d = k % depth, y = (k / depth) % height, x = k / depth / height;
      std::vector<std::uint32_t>& gids = layers[d];
      if (gids.empty()) {
        gids = base_.gids[d];
        gids.resize(width * height, 0);
      }
      std::uint32_t gid = 0;
      if (tile) {
        auto it = base_.gidOf.find(tile.get());
        if (it == base_.gidOf.end())
          refuse("a tile painted on the map (" + tile->path +
                 ") is in none of the map's tilesets; saving it into the map is not possible yet");
        gid = it->second;
      }
      gids[y * width + x] = gid;
    }
    return layers;
  }

  std::string kind_, folder_, text_;
  Baseline base_;
  std::vector<std::string> layerNames_;
};

}  // namespace

std::vector<std::uint32_t> Patch::cut(const std::vector<std::uint32_t>& gids, std::vector<bool>& covered, std::int64_t x0,
                                     std::int64_t y0, std::int64_t w, std::int64_t h) const {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(std::max<std::int64_t>(w * h, 0)), 0);
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x) {
      const std::int64_t mx = x0 + x, my = y0 + y;
      if (mx < 0 || my < 0 || mx >= mapWidth || my >= mapHeight) continue;
      const auto k = static_cast<std::size_t>(my * mapWidth + mx);
      out[static_cast<std::size_t>(y * w + x)] = gids[k];
      covered[k] = true;
    }
  return out;
}

std::vector<std::pair<std::int64_t, std::int64_t>> Patch::newChunks(const std::vector<std::uint32_t>& gids,
                                                                    const std::vector<bool>& covered) const {
  auto floorTo = [](std::int64_t v) { return v >= 0 ? v / kChunk * kChunk : -((-v + kChunk - 1) / kChunk) * kChunk; };
  std::set<std::pair<std::int64_t, std::int64_t>> corners;
  for (std::size_t k = 0; k < gids.size(); ++k)
    if (gids[k] != 0 && !covered[k])
      corners.insert({floorTo(static_cast<std::int64_t>(k) / mapWidth + originRow),
                      floorTo(static_cast<std::int64_t>(k) % mapWidth + originColumn)});
  return {corners.begin(), corners.end()};
}

bool LightSlot::changed() const { return removed || !sameLight(was, now); }

bool namesLight(std::string_view type) {
  std::string lower(type);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "light";
}

std::vector<PropertyText> lightUpdates(const map::Light& was, const map::Light& now,
                                       const std::function<bool(const std::string&)>& has) {
  std::vector<PropertyText> out;
  if (was.red != now.red || was.green != now.green || was.blue != now.blue) {
    const std::string exact = exactColour(now);
    const bool channels = exact.empty() || has("red") || has("green") || has("blue");
    if (!exact.empty() || !has("color")) out.push_back({"color", "color", exact.empty() ? "#ffffffff" : exact});
    if (channels) {
      out.push_back({"red", "float", floatText(now.red)});
      out.push_back({"green", "float", floatText(now.green)});
      out.push_back({"blue", "float", floatText(now.blue)});
    }
  }
  if (was.range != now.range) out.push_back({"range", "float", floatText(now.range)});
  if (was.layer != now.layer) out.push_back({"layer", "int", std::to_string(now.layer)});
  if (was.castShadows != now.castShadows) out.push_back({"castShadows", "bool", now.castShadows ? "true" : "false"});
  return out;
}

std::vector<PropertyText> lightProperties(const map::Light& light) {
  map::Light none;
  none.red = none.green = none.blue = -1;
  none.range = -1;
  none.layer = light.layer + 1;
  none.castShadows = light.castShadows ? 0 : 1;
  std::vector<PropertyText> out = lightUpdates(none, light, [](const std::string&) { return false; });
  if (!light.castShadows) out.pop_back();  // false is what an absent flag says
  return out;
}

}  // namespace tiled

namespace {

// The lights read, with their values then; the document's map holds the same objects.
std::vector<std::pair<map::LightPtr, map::Light>> lightsAsRead(const map::Map& m) {
  std::vector<std::pair<map::LightPtr, map::Light>> lights;
  for (const map::LightPtr& light : m.lights) lights.emplace_back(light, *light);
  return lights;
}

}  // namespace

base::Result<OpenedMap> openTiledMap(const std::string& path) {
  auto bytes = platform::readWholeFile(path, tiled::kMaxMapFileBytes);
  if (!bytes) return base::Error{path + ": " + bytes.error()};
  std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (text.substr(0, 4096).find('\0') != std::string::npos)
    return base::Error{path + ": this is not a tile map but binary data (a picture or an archive?)"};
  const Format* format = formatForPath(path);
  const bool xml = format ? format->name == "tmx" : looksLikeXml(text);
  ImportOptions options;
  options.lossy = true;
  options.keepGids = true;
  // The very bytes kept are the ones read: the file may change meanwhile.
  auto imported = xml ? importTmx(text, tiled::folderOf(path), options) : importTmj(text, tiled::folderOf(path), options);
  if (!imported) return base::Error{path + ": " + imported.error()};
  OpenedMap opened;
  opened.map = std::move(imported->map);
  // Point objects other than lights stay in the file as they are; the editor does not show
  // them as pivots, whose edits the file could not take back.
  if (!opened.map->pivots.empty()) {
    opened.notes.push_back("point objects other than lights are kept in the file but not shown: " +
                           std::to_string(opened.map->pivots.size()));
    opened.map->pivots.clear();
  }
  opened.tilesets = std::move(imported->tilesets);
  tiled::Baseline base;
  base.map = std::make_shared<map::Map>(*opened.map);
  base.gids = std::move(imported->gids);
  base.gidOf = std::move(imported->gidOf);
  base.lights = lightsAsRead(*opened.map);
  base.originColumn = imported->originColumn;
  base.originRow = imported->originRow;
  opened.source = std::make_shared<tiled::TiledSource>(xml ? "tmx" : "tmj", tiled::folderOf(path), std::move(text), std::move(base),
                                                         std::move(imported->layerNames));
  return opened;
}

}  // namespace vorlane::formats
