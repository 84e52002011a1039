#pragma once
// The lit tiles of an in-place bake, gathered band by band as the renderer makes them: each
// distinct (source tile, lit picture) once, put back the way its tile faces so the cell keeps
// its flip bits, and every cell's new GID.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/formats.h"
#include "formats/tiled_export.h"
#include "lighting/render.h"
#include "tiles/tile.h"

namespace vorlane::formats::tiled {

class LitAtlas {
 public:
  LitAtlas(const Imported& source, std::int32_t maxAtlasSide);
  // The renderer's sink: cells [first, first + cells.size()) of the map's cell table.
  // Cells showing an animated tile are left to takeAnimations.
  void take(std::size_t first, std::span<const tiles::TilePtr> cells);
  // After the render `lit` of `scene`: every frame of each animated cell lit in that cell,
  // and the cell's lit tile an animation over them. Fails as the renderer does.
  base::Status takeAnimations(const lighting::Snapshot& scene, const lighting::Lit& lit);
  // Every tile object that is not turned, lit where it stands as its own tile at its
  // image's size (put back the way its tile faces; the object keeps its flip bits).
  base::Status takeObjects(const lighting::Snapshot& scene, const lighting::Lit& lit);
  struct ObjectTile {
    platform::Image picture;
    std::uint32_t source;  // GID without flip bits
    std::size_t object;    // in the document's order
  };
  const std::vector<ObjectTile>& objectTiles() const { return objects_; }
  // Stages them in `files` as `stem`_lit_object_1.png ... in `folder`, each under its second
  // name where the map being replaced still shows the first: the names, in objectTiles' order.
  base::Result<std::vector<std::string>> writeObjects(const std::string& folder, const std::string& stem,
                                                      const MapNames& old, platform::StagedFiles& files) const;
  // Lit frames the animated cells add at most: a bake's memory estimate counts them.
  static std::uint64_t animationFrames(const Imported& source);

  struct Page {
    std::string file;  // name beside the map
    std::size_t first = 0;  // the tile (over all pages) at its top left
    std::int32_t count = 0, columns = 0, width = 0, height = 0;
  };
  // Lays the tiles out in pages and stages them in `files` as `stem`_lit.png,
  // `stem`_lit_2.png ... in `folder`, each under its second name where the map being replaced
  // (whose names are `old`) still shows the first, as an export stages its atlases.
  base::Result<std::vector<Page>> write(const std::string& folder, const std::string& stem, const MapNames& old,
                                        platform::StagedFiles& files) const;
  std::int32_t tileWidth() const { return w_; }
  std::int32_t tileHeight() const { return h_; }
  // The tile (0-based, over all pages) of the cell's new GID, or -1 for an empty cell.
  std::int64_t tileOf(std::size_t layer, std::size_t cell) const { return cells_[layer][cell]; }
  // The GID (flip bits stripped) of the source tile a lit tile was made from.
  std::uint32_t sourceGid(std::size_t tile) const { return sources_[tile]; }
  std::size_t size() const { return sources_.size(); }

  struct Frame {
    std::size_t tile;  // over all pages, on the animated tile's page
    std::uint32_t milliseconds;
  };
  // The frames of an animated lit tile; empty for a still one.
  std::span<const Frame> animation(std::size_t tile) const {
    return tile < animations_.size() ? std::span<const Frame>(animations_[tile]) : std::span<const Frame>();
  }
  std::size_t animatedTiles() const { return blocks_.size(); }

 private:
  // The picture the renderer lit for a cell of GID `gid` put back the way its tile faces, at
  // the map's tile size, into `out` (tileBytes_).
  void facing(const platform::Image& image, std::uint32_t gid, std::uint8_t* out) const;
  // The index of scratch_'s picture made from source `base`, added when new.
  std::int64_t add(std::uint32_t base);
  // The animated lit tile of one cell whose frames were lit into `lit` (one per frame).
  std::int64_t addAnimated(std::uint32_t base, const std::vector<Imported::AnimationFrame>& frames,
                           std::span<const tiles::TilePtr> lit, std::uint32_t flips);

  const Imported& source_;
  std::int32_t w_, h_, side_;
  std::size_t tileBytes_;
  std::vector<std::uint8_t> pixels_;  // tile after tile, w × h RGBA each
  std::vector<std::uint32_t> sources_;
  std::unordered_multimap<std::size_t, std::uint32_t> byHash_;
  std::vector<std::vector<std::int64_t>> cells_;  // per layer, row by row
  std::vector<std::uint8_t> scratch_;
  // An animated tile and its frames stand together, on one page: (first tile, count).
  std::vector<std::pair<std::size_t, std::size_t>> blocks_;
  std::vector<std::vector<Frame>> animations_;  // by tile, up to the last animated one
  std::unordered_multimap<std::size_t, std::size_t> blocksByHash_;  // into blocks_
  std::vector<ObjectTile> objects_;
};

}  // namespace vorlane::formats::tiled

namespace vorlane::formats::tiled {

// What the document writers need to put the lit tiles in place of the old ones.
struct LitDocument {
  const Imported& imported;
  const LitAtlas& atlas;
  const std::vector<LitAtlas::Page>& pages;
  std::string stem;                        // names the lit tilesets
  std::string inputFolder, outputFolder;   // relative paths are moved from one to the other
  std::vector<std::string> objectFiles;    // the lit tile objects' images, beside the map
};

// The lit tile of each tile object in the document's order (over all the objects with a
// GID), or -1 for one left as it was.
std::vector<std::int64_t> litObjects(const LitDocument& lit);

// The document with its tilesets and tile layer data replaced; throws Refusal when the
// document cannot take them.
std::string relitTmx(std::string_view text, const LitDocument& lit);
std::string relitTmj(std::string_view text, const LitDocument& lit);

// A path written in a file of `from`, as a file of `to` writes it.
std::string movedPath(const std::string& path, const std::string& from, const std::string& to);

}  // namespace vorlane::formats::tiled
