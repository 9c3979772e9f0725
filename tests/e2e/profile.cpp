#include "e2e/rows.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// The settings: wide, the profile chip opens them in the panel; narrow, the last tab of the bottom bar.
void openSettings(Program& p) {
  ASSERT_TRUE(p.click(p.narrow() ? "bottomBarItem_4" : "profileChip"));
  // The tab keeps the page it was left on (personal information); its back goes to the settings.
  if (p.narrow() && p.top("branch4") != QLatin1String("Profile")) {
    ASSERT_TRUE(p.click("appBarBack"));
    EXPECT_TRUE(waitFor([&] { return p.top("branch4") == QLatin1String("Profile"); }, 5s));
  }
  ASSERT_NE(p.await("profileSettingsView"), nullptr);
}

// A settings row opens its page: wide, in the panel's own navigator; narrow, as a page of the application.
void openPage(Program& p, const QString& row, const QString& wideName, const QString& narrowScreen) {
  openSettings(p);
  ASSERT_TRUE(p.click(row));
  if (p.narrow()) {
    // Personal information is a page of the profile tab; the others go over the whole window.
    EXPECT_TRUE(waitFor([&] { return p.top() == narrowScreen || p.top("branch4") == narrowScreen; }, 5s))
        << p.top().toStdString() << " / " << p.top("branch4").toStdString();
  } else {
    EXPECT_NE(p.await(wideName), nullptr);
  }
}

// The profile and the settings pages.
E2E_TABLE(profile, Stage::signedIn) {
  return {
      {"top bar", "profile chip, twice", "the settings open in the panel, then close", wideOnly,
       [](Program& p) {
         openSettings(p);
         ASSERT_TRUE(p.click("profileChip"));
         EXPECT_TRUE(p.gone("profileSettingsView"));
       }},
      {"settings", "close", "the panel closes", wideOnly,
       [](Program& p) {
         openSettings(p);
         ASSERT_TRUE(p.click("profileClose"));
         EXPECT_TRUE(p.gone("profileSettingsView"));
       }},
      {"bottom bar", "Profile tab", "the settings page", narrowOnly,
       [](Program& p) {
         openSettings(p);
         EXPECT_EQ(p.top("branch4"), "Profile");
       }},
      {"settings", "Personal information", "the user's own details", both,
       [](Program& p) {
         openPage(p, "personalInfoRow", "profilePersonalInfoPage", "ProfilePersonalInfoPage");
         QQuickItem* name = p.await("personalInfoName");
         ASSERT_NE(name, nullptr);
         EXPECT_TRUE(waitFor([&] { return text(name).contains("Iago"); }, 5s)) << text(name).toStdString();
       }},
      {"personal information", "Share profile", "the profile's link is on the clipboard", both,
       [](Program& p) {
         openPage(p, "personalInfoRow", "profilePersonalInfoPage", "ProfilePersonalInfoPage");
         QGuiApplication::clipboard()->setText(QStringLiteral("before"));
         // Narrow, Share sits in the page's bar.
         ASSERT_TRUE(p.click(p.narrow() ? "shareProfileTop" : "shareProfileEntry"));
         EXPECT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text().startsWith(p.link()); }, 3s))
             << QGuiApplication::clipboard()->text().toStdString();
       }},
      {"personal information", "Edit status", "the status dialog; Escape closes it", both,
       [](Program& p) {
         openPage(p, "personalInfoRow", "profilePersonalInfoPage", "ProfilePersonalInfoPage");
         ASSERT_TRUE(p.click("editStatusButton"));
         EXPECT_NE(p.await("editStatusDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("editStatusDialog"));
       }},
      {"settings", "Theme, then dark mode twice", "the theme page; the mode changes and changes back", both,
       [](Program& p) {
         openPage(p, "themeSettingsRow", "themeSettingsView", "ThemeSettings");
         QQuickItem* view = p.await("themeSettingsView");
         ASSERT_NE(view, nullptr);
         const bool dark = view->property("dark").toBool();
         for (const bool expected : {!dark, dark}) {
           ASSERT_TRUE(p.click("darkModeRow"));
           EXPECT_TRUE(waitFor([&] { return view->property("dark").toBool() == expected; }, 3s));
         }
       }},
      {"settings", "Chat sorting", "the sorting dialog; Escape closes it", both,
       [](Program& p) {
         openSettings(p);
         ASSERT_TRUE(p.click("chatSortingRow"));
         EXPECT_NE(p.await("chatSortingDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("chatSortingDialog"));
       }},
      {"settings", "Logs and Connections", "the log console, and the connection log", both,
       [](Program& p) {
         for (const auto& [row, screen] : std::vector<std::pair<QString, QString>>{{"logsRow", "LogConsole"},
                                                                                 {"connectionsRow", "Logs"}}) {
           SCOPED_TRACE(row.toStdString());
           openSettings(p);
           ASSERT_TRUE(p.click(row));
           EXPECT_TRUE(waitFor([&] { return p.top() == screen; }, 5s)) << p.top().toStdString();
           p.home();
         }
       }},
  };
}

}  // namespace
}  // namespace e2e
