#pragma once

// Puts the current translations into QML contexts as "t" and swaps them on a language change,
// so bindings such as `text: t.settings.theme` or `t.timeAgo.minutes(5)` update at once.

#include "i18n/locale_settings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlContext>

class TranslationProvider : public QObject {
  Q_OBJECT

 public:
  explicit TranslationProvider(LocaleSettings& settings = LocaleSettings::instance(),
                               QObject* parent = nullptr);

  // Sets the context property "t" now and after every language change.
  void install(QQmlContext* context);

  AppLocale locale() const { return settings_.currentLocale(); }
  const Translations& translations() const { return settings_.translations(); }
  QLocale qtLocale() const { return settings_.qtLocale(); }

 Q_SIGNALS:
  void localeChanged();

 private:
  void publish();

  LocaleSettings& settings_;
  QList<QPointer<QQmlContext>> contexts_;
};
