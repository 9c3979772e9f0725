/*
 * Holds the current language and builds a language's text tree the first time it is needed. Manual
 * and system switches both end in switchTo, which emits localeChanged only when the language
 * differs. While followsDevice_ is set, a LocaleChange event reads the device's languages again.
 */
#include "i18n/locale_settings.h"

#include <QCoreApplication>
#include <QEvent>

LocaleSettings::LocaleSettings(QObject* parent)
    : QObject(parent), deviceLanguages_([] { return QLocale::system().uiLanguages(); }) {
  // The platform posts LocaleChange to the application when the system's languages change.
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

LocaleSettings::~LocaleSettings() = default;

LocaleSettings& LocaleSettings::instance() {
  // Never destroyed: QML engines and late code may read it until the process ends.
  static auto* settings = new LocaleSettings();
  return *settings;
}

const Translations& LocaleSettings::translations() const {
  // The enum value is the index, so roots_ needs a slot for each AppLocale value. A root stays in
  // its slot after a switch, so references handed out earlier remain valid.
  auto& root = roots_[std::size_t(current_)];
  if (!root) root = AppLocaleUtils::buildSync(current_);
  return *root;
}

void LocaleSettings::setLocale(AppLocale locale) {
  followsDevice_ = false;
  switchTo(locale);
}

void LocaleSettings::useDeviceLocale() {
  followsDevice_ = true;
  switchTo(matchDeviceLanguages(deviceLanguages_()));
}

void LocaleSettings::setDeviceLanguages(DeviceLanguages source) {
  // Replacing the source switches nothing by itself; it is read at the next useDeviceLocale() or
  // followed LocaleChange.
  deviceLanguages_ = std::move(source);
}

AppLocale LocaleSettings::matchDeviceLanguages(const QStringList& languages) {
  if (languages.isEmpty()) return AppLocaleUtils::baseLocale;
  return AppLocaleUtils::fromLanguageTag(languages.first()).value_or(AppLocaleUtils::baseLocale);
}

bool LocaleSettings::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance() &&
      followsDevice_) {
    switchTo(matchDeviceLanguages(deviceLanguages_()));
  }
  return QObject::eventFilter(watched, event);
}

void LocaleSettings::switchTo(AppLocale locale) {
  const bool changed = locale != current_;
  current_ = locale;
  translations();  // make the root before anyone is told
  if (changed) Q_EMIT localeChanged();
}

const Translations& t() {
  return LocaleSettings::instance().translations();
}
