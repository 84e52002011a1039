#pragma once
// What the editor keeps of a user's runs: where the windows are, whether the map canvas shows
// its grid, and the files opened last; and the ways into the open path besides Load (a recent
// file, a file dropped on a window). Kept in the settings the shell was given; a machine
// without any starts with the built-in layout.
#include <string>
#include <vector>

#include "app/context.h"

namespace vorlane::app {

class Files;
class MapCanvas;

inline constexpr std::size_t kRecentFiles = 10;
// Shown in File > Recent Files while it has no file, and after a file it lost.
inline constexpr const char* kNoRecentFiles = "No Recent Files";
inline constexpr const char* kRecentFileGone = " no longer exists: it was taken off the Recent Files list.";
inline constexpr const char* kNotAMapFile = " is not a map Vorlane opens (.vorl, .tmx or .tmj).";
// The status bar's note when a tool or command left a hidden layer alone.
inline constexpr const char* kLayerIsHidden = "the layer is hidden";

class Workspace {
 public:
  Workspace(EditorContext& ctx, Files& files, MapCanvas& canvas);

  // After the windows were built: each where the user left it, within the screen.
  void restoreLayout();
  // When the editor ends.
  void saveLayout();
  // Every window back at its built-in place and size; nothing of the old layout is kept.
  After resetLayout();

  bool gridShown() const { return grid_; }
  After showGrid(bool on);

  // Most recent first.
  const std::vector<std::string>& recentFiles() const { return recent_; }
  // A file loaded or saved: first in the list.
  void opened(const std::string& path);
  // The Nth recent file (from 0), or a dropped file, through the open path of Load, with its
  // question about unsaved changes.
  After openRecent(std::size_t index);
  After openDropped(const std::string& path);

 private:
  void showRecentMenu();
  void keepRecent();
  After open(const std::string& path);

  EditorContext& ctx_;
  Files& files_;
  MapCanvas& canvas_;
  bool grid_ = true;
  std::vector<std::string> recent_;
};

}  // namespace vorlane::app
