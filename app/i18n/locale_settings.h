#pragma once

// The current language and its translations; `t()` gives the current tree.

#include "i18n/app_locale.h"
#include "i18n/translations.h"

#include <QLocale>
#include <QObject>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class LocaleSettings : public QObject {
  Q_OBJECT

 public:
  using DeviceLanguages = std::function<QStringList()>;

  explicit LocaleSettings(QObject* parent = nullptr);
  ~LocaleSettings() override;

  // The one instance the application uses.
  static LocaleSettings& instance();

  AppLocale currentLocale() const { return current_; }
  // The current root; each language's root is made once and kept.
  const Translations& translations() const;
  QLocale qtLocale() const { return AppLocaleUtils::qtLocale(current_); }
  bool followsDevice() const { return followsDevice_; }

  // Switches to a language and stops following the operating system's language.
  void setLocale(AppLocale locale);
  // Switches to the operating system's language and follows its changes from now on.
  void useDeviceLocale();

  // The operating system's preferred languages, first preferred first (BCP 47 tags).
  void setDeviceLanguages(DeviceLanguages source);
  // The language the preferred list selects: the first entry's, en when unsupported or empty.
  static AppLocale matchDeviceLanguages(const QStringList& languages);

 Q_SIGNALS:
  void localeChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void switchTo(AppLocale locale);

  AppLocale current_ = AppLocaleUtils::baseLocale;
  bool followsDevice_ = false;
  DeviceLanguages deviceLanguages_;
  mutable std::array<std::unique_ptr<Translations>, 2> roots_;
};

// The current translations of LocaleSettings::instance().
const Translations& t();
