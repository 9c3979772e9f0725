/*
 * Runs AppConstants::init against a PreferenceStore on a temporary file and checks the static
 * values it fills in: base URL, selected organization and version string. The statics outlive a
 * single test, so the fixture puts stale values in before each test and clears the two settings
 * afterwards. Each test awaits init before it reads anything.
 */
#include "core/config/app_constants.h"

#include "app_version.h"
#include "core/preferences/preference_store.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class AppConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    AppConstants::appVersion.clear();
    // Stale on purpose: the first-run test passes only if init replaces these with an empty URL
    // and no organization.
    AppConstants::baseUrl = QStringLiteral("https://stale.example.com");
    AppConstants::selectedOrganizationId = 99;
  }
  void TearDown() override {
    AppConstants::baseUrl.clear();
    AppConstants::selectedOrganizationId.reset();
  }

  // Declared before store, whose path is built from it; in reverse order of destruction the store
  // also goes before its directory.
  QTemporaryDir dir;
  PreferenceStore store{dir.filePath(QStringLiteral("prefs.ini"))};
};

}  // namespace

TEST_F(AppConstantsTest, FirstRunWithoutPreferences) {
  testing_support::await(AppConstants::init(store));
  EXPECT_EQ(AppConstants::baseUrl, QString());
  EXPECT_FALSE(AppConstants::selectedOrganizationId);
  EXPECT_EQ(AppConstants::appVersion, QStringLiteral(TAVREL_VERSION "+" TAVREL_BUILD_NUMBER));
  EXPECT_FALSE(AppConstants::appVersion.contains(QLatin1Char(' ')));
}

TEST_F(AppConstantsTest, BaseUrlIsTrimmed) {
  const struct {
    const char* stored;
    const char* expected;
  } cases[] = {
      {"  https://chat.example.com \t\n", "https://chat.example.com"},
      {"https://chat.example.com", "https://chat.example.com"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    store.setString(QStringLiteral("baseUrl"), QString::fromUtf8(c.stored));
    testing_support::await(AppConstants::init(store));
    EXPECT_EQ(AppConstants::baseUrl, QString::fromUtf8(c.expected)) << c.stored;
  }
}

TEST_F(AppConstantsTest, SecondInitOverwritesValuesSetMeanwhile) {
  store.setString(QStringLiteral("baseUrl"), QStringLiteral("https://one.example.com"));
  store.setInt(QStringLiteral("selectedOrganizationId"), 3);
  // Puts the values in the file, where the second store reads them.
  store.sync();
  // Another store on the same file, as a later start would open it.
  PreferenceStore reopened(store.filePath());
  testing_support::await(AppConstants::init(reopened));
  EXPECT_EQ(AppConstants::baseUrl, QStringLiteral("https://one.example.com"));
  EXPECT_EQ(AppConstants::selectedOrganizationId, 3);

  AppConstants::baseUrl = QStringLiteral("https://two.example.com");
  AppConstants::selectedOrganizationId = 4;
  // The store still holds the first URL but no organization now, so init has to bring the URL back
  // from two to one and drop the 4.
  store.remove(QStringLiteral("selectedOrganizationId"));
  testing_support::await(AppConstants::init(store));
  EXPECT_EQ(AppConstants::baseUrl, QStringLiteral("https://one.example.com"));
  EXPECT_FALSE(AppConstants::selectedOrganizationId);
}
