#include "ui/hotkey_targets_loader.h"

#include <QCoreApplication>
#include <QThreadPool>

#include "ui/recent_apps.h"

namespace mirvex::lib {

namespace {

// What the background task hands to the main thread.
struct Found {
  HotkeyTargets targets;
  std::map<std::string, InstalledApp> apps;
};

Found discover() {
  Found out;
  const std::map<std::string, int64_t> uses = read_last_used();
  std::vector<HotkeyTarget> apps, settings;
  for (InstalledApp& a : read_installed_apps()) {
    const bool page = a.categories.contains("Settings");
    HotkeyTarget t{page ? HotkeyTarget::Kind::settings : HotkeyTarget::Kind::app,
                   a.id.toStdString(),
                   a.name.toStdString(),
                   a.icon.toStdString(),
                   0,
                   page ? std::nullopt : last_used(uses, a)};
    (page ? settings : apps).push_back(std::move(t));
    std::string id = a.id.toStdString();
    out.apps.emplace(std::move(id), std::move(a));
  }
  out.targets = HotkeyTargets::build(std::move(apps), std::move(settings));
  return out;
}

}  // namespace

HotkeyTargetsLoader& HotkeyTargetsLoader::shared() {
  static auto* loader = new HotkeyTargetsLoader;  // lives with the process, like the lists
  return *loader;
}

void HotkeyTargetsLoader::load() {
  if (loading_) return;
  loading_ = true;
  QThreadPool::globalInstance()->start([this] {
    auto found = std::make_shared<Found>(discover());
    QMetaObject::invokeMethod(
        this,
        [this, found] {
          targets_ = std::move(found->targets);
          apps_ = std::move(found->apps);
          ready_ = true;
          emit readied();
        },
        Qt::QueuedConnection);
  });
}

const InstalledApp* HotkeyTargetsLoader::app(const std::string& id) const {
  auto it = apps_.find(id);
  return it == apps_.end() ? nullptr : &it->second;
}

std::string HotkeyTargetsLoader::name_of(const std::string& id) const {
  const HotkeyTarget* t = targets_.named(id);
  return t ? t->name : id;
}

}  // namespace mirvex::lib
