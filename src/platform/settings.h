#pragma once
// Values kept between runs for one user (the window layout, the grid, the recent files), by
// key: in the desktop's usual settings place through the Qt adapter, in memory for tests.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane::platform {

class Settings {
 public:
  virtual ~Settings() = default;
  virtual std::optional<std::string> value(std::string_view key) const = 0;
  virtual void setValue(std::string_view key, std::string_view value) = 0;
  virtual void remove(std::string_view key) = 0;
};

// Kept for the run only.
class MemorySettings final : public Settings {
 public:
  std::optional<std::string> value(std::string_view key) const override {
    const auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void setValue(std::string_view key, std::string_view value) override { values[std::string(key)] = std::string(value); }
  void remove(std::string_view key) override {
    if (const auto it = values.find(key); it != values.end()) values.erase(it);
  }

  std::map<std::string, std::string, std::less<>> values;
};

}  // namespace vorlane::platform
