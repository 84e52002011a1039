#include "formats/bake_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "formats/bake_map_atlas.h"
#include "formats/flips.h"
#include "formats/tiled_read.h"
#include "formats/well_formed.h"
#include "io/project.h"
#include "platform/files.h"
#include "platform/atomic_write.h"
#include "platform/memory.h"

namespace vorlane::formats {

namespace tiled {

namespace {
constexpr int kAtlasZlibLevel = 1;
}  // namespace

LitAtlas::LitAtlas(const Imported& source, std::int32_t maxAtlasSide)
    : source_(source),
      w_(source.map->tileWidth),
      h_(source.map->tileHeight),
      side_(maxAtlasSide),
      tileBytes_(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_) * 4) {
  cells_.resize(source.gids.size());
  for (std::size_t d = 0; d < source.gids.size(); ++d) cells_[d].assign(source.gids[d].size(), -1);
}

void LitAtlas::facing(const platform::Image& image, std::uint32_t gid, std::uint8_t* out) const {
  if ((gid & kFlipBits) == 0 && image.width == w_ && image.height == h_) {
    std::memcpy(out, image.pixels.data(), tileBytes_);
    return;
  }
  const platform::Image unflipped = flipImage(image, gid & kFlipBits, true);
  // Nearest pixel, centres on centres, as the map is drawn at zoom 1.
  for (std::int32_t ty = 0; ty < h_; ++ty)
    for (std::int32_t tx = 0; tx < w_; ++tx) {
      const auto sx = static_cast<std::int32_t>((2 * std::int64_t{tx} + 1) * unflipped.width / (2 * std::int64_t{w_}));
      const auto sy = static_cast<std::int32_t>((2 * std::int64_t{ty} + 1) * unflipped.height / (2 * std::int64_t{h_}));
      std::memcpy(&out[(static_cast<std::size_t>(ty) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(tx)) * 4],
                  unflipped.at(sx, sy), 4);
    }
}

std::int64_t LitAtlas::add(std::uint32_t base) {
  // Tiles made from different source tiles stay apart, even when they light alike: each
  // keeps its own tile's properties and shapes.
  std::memcpy(&scratch_[tileBytes_], &base, 4);
  const std::size_t hash =
      std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(scratch_.data()), scratch_.size()));
  for (auto [it, end] = byHash_.equal_range(hash); it != end; ++it)
    if (sources_[it->second] == base &&
        std::memcmp(&pixels_[static_cast<std::size_t>(it->second) * tileBytes_], scratch_.data(), tileBytes_) == 0)
      return it->second;
  const auto found = static_cast<std::int64_t>(sources_.size());
  pixels_.insert(pixels_.end(), scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(tileBytes_));
  sources_.push_back(base);
  byHash_.emplace(hash, static_cast<std::uint32_t>(found));
  return found;
}

void LitAtlas::take(std::size_t first, std::span<const tiles::TilePtr> cells) {
  const map::Map& m = *source_.map;
  const auto depth = static_cast<std::size_t>(m.depth), height = static_cast<std::size_t>(m.height);
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const tiles::Tile* tile = cells[k].get();
    if (!tile || !tile->image) continue;
    // The cell table runs column, row, layer.
    const std::size_t c = first + k, d = c % depth, y = (c / depth) % height, x = c / depth / height;
    const std::size_t at = y * static_cast<std::size_t>(m.width) + x;
    const std::uint32_t gid = source_.gids[d][at];
    if (source_.animations.contains(gid & ~kGidFlags)) continue;
    scratch_.resize(tileBytes_ + 4);
    facing(*tile->image, gid, scratch_.data());
    cells_[d][at] = add(gid & ~kGidFlags);
  }
}

std::uint64_t LitAtlas::animationFrames(const Imported& source) {
  std::uint64_t frames = 0;
  if (source.animations.empty()) return 0;
  for (const auto& layer : source.gids)
    for (std::uint32_t gid : layer)
      if (auto it = source.animations.find(gid & ~kGidFlags); it != source.animations.end()) frames += it->second.size() + 1;
  return frames;
}

