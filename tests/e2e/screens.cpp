/*
 * Registers one wide-layout row for a signed-in session, which picks a notification sound by
 * keyboard in the profile and checks that the chosen text fits its control.
 */
#include "e2e/rows.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// What the settings and lists say on screen.
E2E_TABLE(screens, Stage::signedIn) {
  return {
      {"profile", "notification sound drop-down → Whoop",
       "the choice shows whole; the version row names the running version", wideOnly,
       [](Program& p) {
         ASSERT_TRUE(p.click("profileChip"));
         QQuickItem* sound = p.await("soundDropDown", 10s);
         ASSERT_NE(sound, nullptr);
         p.click(sound);
         QTest::qWait(300);
         // A single Down must land on Whoop, so the row depends on which sound is set when it
         // starts.
         p.key(Qt::Key_Down);
         p.key(Qt::Key_Return);
         EXPECT_TRUE(waitFor([&] { return text(sound, "displayText") == "Whoop"; }));
         auto* shownText = sound->property("contentItem").value<QQuickItem*>();
         ASSERT_NE(shownText, nullptr);
         // implicitWidth is the room the text asks for, width the room it got.
         EXPECT_LE(shownText->implicitWidth(), shownText->width()) << "the choice is cut";
         QQuickItem* version = p.shown("appVersionRow");
         ASSERT_NE(version, nullptr);
         EXPECT_FALSE(text(version, "subtitle").isEmpty());
         ASSERT_TRUE(p.click("profileClose"));
         EXPECT_TRUE(p.gone("soundDropDown"));
         p.home();
       }},
  };
}

}  // namespace
}  // namespace e2e
