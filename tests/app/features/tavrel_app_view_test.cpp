#include "core/qml/tavrel_qml.h"
#include "support/qml_view.h"

#include <gtest/gtest.h>

using testing_support::QmlView;

TEST(TavrelAppView, LoadsOffscreenAndShowsTitle) {
  QmlView view(tavrelViewUrl(QStringLiteral("features/app/view/TavrelApp.qml")));
  ASSERT_TRUE(view.load()) << view.errors().toStdString();
  auto* title = view.find(QStringLiteral("titleText"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("Tavrel"));
}