std::int64_t LitAtlas::addAnimated(std::uint32_t base, const std::vector<Imported::AnimationFrame>& frames,
                                   std::span<const tiles::TilePtr> lit, std::uint32_t flips) {
  // The frames as the animated tile faces, then what tells this animation from another.
  std::vector<std::uint8_t> pictures(frames.size() * tileBytes_ + 4 * (frames.size() + 1));
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (lit[k] && lit[k]->image) facing(*lit[k]->image, flips, &pictures[k * tileBytes_]);
    std::memcpy(&pictures[frames.size() * tileBytes_ + 4 * k], &frames[k].milliseconds, 4);
  }
  std::memcpy(&pictures[pictures.size() - 4], &base, 4);
  const std::size_t hash =
      std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(pictures.data()), pictures.size()));
  for (auto [it, end] = blocksByHash_.equal_range(hash); it != end; ++it) {
    const std::size_t first = blocks_[it->second].first;
    const std::vector<Frame>& known = animations_[first];
    bool same = sources_[first] == base && known.size() == frames.size();
    for (std::size_t k = 0; same && k < frames.size(); ++k)
      same = known[k].milliseconds == frames[k].milliseconds &&
             std::memcmp(&pixels_[known[k].tile * tileBytes_], &pictures[k * tileBytes_], tileBytes_) == 0;
    if (same) return static_cast<std::int64_t>(first);
  }
  // The tile shows its first frame and carries the source tile's properties; frames that
  // light alike within it are one tile.
  const std::size_t first = sources_.size();
  std::vector<Frame> made;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    std::size_t tile = sources_.size();
    for (std::size_t j = 0; j < k; ++j)
      if (std::memcmp(&pictures[j * tileBytes_], &pictures[k * tileBytes_], tileBytes_) == 0) tile = made[j].tile;
    if (tile == sources_.size()) {
      pixels_.insert(pixels_.end(), pictures.begin() + static_cast<std::ptrdiff_t>(k * tileBytes_),
                     pictures.begin() + static_cast<std::ptrdiff_t>((k + 1) * tileBytes_));
      sources_.push_back(k == 0 ? base : frames[k].gid);
    }
    made.push_back({tile, frames[k].milliseconds});
  }
  animations_.resize(sources_.size());
  animations_[first] = std::move(made);
  blocksByHash_.emplace(hash, blocks_.size());
  blocks_.emplace_back(first, sources_.size() - first);
  return static_cast<std::int64_t>(first);
}

base::Status LitAtlas::takeObjects(const lighting::Snapshot& scene, const lighting::Lit& lit) {
  std::vector<lighting::Placement> placed;
  std::vector<tiles::TilePtr> shown;  // flipped copies live while they are lit
  std::vector<std::size_t> which;
  for (std::size_t k = 0; k < source_.placedObjects.size(); ++k) {
    const Imported::TileObject& o = source_.placedObjects[k];
    // The renderer lights upright rectangles; a turned object keeps its old tile.
    if (!o.tile || !o.tile->image || o.rotation != 0) continue;
    const std::uint32_t flips = o.gid & kFlipBits;
    shown.push_back(flips ? flippedTile(*o.tile, flips) : o.tile);
    const float w = o.width > 0 ? o.width : static_cast<float>(shown.back()->image->width);
    const float h = o.height > 0 ? o.height : static_cast<float>(shown.back()->image->height);
    lighting::Placement p;
    p.tile = shown.back().get();
    p.layer = o.layer;
    p.left = o.left;
    p.top = o.bottom - h;
    p.width = w;
    p.height = h;
    placed.push_back(p);
    which.push_back(k);
  }
  if (placed.empty()) return base::success();
  auto done = lighting::lightPlaced(scene, lit, placed);
  if (!done) return base::Error{done.error()};
  for (std::size_t n = 0; n < which.size(); ++n) {
    const Imported::TileObject& o = source_.placedObjects[which[n]];
    if (!(*done)[n] || !(*done)[n]->image) continue;
    objects_.push_back({flipImage(*(*done)[n]->image, o.gid & kFlipBits, true), o.gid & ~kGidFlags, which[n]});
  }
  return base::success();
}

