/*
 * Checks how a number picks its plural form and how the text trees of both languages are filled.
 * The rules are tested first as bare categories, then through the finished texts of trees from
 * buildSync(). For the fallback a tree is built directly from JSON, after setAt() and removeAt()
 * have made gaps in a copy of the Russian resource.
 */
#include "i18n/app_locale.h"
#include "i18n/translation_source.h"
#include "i18n/translations.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace {

// Names make a failed comparison readable, "few" against "many". The switch has no default, so a
// compiler can warn when a category is added; the last return covers values outside the enum.
const char* categoryName(PluralCategory c) {
  switch (c) {
    case PluralCategory::zero: return "zero";
    case PluralCategory::one: return "one";
    case PluralCategory::few: return "few";
    case PluralCategory::many: return "many";
    case PluralCategory::other: return "other";
  }
  return "?";
}

// Sets a value at a dotted path inside a JSON tree.
void setAt(QJsonObject& root, QStringList path, const QJsonValue& value) {
  // `path` is a copy, so takeFirst() shortens it for this call alone. It must hold at least one
  // key.
  const QString key = path.takeFirst();
  if (path.isEmpty()) {
    root.insert(key, value);
    return;
  }
  // toObject() gives a copy, so the changed child is inserted again below. A value that is missing
  // or not an object becomes a new object on the way.
  QJsonObject child = root.value(key).toObject();
  setAt(child, path, value);
  root.insert(key, child);
}

// Goes down like setAt() and stores each changed level back into its parent. If a section on the
// path is missing, it is left behind as an empty object.
void removeAt(QJsonObject& root, QStringList path) {
  const QString key = path.takeFirst();
  if (path.isEmpty()) {
    root.remove(key);
    return;
  }
  QJsonObject child = root.value(key).toObject();
  removeAt(child, path);
  root.insert(key, child);
}

}  // namespace

TEST(PluralRules, EnglishAndRussianCategories) {
  struct Case {
    qint64 n;
    PluralCategory en;
    PluralCategory ru;
  };
  using P = PluralCategory;
  // Russian goes by the last digit, except for 11 to 14: 21 and 101 are `one` and 22 is `few`, but
  // 11, 12, 14 and 111 are `many`. Zero has a category of its own in both languages.
  const Case cases[] = {
      {0, P::zero, P::zero},   {1, P::one, P::one},       {2, P::other, P::few},
      {5, P::other, P::many},  {11, P::other, P::many},   {21, P::other, P::one},
      {22, P::other, P::few},  {25, P::other, P::many},   {101, P::other, P::one},
      {111, P::other, P::many}, {12, P::other, P::many},  {14, P::other, P::many},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(categoryName(pluralCategory(AppLocale::en, c.n)), categoryName(c.en)) << "en " << c.n;
    EXPECT_STREQ(categoryName(pluralCategory(AppLocale::ru, c.n)), categoryName(c.ru)) << "ru " << c.n;
  }
}

TEST(PluralRules, TextsPickTheirFormAndZeroTakesOther) {
  const auto en = AppLocaleUtils::buildSync(AppLocale::en);
  const auto ru = AppLocaleUtils::buildSync(AppLocale::ru);
  struct Case {
    qint64 n;
    const char* en;
    const char* ru;
  };
  // The Russian 0 shows the fallback: its category is `zero`, not `many`, and the text gives the
  // `other` form "минуты", where 5 gives "минут".
  const Case minutes[] = {
      {0, "0 minutes", "0 минуты"},  {1, "1 minute", "1 минуту"},    {2, "2 minutes", "2 минуты"},
      {5, "5 minutes", "5 минут"},   {11, "11 minutes", "11 минут"}, {21, "21 minutes", "21 минуту"},
      {22, "22 minutes", "22 минуты"}, {111, "111 minutes", "111 минут"},
  };
  for (const auto& c : minutes) {
    EXPECT_EQ(en->timeAgo.minutes(c.n), QString::fromUtf8(c.en));
    EXPECT_EQ(ru->timeAgo.minutes(c.n), QString::fromUtf8(c.ru));
  }
  EXPECT_EQ(ru->general.messagesCount(3), QStringLiteral("3 сообщения"));
  // 14 ends in 4 but belongs to the exception, so it does not take the form of 3.
  EXPECT_EQ(ru->general.messagesCount(14), QStringLiteral("14 сообщений"));
  EXPECT_EQ(en->messageReadersTitle(1), QStringLiteral("This message has been read by 1 person"));
  EXPECT_EQ(ru->messageReadersTitle(1), QStringLiteral("Это сообщение прочёл 1 человек"));
  // The verb changes with the number as well, "прочёл" for 1 and "прочли" for 22, so the forms
  // cover the whole sentence.
  EXPECT_EQ(ru->messageReadersTitle(22), QStringLiteral("Это сообщение прочли 22 человека"));
}

