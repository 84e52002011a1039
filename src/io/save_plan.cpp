// What a save settles before its first byte: one path per different tile.
#include <unordered_set>

#include "base/text.h"
#include "io/project.h"

namespace vorlane::io {

namespace {

using tiles::Tile;

// Everything of a tile record but its path: what a reader could tell apart. A missing image
// or grid is compared as it would be written.
bool sameRecord(const Tile& a, const Tile& b) {
  base::ByteWriter x, y;
  a.write(x, {});
  b.write(y, {});
  return x.data() == y.data();
}

}  // namespace

SavePlan::SavePlan(const map::Map& map, std::span<const TilesetEntry> tilesets)
    : map_(&map), mapTiles_(tilesInUse(map)) {
  // Every tile once, in the order of the file: the map's first, then the tilesets'.
  std::vector<const Tile*> order = mapTiles_;
  std::unordered_set<const Tile*> seen(order.begin(), order.end()), inTileset;
  for (std::size_t t = 0; t < tilesets.size(); ++t) {
    const map::Map* tileset = tilesets[t].tileset.get();
    for (std::int32_t y = 0; tileset && y < kTilesetRows; ++y) {
      for (std::int32_t x = 0; x < kTilesetColumns; ++x) {
        const Tile* tile = tileset->cell(x, y, 0).get();
        if (!tile) continue;
        inTileset.insert(tile);
        if (seen.insert(tile).second) order.push_back(tile);
      }
    }
  }

  // The reader joins a tileset's tile to the first map tile of its path: only a tileset tile
  // that would so become another tile, different to a reader, moves aside. Every other tile
  // keeps its path, however many share it (a scan names every piece alike, and the map's
  // cells join their tiles by index).
  std::unordered_set<std::string> taken;
  for (const Tile* tile : order) taken.insert(base::asciiLower(tile->path));
  std::unordered_map<std::string, const Tile*> firstInMap;
  for (const Tile* tile : mapTiles_) firstInMap.emplace(base::asciiLower(tile->path), tile);
  for (const Tile* tile : order) {
    if (!inTileset.contains(tile)) continue;
    const auto joined = firstInMap.find(base::asciiLower(tile->path));
    if (joined == firstInMap.end() || joined->second == tile || sameRecord(*joined->second, *tile)) continue;
    std::string unique;
    for (int n = 2;; ++n) {
      unique = tile->path + " (" + std::to_string(n) + ")";
      if (taken.insert(base::asciiLower(unique)).second) break;
    }
    renamed_.emplace(tile, std::move(unique));
  }
}

const std::string& SavePlan::pathOf(const Tile& tile) const {
  const auto it = renamed_.find(&tile);
  return it == renamed_.end() ? tile.path : it->second;
}

}  // namespace vorlane::io