base::Status LitAtlas::takeAnimations(const lighting::Snapshot& scene, const lighting::Lit& lit) {
  if (source_.animations.empty()) return base::success();
  const map::Map& m = *source_.map;
  // Frames of flipped cells are lit as the cell shows them; each flipped frame made once.
  std::map<std::uint32_t, tiles::TilePtr> flipped;
  auto shown = [&](const Imported::AnimationFrame& frame, std::uint32_t flips) -> const tiles::Tile* {
    if (flips == 0) return frame.tile.get();
    tiles::TilePtr& copy = flipped[frame.gid | flips];
    if (!copy) copy = flippedTile(*frame.tile, flips);
    return copy.get();
  };
  // Cells go in batches, each lit on all threads; the batch bounds what is held at once.
  constexpr std::size_t kBatchFrames = 4096;
  struct Cell {
    std::size_t layer, at;
    const std::vector<Imported::AnimationFrame>* frames;
  };
  std::vector<Cell> cells;
  std::vector<lighting::Placement> placed;
  auto flush = [&]() -> base::Status {
    auto done = lighting::lightPlaced(scene, lit, placed);
    if (!done) return base::Error{done.error()};
    std::size_t k = 0;
    for (const Cell& cell : cells) {
      const std::uint32_t gid = source_.gids[cell.layer][cell.at];
      const std::span<const tiles::TilePtr> frames(done->data() + k, cell.frames->size());
      cells_[cell.layer][cell.at] = addAnimated(gid & ~kGidFlags, *cell.frames, frames, gid & kFlipBits);
      k += cell.frames->size();
    }
    cells.clear();
    placed.clear();
    return base::success();
  };
  for (std::size_t d = 0; d < source_.gids.size(); ++d)
    for (std::size_t at = 0; at < source_.gids[d].size(); ++at) {
      const std::uint32_t gid = source_.gids[d][at];
      auto it = source_.animations.find(gid & ~kGidFlags);
      if (it == source_.animations.end()) continue;
      cells.push_back({d, at, &it->second});
      const auto column = static_cast<std::int32_t>(at % static_cast<std::size_t>(m.width));
      const auto row = static_cast<std::int32_t>(at / static_cast<std::size_t>(m.width));
      for (const Imported::AnimationFrame& frame : it->second)
        placed.push_back({shown(frame, gid & kFlipBits), column, row, static_cast<std::int32_t>(d)});
      if (placed.size() >= kBatchFrames)
        if (auto status = flush(); !status) return status;
    }
  return flush();
}

base::Result<std::vector<LitAtlas::Page>> LitAtlas::write(const std::string& folder, const std::string& stem,
                                                          const MapNames& old, platform::StagedFiles& files) const {
  std::vector<Page> pages;
  if (w_ > side_ || h_ > side_) return base::Error{"tiles larger than " + std::to_string(side_) + " pixels cannot go in an atlas"};
  const std::int32_t maxColumns = side_ / w_, maxRows = side_ / h_;
  const std::size_t perPage = static_cast<std::size_t>(maxColumns) * static_cast<std::size_t>(maxRows);
  const std::size_t rowBytes = static_cast<std::size_t>(w_) * 4;
  auto block = blocks_.begin();
  for (std::size_t first = 0, n = 0; first < sources_.size(); first += static_cast<std::size_t>(pages.back().count), ++n) {
    Page p;
    p.first = first;
    std::size_t end = std::min(first + perPage, sources_.size());
    // An animation names its frames by ids of its own tileset: it never spans two pages.
    while (block != blocks_.end() && block->first + block->second <= end) ++block;
    if (block != blocks_.end() && block->first < end) {
      if (block->first == first) return base::Error{"an animation has more frames than an atlas page holds"};
      end = block->first;
    }
    p.count = static_cast<std::int32_t>(end - first);
    // Near square, within the side limit, as an export lays them out.
    const auto square = static_cast<std::int32_t>(std::ceil(std::sqrt(static_cast<double>(p.count))));
    p.columns = std::min(maxColumns, std::max(square, (p.count + maxRows - 1) / maxRows));
    p.width = p.columns * w_;
    p.height = (p.count + p.columns - 1) / p.columns * h_;
    p.file = stem + "_lit" + (n == 0 ? "" : "_" + std::to_string(n + 1)) + ".png";
    platform::Image image(p.width, p.height);
    for (std::int32_t i = 0; i < p.count; ++i) {
      const std::uint8_t* tile = &pixels_[(first + static_cast<std::size_t>(i)) * tileBytes_];
      for (std::int32_t y = 0; y < h_; ++y)
        std::memcpy(image.at((i % p.columns) * w_, (i / p.columns) * h_ + y), tile + static_cast<std::size_t>(y) * rowBytes,
                    rowBytes);
    }
    // Fast compression: a bake's atlases are written on every bake, and most of their size
    // goes anyway (lit tiles rarely repeat).
    auto staged = stageAtlas(image, p.file, old, folder, files, kAtlasZlibLevel);
    if (!staged) return base::Error{staged.error()};
    p.file = std::move(*staged);
    pages.push_back(std::move(p));
  }
  return pages;
}

