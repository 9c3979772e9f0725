/*
 * Reads a language's JSON texts and looks them up by dotted path, first in the language's own
 * object and then in the English base. Plural texts are validated into PluralForms, which picks a
 * form by count, and fillTemplate puts values into named placeholders.
 */
#include "i18n/translation_source.h"

#include <QFile>
#include <QJsonDocument>
#include <QtDebug>

namespace {

// The order must match PluralCategory: fromJson stores a form at its index here, and pick reads it
// by the enum value.
constexpr std::array<QStringView, 5> kFormNames = {u"zero", u"one", u"few", u"many", u"other"};

QJsonValue find(const QJsonObject& root, QStringView path) {
  QJsonValue node = root;
  for (QStringView key : path.split(u'.')) {
    // A missing key or a text in mid-path ends the walk with a null value, which callers see as
    // "not a string".
    if (!node.isObject()) return {};
    node = node.toObject().value(key);
  }
  return node;
}

bool isIdentifierChar(QChar c, bool first) {
  return c == u'_' || (c.unicode() < 128 && (c.isLetter() || (!first && c.isDigit())));
}

}  // namespace

std::optional<PluralForms> PluralForms::fromJson(const QJsonObject& json) {
  PluralForms out;
  for (auto it = json.begin(); it != json.end(); ++it) {
    const auto slot = std::find(kFormNames.begin(), kFormNames.end(), QStringView(it.key()));
    // One unknown key or non-string value rejects the whole object, so a nested group of texts is
    // not taken for a plural.
    if (slot == kFormNames.end() || !it.value().isString()) return std::nullopt;
    out.forms_[std::size_t(slot - kFormNames.begin())] = it.value().toString();
  }
  if (!out.forms_[std::size_t(PluralCategory::other)]) return std::nullopt;
  return out;
}

QString PluralForms::pick(AppLocale locale, qint64 n) const {
  const auto& form = forms_[std::size_t(pluralCategory(locale, n))];
  if (form) return *form;
  return forms_[std::size_t(PluralCategory::other)].value_or(QString());
}

QString fillTemplate(QStringView text, std::initializer_list<std::pair<QStringView, QString>> values) {
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    if (text[i] == u'{') {
      qsizetype end = i + 1;
      while (end < text.size() && isIdentifierChar(text[end], end == i + 1)) ++end;
      // Without a match only the "{" is copied and scanning goes on right behind it. With n = 3,
      // "{a{n}" becomes "{a3".
      if (end > i + 1 && end < text.size() && text[end] == u'}') {
        const QStringView name = text.sliced(i + 1, end - i - 1);
        const auto value = std::find_if(values.begin(), values.end(),
                                        [&](const auto& v) { return v.first == name; });
        if (value != values.end()) {
          out += value->second;
          i = end + 1;
          continue;
        }
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

TranslationSource::TranslationSource(QJsonObject base, std::optional<QJsonObject> own)
    : base_(std::move(base)), own_(std::move(own)) {}

QJsonObject TranslationSource::resource(AppLocale locale) {
  const QString path = QStringLiteral(":/tavrel/i18n/%1.json").arg(AppLocaleUtils::languageCode(locale));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning() << "translations: cannot open" << path;
    return {};
  }
  // Malformed JSON gives an empty object, so lookups in it fall through to the base texts.
  return QJsonDocument::fromJson(file.readAll()).object();
}

TranslationSource TranslationSource::load(AppLocale locale) {
  if (locale == AppLocaleUtils::baseLocale) return TranslationSource(resource(locale));
  return TranslationSource(resource(AppLocaleUtils::baseLocale), resource(locale));
}

QString TranslationSource::text(QStringView path) const {
  if (own_) {
    const QJsonValue value = find(*own_, path);
    if (value.isString()) return value.toString();
  }
  const QJsonValue value = find(base_, path);
  if (!value.isString()) qWarning() << "translations: no text at" << path;
  return value.toString();
}

PluralForms TranslationSource::plural(QStringView path) const {
  if (own_) {
    // Forms are taken from one language as a set, never mixed: own forms without "other" are
    // dropped as a whole for the English ones.
    if (auto forms = PluralForms::fromJson(find(*own_, path).toObject())) return *forms;
  }
  if (auto forms = PluralForms::fromJson(find(base_, path).toObject())) return *forms;
  qWarning() << "translations: no plural text at" << path;
  return {};
}
