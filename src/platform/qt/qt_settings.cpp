#include "platform/qt/qt_settings.h"

namespace vorlane::platform::qt {
namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QtSettings::QtSettings()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("vorlane"),
                                            QStringLiteral("vorlane"))) {}

QtSettings::QtSettings(const QString& file) : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

std::optional<std::string> QtSettings::value(std::string_view key) const {
  const QVariant v = settings_->value(qs(key));
  if (!v.isValid()) return std::nullopt;
  return v.toString().toStdString();
}

void QtSettings::setValue(std::string_view key, std::string_view value) {
  settings_->setValue(qs(key), qs(value));
  settings_->sync();
}

void QtSettings::remove(std::string_view key) {
  settings_->remove(qs(key));
  settings_->sync();
}

}  // namespace vorlane::platform::qt
