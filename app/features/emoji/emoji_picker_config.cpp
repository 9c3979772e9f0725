/*
 * Gathers the settings of an emoji picker and hands them on in two forms. emojiPickerConfig lays
 * the height, the optional limit, the translated text and the tab icons over the struct's
 * defaults; from the result, emojiSet selects the emoji to offer and toVariantMap makes a map that
 * QML can read.
 */
#include "features/emoji/emoji_picker_config.h"

#include "i18n/locale_settings.h"

// The presence of the codes decides, not their number: a present but empty set offers no emoji at
// all, while an absent one offers the whole built-in set.
EmojiSet EmojiPickerConfig::emojiSet() const {
  return allowedCodes ? buildLimitedEmojiSet(locale, *allowedCodes) : builtInEmojiSet();
}

QVariantMap EmojiPickerConfig::toVariantMap() const {
  QVariantList icons;
  // A list of small maps, since a QVariantMap keyed by id would sort the ids and lose the tab
  // order.
  for (const auto& [id, icon] : categoryIcons) icons.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("icon"), icon}});
  QVariantMap map{
      {QStringLiteral("height"), height},
      {QStringLiteral("checkPlatformCompatibility"), checkPlatformCompatibility},
      {QStringLiteral("limited"), allowedCodes.has_value()},
      {QStringLiteral("locale"), locale},
      {QStringLiteral("columns"), columns},
      {QStringLiteral("emojiSize"), emojiSize},
      {QStringLiteral("verticalSpacing"), verticalSpacing},
      {QStringLiteral("horizontalSpacing"), horizontalSpacing},
      {QStringLiteral("recentsLimit"), recentsLimit},
      {QStringLiteral("noRecentsText"), noRecentsText},
      {QStringLiteral("skinTones"), skinTones},
      {QStringLiteral("categoryBarHeight"), categoryBarHeight},
      {QStringLiteral("indicatorAnimationMs"), indicatorAnimationMs},
      {QStringLiteral("initialCategory"), initialCategory},
      {QStringLiteral("categoryIcons"), icons},
      {QStringLiteral("bottomActionBar"), bottomActionBar},
      {QStringLiteral("searchHint"), searchHint},
  };
  // The key exists only with a limit; the order of its codes is not defined, as they come from a
  // set.
  if (allowedCodes) map.insert(QStringLiteral("allowedCodes"), QStringList(allowedCodes->cbegin(), allowedCodes->cend()));
  return map;
}

EmojiPickerConfig emojiPickerConfig(double keyboardHeight, std::optional<QSet<QString>> allowedCodes) {
  EmojiPickerConfig config;
  config.height = keyboardHeight;
  config.allowedCodes = std::move(allowedCodes);
  // The text is copied in now, so a config keeps it until another one is built.
  config.noRecentsText = t().emoji.noRecent;
  config.categoryIcons = {
      {QStringLiteral("recent"), QStringLiteral("emoji_recent")},
      {QStringLiteral("smileys"), QStringLiteral("emoji_smileys")},
      {QStringLiteral("animals"), QStringLiteral("emoji_animals")},
      {QStringLiteral("food"), QStringLiteral("emoji_food")},
      {QStringLiteral("activities"), QStringLiteral("emoji_activities")},
      {QStringLiteral("travel"), QStringLiteral("emoji_travel")},
      {QStringLiteral("objects"), QStringLiteral("emoji_objects")},
      {QStringLiteral("symbols"), QStringLiteral("emoji_symbols")},
      {QStringLiteral("flags"), QStringLiteral("emoji_flags")},
  };
  return config;
}
