#pragma once

// Driving the real program's window as a person would: shared by the host's road tests.

#include "support/await.h"
#include "support/frames.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <chrono>

namespace road {

// The program's root view once it has loaded; null before.
inline QQuickView* tavrelView() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    auto* view = qobject_cast<QQuickView*>(window);
    if (view && view->rootObject() && view->rootObject()->objectName() == QLatin1String("tavrelApp")) return view;
  }
  return nullptr;
}

// The screen name of the stack's current page; empty when none.
inline QString topScreen(QQuickView* view, const QString& stackName) {
  QQuickItem* stack = view ? view->rootObject()->findChild<QQuickItem*>(stackName) : nullptr;
  auto* item = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
  return item ? item->property("screenName").toString() : QString();
}

inline void click(QQuickView* view, QQuickItem* item) {
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
}

// Focuses a field with a click and types into it.
inline void type(QQuickView* view, QQuickItem* field, const QString& text) {
  using namespace std::chrono_literals;
  // Laid out where it is drawn.
  ASSERT_TRUE(testing_support::waitForFrame(view));
  click(view, field);
  if (!field->hasActiveFocus()) {
    // The offscreen window is not always active on its own.
    view->requestActivate();
    field->forceActiveFocus();
  }
  ASSERT_TRUE(testing_support::waitUntil([&] { return field->hasActiveFocus(); }, 10s))
      << field->objectName().toStdString();
  for (const QChar c : text) QTest::keyClick(view, c.toLatin1());
}

}  // namespace road
