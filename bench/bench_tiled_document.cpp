// A 1024 × 1024 × 4 TMX map (1,000 distinct 16 × 16 tiles) as the editor's document: opening
// it beside importing it, and saving it back with one cell changed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include <iostream>

#include "formats/formats.h"
#include "formats/tiled_source.h"

namespace {

using namespace vorlane;

// Written once for every benchmark of the run.
const std::string& bigMap() {
  static const std::string path = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("vorlane-bench-tiled-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    constexpr int kSide = 1024, kDepth = 4, kTiles = 1000, kPixels = 16;
    std::vector<tiles::TilePtr> tileList;
    for (int i = 0; i < kTiles; ++i) {
      auto image = std::make_shared<platform::Image>(kPixels, kPixels);
      for (int p = 0; p < kPixels * kPixels; ++p) {
        std::uint8_t* px = image->pixels.data() + p * 4;
        px[0] = static_cast<std::uint8_t>(i);
        px[1] = static_cast<std::uint8_t>(i >> 8);
        px[2] = static_cast<std::uint8_t>(p);
        px[3] = 255;
      }
      platform::Image flat(kPixels, kPixels);
      auto tile = std::make_shared<tiles::Tile>();
      (void)tile->setImages(image, &flat);
      tileList.push_back(tile);
    }
    auto m = map::Map::create(kSide, kSide, kDepth, kPixels, kPixels);
    for (int x = 0; x < kSide; ++x)
      for (int y = 0; y < kSide; ++y)
        for (int d = 0; d < kDepth; ++d) m->setCell(x, y, d, tileList[(x * 7 + y * 13 + d * 101) % kTiles]);
    m->addLight(map::Light::createLight(100, 100, 0, 255, 200, 100));
    const std::string file = (dir / "big.tmx").string();
    auto notes = formats::formatNamed("tmx")->write(file, *m, {});
    if (!notes) std::cerr << notes.error() << '\n';
    return file;
  }();
  return path;
}

void BM_ImportTmx(benchmark::State& state) {
  for (auto _ : state) {
    auto imported = formats::importMapFile(bigMap(), {true});
    if (!imported) state.SkipWithError(imported.error().c_str());
    benchmark::DoNotOptimize(imported);
  }
}
BENCHMARK(BM_ImportTmx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenTmxAsDocument(benchmark::State& state) {
  for (auto _ : state) {
    auto opened = formats::openTiledMap(bigMap());
    if (!opened) state.SkipWithError(opened.error().c_str());
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(BM_OpenTmxAsDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each save writes one more cell changed than the map read: the whole changed layer's data
// is written again, as Ctrl+S after a click of the pencil does.
void BM_SaveTmxWithOneCellChanged(benchmark::State& state) {
  auto opened = formats::openTiledMap(bigMap());
  if (!opened) {
    state.SkipWithError(opened.error().c_str());
    return;
  }
  const std::string out = std::filesystem::path(bigMap()).replace_filename("saved.tmx").string();
  map::Map& m = *opened->map;
  int x = 0;
  for (auto _ : state) {
    m.setCell(x, 5, 1, m.cell(x + 1, 5, 1));
    x = (x + 2) % m.width;
    auto saved = opened->source->save(out, m, opened->tilesets);
    if (!saved) state.SkipWithError(saved.error().c_str());
  }
}
BENCHMARK(BM_SaveTmxWithOneCellChanged)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveTmxUnchanged(benchmark::State& state) {
  auto opened = formats::openTiledMap(bigMap());
  if (!opened) {
    state.SkipWithError(opened.error().c_str());
    return;
  }
  const std::string out = std::filesystem::path(bigMap()).replace_filename("same.tmx").string();
  for (auto _ : state) {
    auto saved = opened->source->save(out, *opened->map, opened->tilesets);
    if (!saved) state.SkipWithError(saved.error().c_str());
  }
}
BENCHMARK(BM_SaveTmxUnchanged)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(std::filesystem::path(bigMap()).parent_path());
  benchmark::Shutdown();
  return 0;
}
