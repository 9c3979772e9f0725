/*
 * Pins the widths at which the ScreenSize classes change, then reads the same classification from
 * QML. The upper bound belongs to the smaller class: 1440 is still laptop, 1441 is desktop.
 */
#include "core/config/screen_size.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>

TEST(ScreenSize, ClassesAtTheBounds) {
  const std::pair<double, ScreenSize> rows[] = {
      {1441, ScreenSize::desktop}, {1440, ScreenSize::laptop},  {1025, ScreenSize::laptop},
      {1024, ScreenSize::lTablet}, {769, ScreenSize::lTablet},  {768, ScreenSize::tablet},
      {426, ScreenSize::tablet},   {425, ScreenSize::mobile},   {376, ScreenSize::mobile},
      {375, ScreenSize::sMobile},  {0, ScreenSize::sMobile},
  };
  for (const auto& [width, expected] : rows) EXPECT_EQ(currentSize(width), expected) << width;
  EXPECT_FALSE(isNarrow(currentSize(769)));
  EXPECT_TRUE(isNarrow(currentSize(768)));
}

TEST(ScreenSize, ReachableFromQml) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQml
    import Tavrel
    QtObject {
      property real width: 1000
      readonly property int size: ScreenSize.currentSize(width)
      readonly property bool narrow: size >= ScreenSize.Tablet
    })", QUrl(QStringLiteral("qrc:/screen_size_test.qml")));
  std::unique_ptr<QObject> root(component.create());
  ASSERT_TRUE(root) << component.errorString().toStdString();
  // The width of 1000 lies between 769 and 1024, so it is lTablet and not yet narrow.
  EXPECT_EQ(root->property("size").toInt(), static_cast<int>(ScreenSize::lTablet));
  EXPECT_FALSE(root->property("narrow").toBool());
  // Writing the property re-evaluates both bindings. At 768 the class is tablet, and the QML
  // comparison with >= works because lTablet is numbered below Tablet.
  root->setProperty("width", 768);
  EXPECT_TRUE(root->property("narrow").toBool());
}
