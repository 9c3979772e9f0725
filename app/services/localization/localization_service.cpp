#include "services/localization/localization_service.h"

#include "core/dependency_injection/container.h"
#include "core/preferences/preference_store.h"
#include "i18n/locale_settings.h"

#include <QtDebug>

#include <stdexcept>

namespace {

// Month and day names come with Qt's own locale data; touching them makes sure every
// language's data is ready before the first date is shown.
QCoro::Task<> loadDateFormatting() {
  for (AppLocale locale : AppLocaleUtils::supportedLocales()) {
    (void)AppLocaleUtils::qtLocale(locale).monthName(1);
  }
  co_return;
}

}  // namespace

LocalizationService::LocalizationService(LocaleSettings& settings) : settings_(settings) {}

LocalizationService::LocalizationService() : LocalizationService(LocaleSettings::instance()) {}

QCoro::Task<> LocalizationService::init() {
  auto& container = Container::instance();
  co_await container.allReady();
  co_await init(container.get<PreferenceStore>());
}

QCoro::Task<> LocalizationService::init(std::shared_ptr<PreferenceStore> store) {
  store_ = std::move(store);
  const auto saved = store_->optString(localeKey);
  const auto locale = saved ? AppLocaleUtils::fromLanguageCode(*saved) : std::nullopt;
  if (locale) {
    settings_.setLocale(*locale);
  } else {
    // Also for a value written outside the application: the system language decides.
    if (saved) qWarning() << "localization: ignoring saved locale" << *saved;
    settings_.useDeviceLocale();
  }
  co_await loadDateFormatting();
}

QCoro::Task<> LocalizationService::setLocale(AppLocale locale) {
  if (!store_) throw std::logic_error("LocalizationService::setLocale before init");
  store_->setString(localeKey, AppLocaleUtils::languageCode(locale));
  if (!store_->sync()) throw std::runtime_error("could not save the language choice");
  settings_.setLocale(locale);
  co_await loadDateFormatting();
}
