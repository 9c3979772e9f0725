/*
 * Loads the application's root QML into a test window and reads the screen name of the page on top
 * of its stack, first at start and then after a held right button.
 */
#include "core/qml/tavrel_qml.h"
#include "navigation/app_router.h"
#include "navigation/navigation_qml.h"
#include "support/await.h"
#include "support/qml_view.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::QmlView;

TEST(TavrelAppView, StartsOnTheSplashAndOpensTheLogConsoleOnASecondaryLongPress) {
  registerNavigationQmlTypes();
  QmlView view(tavrelViewUrl(QStringLiteral("features/app/view/TavrelApp.qml")));
  ASSERT_TRUE(view.load()) << view.errors().toStdString();
  EXPECT_EQ(view.root()->property("title").toString(), QStringLiteral("Tavrel"));
  auto* stack = view.find<QQuickItem>(QStringLiteral("rootStack"));
  ASSERT_NE(stack, nullptr);
  auto top = [&] {
    auto* item = stack->property("currentItem").value<QQuickItem*>();
    // With nothing on the stack the name is empty, so a comparison fails instead of reading
    // through null.
    return item ? item->property("screenName").toString() : QString();
  };
  EXPECT_EQ(top(), QStringLiteral("Splash"));

  const QPoint at(200, 200);
  QTest::mousePress(view.window(), Qt::RightButton, {}, at);
  // qWait keeps the event loop running while the button is down, so the hold can count as a long
  // press before the release.
  QTest::qWait(1200);
  QTest::mouseRelease(view.window(), Qt::RightButton, {}, at);
  EXPECT_TRUE(testing_support::waitUntil([&] { return top() == QStringLiteral("LogConsole"); }))
      << top().toStdString();
  AppRouter::router()->go(QStringLiteral("/"));
}
