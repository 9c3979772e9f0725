/*
 * Checks how LocalizationService chooses the language at init, from the value saved under "locale"
 * or else from the device, and how it changes afterwards. The service writes its choice into a
 * LocaleSettings, where the tests read it, and saves it in a PreferenceStore on a file in a
 * temporary folder. init is awaited before setLocale is called or a result is read. A second
 * service with new settings on the same file plays the next start.
 */
#include "services/localization/localization_service.h"

#include "core/preferences/preference_store.h"
#include "i18n/locale_settings.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

using testing_support::await;

namespace {

// The settings ask for the device's languages through a callback bound to this object, so the
// fixture has to stay where it was built.
struct LocalizationFixture {
  QTemporaryDir dir;
  QStringList deviceLanguages;
  LocaleSettings settings;

  LocalizationFixture() {
    settings.setDeviceLanguages([this] { return deviceLanguages; });
  }
  QString prefsPath() const { return dir.filePath(QStringLiteral("preferences.ini")); }
  // Opens a new store on the same file with each call, so values pass between stores through the
  // file.
  std::shared_ptr<PreferenceStore> store() { return std::make_shared<PreferenceStore>(prefsPath()); }
  // The platform tells the application that the system's languages changed.
  void changeDeviceLanguages(QStringList languages) {
    // Set before the event goes out, because the languages are read through the callback when it
    // is handled. The event queue takes ownership of the posted event, and processEvents delivers
    // it before this function returns.
    deviceLanguages = std::move(languages);
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::LocaleChange));
    QCoreApplication::processEvents();
  }
};

}  // namespace

TEST(LocalizationService, InitChoosesSavedOrDeviceLanguage) {
  struct Case {
    std::optional<QString> saved;
    QStringList device;
    AppLocale expected;
    bool followsDevice;
  };
  // Only the first device language counts: de-DE before ru-RU gives English, the fallback, not
  // Russian. Saved values must match exactly, so "RU" is treated as if nothing were saved.
  const Case cases[] = {
      {std::nullopt, {"ru-RU", "en-US"}, AppLocale::ru, true},
      {std::nullopt, {"de-DE", "ru-RU"}, AppLocale::en, true},
      {std::nullopt, {}, AppLocale::en, true},
      {"ru", {"en-US"}, AppLocale::ru, false},
      {"en", {"ru-RU"}, AppLocale::en, false},
      // Values no build of the application writes: the device decides instead of failing.
      {"fr", {"ru-RU"}, AppLocale::ru, true},
      {"RU", {"en"}, AppLocale::en, true},
      {"", {"ru"}, AppLocale::ru, true},
  };
  for (const auto& c : cases) {
    // A new fixture for each row, so a saved value cannot reach the next one.
    LocalizationFixture f;
    f.deviceLanguages = c.device;
    auto store = f.store();
    // Written straight to the store, since setLocale could not produce values such as "fr".
    if (c.saved) store->setString(QStringLiteral("locale"), *c.saved);
    LocalizationService service(f.settings);
    await(service.init(store));
    const QString label = c.saved.value_or(QStringLiteral("(none)")) + " / " + c.device.join(',');
    EXPECT_EQ(f.settings.currentLocale(), c.expected) << label.toStdString();
    EXPECT_EQ(f.settings.translations().locale(), c.expected) << label.toStdString();
    EXPECT_EQ(f.settings.followsDevice(), c.followsDevice) << label.toStdString();
  }
}

TEST(LocalizationService, FollowsDeviceChangesOnlyWhileNothingIsSaved) {
  LocalizationFixture following;
  following.deviceLanguages = {"ru-RU"};
  LocalizationService a(following.settings);
  await(a.init(following.store()));
  following.changeDeviceLanguages({"en-GB"});
  EXPECT_EQ(following.settings.currentLocale(), AppLocale::en);
  // The texts must change along with the locale value.
  EXPECT_EQ(following.settings.translations().settings.theme, QStringLiteral("Theme"));

  LocalizationFixture saved;
  saved.deviceLanguages = {"ru-RU"};
  saved.store()->setString(QStringLiteral("locale"), QStringLiteral("ru"));
  LocalizationService b(saved.settings);
  await(b.init(saved.store()));
  saved.changeDeviceLanguages({"en-US"});
  EXPECT_EQ(saved.settings.currentLocale(), AppLocale::ru);
}

// A choice must outlast both a later change of the device's languages and a restart.
TEST(LocalizationService, SetLocaleSavesTheChoiceForTheNextStart) {
  LocalizationFixture f;
  f.deviceLanguages = {"ru-RU"};
  LocalizationService service(f.settings);
  await(service.init(f.store()));
  ASSERT_EQ(f.settings.currentLocale(), AppLocale::ru);

  await(service.setLocale(AppLocale::en));
  EXPECT_EQ(f.settings.currentLocale(), AppLocale::en);
  EXPECT_FALSE(f.settings.followsDevice());
  f.changeDeviceLanguages({"ru-RU"});
  EXPECT_EQ(f.settings.currentLocale(), AppLocale::en);

  // Next start, operating system still in Russian.
  LocaleSettings nextSettings;
  nextSettings.setDeviceLanguages([] { return QStringList{"ru-RU"}; });
  LocalizationService next(nextSettings);
  // Settings and store are new, so the file alone carries the choice over.
  await(next.init(f.store()));
  EXPECT_EQ(f.store()->optString(QStringLiteral("locale")), QStringLiteral("en"));
  EXPECT_EQ(nextSettings.currentLocale(), AppLocale::en);
}

// Saving comes first in setLocale: when it fails, the error reaches the caller and the language on
// screen stays the old one.
TEST(LocalizationService, FailedSaveRaisesBeforeTheLanguageChanges) {
  LocalizationFixture f;
  // A regular file where the preferences' folder should be: nothing can be written.
  QFile blocker(f.dir.filePath(QStringLiteral("blocked")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto store = std::make_shared<PreferenceStore>(f.dir.filePath(QStringLiteral("blocked/preferences.ini")));
  f.deviceLanguages = {"en-US"};
  LocalizationService service(f.settings);
  await(service.init(store));

  EXPECT_ANY_THROW(await(service.setLocale(AppLocale::ru)));
  EXPECT_EQ(f.settings.currentLocale(), AppLocale::en);
}
