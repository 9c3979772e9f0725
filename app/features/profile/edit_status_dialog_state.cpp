/*
 * Holds the status dialog's chosen emoji and works out which preset chip matches it. start and
 * applyPreset store the emoji, hand the text to rebuild and return it for the field, while
 * chooseEmoji changes the emoji alone. The text is not kept here, so the caller passes the field's
 * current text to rebuild and result. Views follow the emoji and the chip through changed, and the
 * preset list through presetsChanged.
 */
#include "features/profile/edit_status_dialog_state.h"

#include "core/widgets/message/html/message_html_blocks.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"

std::optional<QString> normalizeStatusValue(const std::optional<QString>& value) {
  if (!value) return std::nullopt;
  const QString trimmed = value->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

QList<DefaultStatusPreset> defaultStatusPresets() {
  // Read from the translations on every call, so after a language change the next call gives the
  // new texts.
  const auto& p = LocaleSettings::instance().translations().profilePersonalInfo.statusDialog.presets;
  return {
      {p.busy, QStringLiteral("working_on_it"), QStringLiteral("1f6e0")},
      {p.inMeeting, QStringLiteral("calendar"), QStringLiteral("1f4c5")},
      {p.onTheRoad, QStringLiteral("bus"), QStringLiteral("1f68c")},
      {p.sick, QStringLiteral("hurt"), QStringLiteral("1f915")},
      {p.onVacation, QStringLiteral("palm_tree"), QStringLiteral("1f334")},
      {p.workingRemotely, QStringLiteral("house"), QStringLiteral("1f3e0")},
      {p.inOffice, QStringLiteral("office"), QStringLiteral("1f3e2")},
  };
}

EditStatusDialogState::EditStatusDialogState(QObject* parent) : QObject(parent) {
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &EditStatusDialogState::presetsChanged);
}

QVariantList EditStatusDialogState::presets() const {
  QVariantList out;
  for (const DefaultStatusPreset& preset : defaultStatusPresets()) {
    out.append(QVariantMap{{QStringLiteral("text"), preset.text},
                           {QStringLiteral("emojiName"), preset.emojiName},
                           {QStringLiteral("emojiCode"), preset.emojiCode},
                           {QStringLiteral("emoji"), message_html::emojiFromCode(preset.emojiCode)}});
  }
  return out;
}

QString EditStatusDialogState::start(const QString& statusText, const QString& emojiName, const QString& emojiCode) {
  emojiName_ = normalizeStatusValue(emojiName);
  emojiCode_ = normalizeStatusValue(emojiCode);
  // Comes after both emoji values are stored, because the match in rebuild reads emojiCode_.
  rebuild(statusText);
  return statusText;
}

QString EditStatusDialogState::applyPreset(int index) {
  const auto all = defaultStatusPresets();
  // An index outside the list gives an empty text and leaves emoji and chip as they were, with no
  // signal.
  if (index < 0 || index >= all.size()) return {};
  const DefaultStatusPreset& preset = all.at(index);
  emojiName_ = preset.emojiName;
  emojiCode_ = preset.emojiCode;
  rebuild(preset.text);
  return preset.text;
}

void EditStatusDialogState::chooseEmoji(const QString& code, const QString& name) {
  emojiCode_ = normalizeStatusValue(code);
  emojiName_ = normalizeStatusValue(name);
  Q_EMIT changed();
}

void EditStatusDialogState::rebuild(const QString& fieldText) {
  const QString text = fieldText.trimmed();
  const auto all = defaultStatusPresets();
  selectedPreset_ = -1;
  for (int i = 0; i < all.size(); ++i) {
    // Text and emoji code must both match; the emoji's name plays no part. The second preset's
    // text with code "1f4c5" gives 1, the same text with another code or with no emoji gives -1.
    if (text == all[i].text && emojiCode_ == all[i].emojiCode) {
      selectedPreset_ = i;
      break;
    }
  }
  Q_EMIT changed();
}

QVariantMap EditStatusDialogState::result(const QString& fieldText) const {
  return {{QStringLiteral("text"), fieldText.trimmed()},
          {QStringLiteral("emojiName"), emojiName()},
          {QStringLiteral("emojiCode"), emojiCode()}};
}
