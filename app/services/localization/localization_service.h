#pragma once

// Chooses the language at start (saved choice, else the operating system's) and saves the
// user's choice under the preference "locale".

#include "i18n/app_locale.h"

#include <QCoro/QCoroTask>

#include <memory>

class LocaleSettings;
class PreferenceStore;

class LocalizationService {
 public:
  static inline const QString localeKey = QStringLiteral("locale");

  explicit LocalizationService(LocaleSettings& settings);
  LocalizationService();

  // Takes the preference store from the container, then as below.
  QCoro::Task<> init();
  // Keeps the store and applies the saved language; without a usable saved value ("en" or
  // "ru") the operating system's language is used and followed.
  QCoro::Task<> init(std::shared_ptr<PreferenceStore> store);
  // Saves the language and switches to it; throws, without switching, when saving fails.
  QCoro::Task<> setLocale(AppLocale locale);

 private:
  LocaleSettings& settings_;
  std::shared_ptr<PreferenceStore> store_;
};
