/*
 * Overrides four factories of the core module: preferences and database get files under one folder
 * given by the caller, while the secure store and the notifier are objects without a path there.
 */
#pragma once

// A core module whose stores live in a temporary folder and in memory.

#include "core/dependency_injection/core_module.h"
#include "core/preferences/preference_store.h"
#include "data/database/app_database.h"
#include "services/notifications/desktop_notifier.h"
#include "services/token_storage/secure_store.h"

#include <QString>

namespace testing_support {

class TestCoreModule : public CoreModule {
 public:
  // The folder is neither created nor removed here; the caller keeps it in place while the stores
  // are in use.
  explicit TestCoreModule(QString folder) : folder_(std::move(folder)) {}

  QCoro::Task<std::shared_ptr<PreferenceStore>> preferenceStore() override {
    co_return std::make_shared<PreferenceStore>(folder_ + QStringLiteral("/preferences.ini"));
  }
  // Nothing is cached here: a second call makes another store, so whoever needs a shared one keeps
  // the pointer.
  std::shared_ptr<SecureStore> secureStore() override { return std::make_shared<InMemorySecureStore>(); }
  std::shared_ptr<DesktopNotifier> desktopNotifications() override { return std::make_shared<NullDesktopNotifier>(); }
  std::shared_ptr<AppDatabase> appDatabase() override {
    return std::make_shared<AppDatabase>(folder_ + QStringLiteral("/app_database.sqlite"));
  }

 private:
  QString folder_;
};

}  // namespace testing_support
