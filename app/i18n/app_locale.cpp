/*
 * Chooses the plural category for a count and converts between the app's locales, language codes
 * and Qt locales. It also builds the translations of a locale from their loaded source.
 */
#include "i18n/app_locale.h"

#include "i18n/translation_source.h"
#include "i18n/translations.h"

namespace {

// Remainder in 0..m-1, also for negative counts.
qint64 mod(qint64 n, qint64 m) {
  // The C++ remainder keeps the sign of the count: -3 % 10 is -3, adding 10 gives 7, and the last
  // step brings positive counts back into range.
  return ((n % m) + m) % m;
}

}  // namespace

PluralCategory pluralCategory(AppLocale locale, qint64 n) {
  // Zero has its own category in both languages, so it is settled before the other rules.
  if (n == 0) return PluralCategory::zero;
  if (locale == AppLocale::en) return n == 1 ? PluralCategory::one : PluralCategory::other;
  const qint64 mod10 = mod(n, 10);
  const qint64 mod100 = mod(n, 100);
  // 21 gives one and 22 gives few, but 11 and 12 fall through to many.
  if (mod10 == 1 && mod100 != 11) return PluralCategory::one;
  if (mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14)) return PluralCategory::few;
  if (mod10 == 0 || (mod10 >= 5 && mod10 <= 9) || (mod100 >= 11 && mod100 <= 14)) {
    return PluralCategory::many;
  }
  return PluralCategory::other;
}

QString AppLocaleUtils::languageCode(AppLocale locale) {
  return locale == AppLocale::ru ? QStringLiteral("ru") : QStringLiteral("en");
}

std::optional<AppLocale> AppLocaleUtils::fromLanguageCode(QStringView code) {
  for (AppLocale locale : supportedLocales()) {
    if (code == languageCode(locale)) return locale;
  }
  return std::nullopt;
}

std::optional<AppLocale> AppLocaleUtils::fromLanguageTag(QStringView tag) {
  qsizetype end = 0;
  while (end < tag.size() && tag[end] != u'-' && tag[end] != u'_') ++end;
  // "ru_RU" stops at index 2 and gives "ru"; lowercasing matters because the code comparison is
  // case-sensitive.
  return fromLanguageCode(tag.first(end).toString().toLower());
}

QLocale AppLocaleUtils::qtLocale(AppLocale locale) {
  return QLocale(locale == AppLocale::ru ? QLocale::Russian : QLocale::English);
}

std::unique_ptr<Translations> AppLocaleUtils::buildSync(AppLocale locale) {
  return std::make_unique<Translations>(locale, TranslationSource::load(locale));
}