base::Result<std::vector<std::string>> LitAtlas::writeObjects(const std::string& folder, const std::string& stem,
                                                              const MapNames& old, platform::StagedFiles& files) const {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < objects_.size(); ++k) {
    auto staged = stageAtlas(objects_[k].picture, stem + "_lit_object_" + std::to_string(k + 1) + ".png", old, folder, files,
                             kAtlasZlibLevel);
    if (!staged) return base::Error{staged.error()};
    names.push_back(std::move(*staged));
  }
  return names;
}

std::vector<std::int64_t> litObjects(const LitDocument& lit) {
  std::vector<std::int64_t> out(lit.imported.placedObjects.size(), -1);
  const auto& tiles = lit.atlas.objectTiles();
  for (std::size_t k = 0; k < tiles.size(); ++k) out[tiles[k].object] = static_cast<std::int64_t>(k);
  return out;
}

std::string movedPath(const std::string& path, const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  const fs::path p(path);
  if (path.empty() || p.is_absolute() || path.find(':') != std::string::npos) return path;  // also URLs and drives
  const fs::path a = fs::absolute(fs::path(from.empty() ? "." : from) / p).lexically_normal();
  const fs::path moved = a.lexically_relative(fs::absolute(to.empty() ? "." : to).lexically_normal());
  return moved.empty() ? a.generic_string() : moved.generic_string();
}

}  // namespace tiled