// Every member count the screens show (group header, channel title, channel info)
// reads in the plural form of its language.
TEST(PluralRules, MemberCountsReadInEachLanguagesForms) {
  const auto en = AppLocaleUtils::buildSync(AppLocale::en);
  const auto ru = AppLocaleUtils::buildSync(AppLocale::ru);
  const struct {
    qint64 n;
    const char* en;
    const char* ru;
  } cases[] = {
      {0, "0 members", "0 участников"},     {1, "1 member", "1 участник"},       {4, "4 members", "4 участника"},
      {5, "5 members", "5 участников"},     {11, "11 members", "11 участников"}, {21, "21 members", "21 участник"},
      {22, "22 members", "22 участника"},   {112, "112 members", "112 участников"},
  };
  for (const auto& c : cases) {
    // The raw pointers just borrow the trees; comparing them with en.get() tells which expected
    // text applies.
    for (const Translations* tree : {en.get(), ru.get()}) {
      const QString expected = QString::fromUtf8(tree == en.get() ? c.en : c.ru);
      // Three separate texts of the tree have to agree for the same number.
      EXPECT_EQ(tree->group.membersCount(c.n), expected);
      EXPECT_EQ(tree->channelTitle.members(c.n), expected);
      EXPECT_EQ(tree->info.membersCount(c.n), expected);
    }
  }
}

TEST(Translations, RootsRecordTheirLanguageAndInsertValues) {
  const auto en = AppLocaleUtils::buildSync(AppLocale::en);
  const auto ru = AppLocaleUtils::buildSync(AppLocale::ru);
  EXPECT_EQ(en->locale(), AppLocale::en);
  EXPECT_EQ(ru->languageCode(), QStringLiteral("ru"));
  EXPECT_EQ(en->organizations.addDialog.title, QStringLiteral("Add organization"));
  EXPECT_EQ(ru->organizations.addDialog.title, QStringLiteral("Добавить организацию"));
  EXPECT_EQ(en->wasOnlineAgo(QStringLiteral("5 minutes")), QStringLiteral("was online 5 minutes ago"));
  EXPECT_EQ(ru->updateView.versionReady(QStringLiteral("2.1.0")),
            QStringLiteral("Версия 2.1.0 готова к использованию."));
  // An inserted value is taken as it is, never read as a placeholder itself.
  EXPECT_EQ(en->updateView.downloaded(QStringLiteral("{size}")), QStringLiteral("{size} downloaded"));
}

TEST(Translations, RussianFallsBackToEnglishPerText) {
  const QJsonObject en = TranslationSource::resource(AppLocale::en);
  QJsonObject ru = TranslationSource::resource(AppLocale::ru);
  // Without English texts there would be nothing to fall back to.
  ASSERT_FALSE(en.isEmpty());
  removeAt(ru, {"settings", "theme"});                                  // absent
  setAt(ru, {"updateView", "versionReady"}, QJsonValue::Null);         // no Russian text
  setAt(ru, {"roles"}, QJsonValue::Null);                              // a whole section
  // Replaces the whole plural text, so `few` and `many` are gone from it.
  setAt(ru, {"timeAgo", "minutes"}, QJsonObject{{"one", "{n} минуту"}, {"other", "{n} минуты"}});

  const Translations tree(AppLocale::ru, TranslationSource(en, ru));
  EXPECT_EQ(tree.settings.theme, QStringLiteral("Theme"));
  // A neighbour of the removed "theme" stays Russian: the fallback works text by text, not by
  // section.
  EXPECT_EQ(tree.settings.palette, QStringLiteral("Палитра"));
  EXPECT_EQ(tree.updateView.versionReady(QStringLiteral("3")), QStringLiteral("Version 3 is ready to use."));
  EXPECT_EQ(tree.roles.owner, QStringLiteral("Owner"));
  // A form the Russian text leaves out takes its "other" form, by the Russian rule.
  EXPECT_EQ(tree.timeAgo.minutes(5), QStringLiteral("5 минуты"));
  // 21 is `one` by the Russian rule; the English rule would make it `other` and give "21 минуты".
  EXPECT_EQ(tree.timeAgo.minutes(21), QStringLiteral("21 минуту"));
}
