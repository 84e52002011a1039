#pragma once
// What a Tiled document's Save changes in the file it was read from, and the two syntaxes'
// writers of it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "map/objects.h"

namespace vorlane::formats::tiled {

// One light object as read, and what became of it.
struct LightSlot {
  map::Light was, now;
  bool removed = false;
  bool changed() const;
};

struct Patch {
  std::string from, to;  // folders: relative paths move from the one to the other
  std::int64_t mapWidth = 0, mapHeight = 0, tileWidth = 0, tileHeight = 0;
  std::int64_t originColumn = 0, originRow = 0;
  // The new GIDs of each tile layer in file order, row by row; empty when it is unchanged.
  std::vector<std::vector<std::uint32_t>> layers;
  std::vector<LightSlot> lights;  // one for each light object, in file order
  std::vector<map::Light> added;
  // Map pixels of the cell the map's corner is: where an infinite map's chunks start.
  float shiftX() const { return static_cast<float>(originColumn * tileWidth); }
  float shiftY() const { return static_cast<float>(originRow * tileHeight); }

  // The side of the chunks an infinite map gains where cells are painted outside its chunks.
  static constexpr std::int64_t kChunk = 16;
  // The GIDs of a rectangle of the map (cells outside it are empty), marked as written.
  std::vector<std::uint32_t> cut(const std::vector<std::uint32_t>& gids, std::vector<bool>& covered, std::int64_t x0,
                                 std::int64_t y0, std::int64_t w, std::int64_t h) const;
  // The corners (row, column, in the file's cells) of new chunks for the cells painted where no
  // chunk was, placed as the other editor places them.
  std::vector<std::pair<std::int64_t, std::int64_t>> newChunks(const std::vector<std::uint32_t>& gids,
                                                               const std::vector<bool>& covered) const;
};

// A property a light object holds: its name, type and value as text.
struct PropertyText {
  std::string name, type, value;
};
// What to set in a light object whose values went from `was` to `now`; `has` tells the
// properties it holds already (red, green and blue are kept up when present).
std::vector<PropertyText> lightUpdates(const map::Light& was, const map::Light& now,
                                       const std::function<bool(const std::string&)>& has);
// Every property of a new light object.
std::vector<PropertyText> lightProperties(const map::Light& light);

// The type or class of an object names a light (either case).
bool namesLight(std::string_view type);

// The document with the patch applied; throws Refusal when it no longer reads.
std::string patchTmx(std::string_view text, const Patch& patch);
std::string patchTmj(std::string_view text, const Patch& patch);

}  // namespace vorlane::formats::tiled
