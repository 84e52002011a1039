#include "app/workspace.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "app/files.h"
#include "app/map_canvas.h"

namespace vorlane::app {

namespace {

using G = Gadgets;
using platform::WindowPlace;

// Each window's settings key; the captions may change, these may not.
constexpr struct {
  platform::Handle Gadgets::*window;
  const char* key;
} kWindowKeys[] = {
    {&G::mainWindow, "windows/main"},     {&G::mapTreeWindow, "windows/mapTree"}, {&G::toolsWindow, "windows/tools"},
    {&G::tilesWindow, "windows/tiles"},   {&G::renderWindow, "windows/render"},   {&G::pivotsWindow, "windows/pivots"},
    {&G::lightsWindow, "windows/lights"},
};
constexpr const char* kGridKey = "view/showGrid";
constexpr const char* kRecentKey = "recent/";

// Sizes beyond these are a damaged setting, not a window.
constexpr int kLargestSide = 1 << 15;
constexpr int kSmallestSide = 40;
// A restored window shows at least this much of itself on the screen, so it can be reached.
constexpr int kOnScreenWidth = 48, kOnScreenHeight = 24;

const char* keyOf(platform::Handle Gadgets::*window) {
  for (const auto& k : kWindowKeys)
    if (k.window == window) return k.key;
  return nullptr;
}

std::string placeText(const WindowPlace& p) {
  return std::to_string(p.x) + ' ' + std::to_string(p.y) + ' ' + std::to_string(p.w) + ' ' + std::to_string(p.h) +
         ' ' + (p.maximized ? '1' : '0');
}

std::optional<WindowPlace> placeFromText(std::string_view text) {
  int values[5] = {};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int& v : values) {
    while (at < end && *at == ' ') ++at;
    const auto [next, error] = std::from_chars(at, end, v);
    if (error != std::errc() || next == at) return std::nullopt;
    at = next;
  }
  if (at != end || values[4] < 0 || values[4] > 1) return std::nullopt;
  return WindowPlace{values[0], values[1], values[2], values[3], values[4] == 1};
}

// A saved place that still makes sense on this screen; else none, and the window opens at
// its built-in place.
std::optional<WindowPlace> usable(std::optional<WindowPlace> saved, const WindowDefault& d, int screenW,
                                  int screenH) {
  if (!saved) return std::nullopt;
  WindowPlace p = *saved;
  if (!d.resizable) {
    p.w = d.place.w;
    p.h = d.place.h;
    p.maximized = false;
  }
  if (p.w < kSmallestSide || p.h < kSmallestSide || p.w > kLargestSide || p.h > kLargestSide) return std::nullopt;
  if (p.x < -kLargestSide || p.x > kLargestSide || p.y < -kLargestSide || p.y > kLargestSide) return std::nullopt;
  if (screenW > 0 && screenH > 0) {
    const int visibleW = std::min(p.x + p.w, screenW) - std::max(p.x, 0);
    const int visibleH = std::min(p.y + p.h, screenH) - std::max(p.y, 0);
    if (visibleW < kOnScreenWidth || visibleH < kOnScreenHeight) return std::nullopt;
  }
  return p;
}

std::string lowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

Workspace::Workspace(EditorContext& ctx, Files& files, MapCanvas& canvas) : ctx_(ctx), files_(files), canvas_(canvas) {
  grid_ = ctx_.settings.value(kGridKey).value_or("1") != "0";
  canvas_.showGrid(grid_);
  ctx_.tk.setMenuItemChecked(ctx_.g.viewMenu, tagOf("showGrid"), grid_);
  for (std::size_t i = 1; i <= kRecentFiles; ++i)
    if (auto path = ctx_.settings.value(kRecentKey + std::to_string(i)); path && !path->empty())
      recent_.push_back(std::move(*path));
  showRecentMenu();
}

void Workspace::restoreLayout() {
  platform::Toolkit& tk = ctx_.tk;
  for (const WindowDefault& d : windowDefaults(tk)) {
    const char* key = keyOf(d.window);
    if (!key) continue;
    const auto saved = ctx_.settings.value(key);
    if (const auto place = usable(saved ? placeFromText(*saved) : std::nullopt, d, tk.screenWidth(), tk.screenHeight()))
      tk.placeWindow(ctx_.g.*(d.window), *place);
  }
}

void Workspace::saveLayout() {
  for (const auto& k : kWindowKeys)
    if (const auto place = ctx_.tk.windowPlace(ctx_.g.*(k.window))) ctx_.settings.setValue(k.key, placeText(*place));
}

After Workspace::resetLayout() {
  for (const WindowDefault& d : windowDefaults(ctx_.tk)) {
    ctx_.tk.placeWindow(ctx_.g.*(d.window), d.place);
    if (const char* key = keyOf(d.window)) ctx_.settings.remove(key);
  }
  return After::step;
}

After Workspace::showGrid(bool on) {
  grid_ = on;
  canvas_.showGrid(on);
  ctx_.tk.setMenuItemChecked(ctx_.g.viewMenu, tagOf("showGrid"), on);
  ctx_.settings.setValue(kGridKey, on ? "1" : "0");
  return After::step;
}

void Workspace::opened(const std::string& path) {
  if (path.empty()) return;
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  const std::string name = error ? path : full.lexically_normal().string();
  std::erase(recent_, name);
  recent_.insert(recent_.begin(), name);
  if (recent_.size() > kRecentFiles) recent_.resize(kRecentFiles);
  keepRecent();
  showRecentMenu();
}

After Workspace::openRecent(std::size_t index) {
  if (index >= recent_.size()) return After::step;
  const std::string path = recent_[index];
  std::error_code error;
  if (!std::filesystem::exists(path, error) && !error) {
    recent_.erase(recent_.begin() + static_cast<std::ptrdiff_t>(index));
    keepRecent();
    showRecentMenu();
    ctx_.tk.messageBox(path + kRecentFileGone, platform::MessageKind::Information);
    return After::step;
  }
  return open(path);
}

// Tiled maps take the same path as projects: the open path decides what it reads.
After Workspace::openDropped(const std::string& path) {
  if (path.empty()) return After::step;
  const std::string ext = lowerExtension(path);
  if (ext != ".vorl" && ext != ".tmx" && ext != ".tmj") {
    ctx_.tk.messageBox(std::filesystem::path(path).filename().string() + kNotAMapFile, platform::MessageKind::Error);
    return After::step;
  }
  return open(path);
}

After Workspace::open(const std::string& path) {
  if (!files_.mayReplaceDocument("loading another map")) return After::step;
  return files_.loadProjectNamed(path);
}

void Workspace::keepRecent() {
  for (std::size_t i = 0; i < kRecentFiles; ++i) {
    const std::string key = kRecentKey + std::to_string(i + 1);
    if (i < recent_.size())
      ctx_.settings.setValue(key, recent_[i]);
    else
      ctx_.settings.remove(key);
  }
}

void Workspace::showRecentMenu() {
  platform::Toolkit& tk = ctx_.tk;
  const platform::Handle menu = ctx_.g.recentMenu;
  tk.clearMenu(menu);
  if (recent_.empty()) {
    tk.createMenuItem(kNoRecentFiles, kRecentItemTag - 1, menu);
    tk.setMenuItem(menu, kRecentItemTag - 1, kNoRecentFiles, false);
    return;
  }
  for (std::size_t i = 0; i < recent_.size(); ++i)
    tk.createMenuItem(recent_[i], kRecentItemTag + static_cast<int>(i), menu);
}

}  // namespace vorlane::app
