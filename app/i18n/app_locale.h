#pragma once

// The languages of the application and their plural rules.

#include <QList>
#include <QLocale>
#include <QString>

#include <memory>
#include <optional>

class Translations;

enum class AppLocale { en, ru };

enum class PluralCategory { zero, one, few, many, other };

// The plural category of a count in the given language.
PluralCategory pluralCategory(AppLocale locale, qint64 n);

class AppLocaleUtils {
 public:
  static constexpr AppLocale baseLocale = AppLocale::en;
  static QList<AppLocale> supportedLocales() { return {AppLocale::en, AppLocale::ru}; }

  static QString languageCode(AppLocale locale);
  // The supported language with exactly this code ("en", "ru"); nullopt for anything else.
  static std::optional<AppLocale> fromLanguageCode(QStringView code);
  // The language of a BCP 47 tag or a Qt locale name ("ru-RU", "ru_RU", "en"); nullopt when unsupported.
  static std::optional<AppLocale> fromLanguageTag(QStringView tag);
  // Locale data (month and day names, formats) of the language.
  static QLocale qtLocale(AppLocale locale);

  // Makes the root of a language's tree from the embedded texts.
  static std::unique_ptr<Translations> buildSync(AppLocale locale);
};