base::Result<Notes> bakeMapFile(const std::string& input, const std::string& output, const BakeMapRequest& request,
                                const lighting::Progress& progress) {
  namespace fs = std::filesystem;
  const Format* in = formatForPath(input);
  const Format* out = formatForPath(output);
  if (std::string why = platform::whyNotAFile(input); !why.empty()) return base::Error{input + ": " + why};
  auto bytes = platform::readWholeFile(input, tiled::kMaxMapFileBytes);
  if (!bytes) return base::Error{input + ": " + bytes.error()};
  std::string converted;
  tiled::TextEncoding encoding = tiled::TextEncoding::utf8;
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  try {
    text = tiled::asUtf8(text, converted, encoding);
  } catch (const tiled::Refusal& e) {
    return base::Error{input + ": " + e.what()};
  }
  const bool xml = in && in->name == "tmx" ? true : in && in->name == "tmj" ? false : looksLikeXml(text);
  if (out && out->name != (xml ? "tmx" : "tmj"))
    return base::Error{output + ": a baked map keeps the syntax of its source; name it ." + (xml ? "tmx" : "tmj or .json")};
  if (platform::sameFile(input, output)) return base::Error{output + ": the lit map would replace the map it is baked from"};

  ImportOptions options;
  options.lossy = true;
  options.keepGids = true;
  auto imported = importMapFile(input, options);
  if (!imported) return base::Error{imported.error()};
  // Tilesets, images and templates are inputs too; the atlases are checked as they are staged.
  if (std::string clash = platform::overwritesInput(output, imported->inputs); !clash.empty())
    return base::Error{output + ": " + clash};
  // The renderer lights cells on a square grid; other grids would come back lit in the wrong places.
  for (const std::string& item : imported->leftOut)
    if (item.find(" orientation ") != std::string::npos)
      return base::Error{input + ": only orthogonal maps can be baked; this one has " + item.substr(0, item.find(" (")).substr(4)};
  if (auto writable = platform::checkWritable(output); !writable) return base::Error{output + ": " + writable.error()};
  const map::Map& source = *imported->map;
  auto settings = lighting::commandSettings(source, request.width, request.height, request.soft, request.options,
                                            request.threads);
  if (!settings) return base::Error{input + ": " + settings.error()};
  lighting::MemoryEstimate need = lighting::estimateMemory(source, *settings, true);
  // Distinct lit tiles are held until the atlases are written: at most one per occupied cell
  // and one per frame of an animated one, and one atlas page.
  const auto occupied = static_cast<std::uint64_t>(std::count_if(
                            source.cells.begin(), source.cells.end(), [](const tiles::TilePtr& t) { return t != nullptr; })) +
                        tiled::LitAtlas::animationFrames(*imported);
  const std::uint64_t side = static_cast<std::uint64_t>(request.maxAtlasSide);
  need.litCells += occupied * static_cast<std::uint64_t>(source.tileWidth) * static_cast<std::uint64_t>(source.tileHeight) * 4 +
                   side * side * 4;
  if (auto fits = lighting::checkMemory(need, platform::availableMemory()); !fits) return base::Error{input + ": " + fits.error()};

  lighting::announce(source, *settings);
  tiled::LitAtlas atlas(*imported, request.maxAtlasSide);
  {
    const lighting::Snapshot scene(source);
    auto lit = lighting::render(scene, *settings, progress, {},
                                [&](std::size_t first, std::span<const tiles::TilePtr> cells) { atlas.take(first, cells); });
    if (!lit) return base::Error{input + ": " + lit.error()};
    if (auto animated = atlas.takeAnimations(scene, *lit); !animated) return base::Error{input + ": " + animated.error()};
    if (auto objects = atlas.takeObjects(scene, *lit); !objects) return base::Error{input + ": " + objects.error()};
  }

  // The atlases and the map change as one set, the map last, as an export writes them: until
  // the map is renamed the old map and the atlases it names stay as they were, and a failure
  // removes only the temporaries.
  const fs::path target(platform::realTarget(output));
  const std::string folder = target.parent_path().generic_string();
  platform::StagedFiles files;
  files.protect(imported->inputs);
  const tiled::MapNames old = tiled::namesInMap(output);
  auto pages = atlas.write(folder, target.stem().generic_string(), old, files);
  if (!pages) return base::Error{pages.error()};
  auto objectFiles = atlas.writeObjects(folder, target.stem().generic_string(), old, files);
  if (!objectFiles) return base::Error{objectFiles.error()};
  const tiled::LitDocument document{*imported, atlas, *pages, target.stem().generic_string(), tiled::folderOf(input), folder,
                                    *objectFiles};
  std::string relit;
  try {
    relit = xml ? tiled::relitTmx(text, document) : tiled::relitTmj(text, document);
  } catch (const tiled::Refusal& e) {
    return base::Error{input + ": " + e.what()};
  }
  // What the input's checks let in comes out readable; should a writer ever break that, the
  // map is not written.
  if (auto unreadable = tiled::unreadableMap(relit, xml); !unreadable.empty())
    return base::Error{output + ": the lit map would not read back, so nothing was written (" + unreadable + ")"};
  auto status = files.add(output, [&](base::ByteWriter& w) {
    w.bytes(reinterpret_cast<const std::uint8_t*>(relit.data()), relit.size());
  });
  if (status) status = files.commit();
  if (!status) return base::Error{output + ": " + status.error()};
  Notes notes = imported->notes;
  if (encoding != tiled::TextEncoding::utf8) notes.push_back("the map was UTF-16 text; the lit map is written as UTF-8");
  if (!atlas.objectTiles().empty())
    notes.push_back(std::to_string(atlas.objectTiles().size()) + " tile objects lit where they stand");
  if (const std::size_t unlit = imported->tileObjects - atlas.objectTiles().size(); unlit > 0 || imported->imageLayers > 0)
    notes.push_back(std::to_string(unlit) + " tile objects (turned ones) and " + std::to_string(imported->imageLayers) +
                    " image layers are left unlit, drawn from their own images as before");
  if (source.lights.empty())
    notes.push_back(std::string(kWarning) +
                    "no light in the map: every tile comes out black; add a point object of type light "
                    "(vorlane-tool bake --help shows one)");
  notes.push_back(std::to_string(source.lights.size()) + " light" + (source.lights.size() == 1 ? "" : "s") + ", " +
                  std::to_string(atlas.size()) + " lit tiles (" + std::to_string(atlas.animatedTiles()) +
                  " of them animated, with their frames) in " + std::to_string(pages->size()) + " atlas" +
                  (pages->size() == 1 ? "" : "es"));
  return notes;
}

}  // namespace vorlane::formats
