#pragma once

// The texts of one language, read from the embedded JSON files, with per-text fallback to English.

#include "i18n/app_locale.h"

#include <QJsonObject>
#include <QString>

#include <array>
#include <initializer_list>
#include <optional>
#include <utility>

// The forms of a plural text; a form the text does not give falls back to "other".
class PluralForms {
 public:
  PluralForms() = default;
  // Reads {"one": ..., "other": ...}; nullopt when the object is not a plural text with "other".
  static std::optional<PluralForms> fromJson(const QJsonObject& json);
  QString pick(AppLocale locale, qint64 n) const;

 private:
  std::array<std::optional<QString>, 5> forms_;
};

// Replaces every "{name}" whose name is given by its value, in one pass (inserted values are
// never scanned again); other braces stay as they are.
QString fillTemplate(QStringView text, std::initializer_list<std::pair<QStringView, QString>> values);

class TranslationSource {
 public:
  // English texts, and optionally a language's own texts shown in their place where present.
  TranslationSource(QJsonObject base, std::optional<QJsonObject> own = std::nullopt);
  // The texts of a language from the application's resources.
  static TranslationSource load(AppLocale locale);
  // The embedded JSON file of a language.
  static QJsonObject resource(AppLocale locale);

  // The text at a dotted path ("timeAgo.justNow"): the language's own, else the English one.
  QString text(QStringView path) const;
  PluralForms plural(QStringView path) const;

 private:
  QJsonObject base_;
  std::optional<QJsonObject> own_;
};
