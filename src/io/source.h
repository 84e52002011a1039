#pragma once
// What a document was read from, and how Save writes it back into a file of that kind: a
// project file is written whole; a map of another editor keeps what the editor does not hold.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "io/project.h"

namespace vorlane::io {

class Source {
 public:
  virtual ~Source() = default;
  // "vorl" for a project, else the name of the formats table's row ("tmx", "tmj").
  virtual std::string_view kind() const = 0;
  // The file that a Save under `name` writes.
  virtual std::string fileFor(const std::string& name) const = 0;
  // Writes the document into fileFor(name), replacing that file only once the new one is
  // complete; "" does nothing.
  virtual base::Status save(const std::string& name, const map::Map& map, std::span<const TilesetEntry> tilesets) const = 0;
  // The names the file gives the map's layers, in order; none where it gives none.
  virtual std::vector<std::string> layerNames() const { return {}; }
};

using SourcePtr = std::shared_ptr<const Source>;

// The project file: map and tilesets written whole (saveProjectFile).
class ProjectSource final : public Source {
 public:
  std::string_view kind() const override { return "vorl"; }
  std::string fileFor(const std::string& name) const override { return saveFileName(name); }
  base::Status save(const std::string& name, const map::Map& map, std::span<const TilesetEntry> tilesets) const override {
    return saveProjectFile(name, map, tilesets);
  }
};

// One shared project source: it holds nothing of its own.
SourcePtr projectSource();

}  // namespace vorlane::io
