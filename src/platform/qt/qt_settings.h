#pragma once
// The editor's settings in the desktop's usual place for the user (an INI file under
// $XDG_CONFIG_HOME, ~/.config when unset), or in a file of the caller's choosing.
#include <QSettings>
#include <memory>

#include "platform/settings.h"

namespace vorlane::platform::qt {

class QtSettings final : public Settings {
 public:
  QtSettings();  // the user's
  explicit QtSettings(const QString& file);

  std::optional<std::string> value(std::string_view key) const override;
  // Written through at once: a crash later loses nothing already set.
  void setValue(std::string_view key, std::string_view value) override;
  void remove(std::string_view key) override;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace vorlane::platform::qt
