#pragma once

// Opens one of the people dialogs in an offscreen window for view tests, finds
// its items, clicks them and takes pictures when TAVREL_SCREENSHOT_DIR is set.

#include "core/config/theme/theme.h"
#include "i18n/locale_settings.h"
#include "support/qml_view.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace people_testing {

class DialogHost {
 public:
  // `dialogQml`: the dialog element with its properties, e.g. "MyDialog { dialogState: hostState }".
  bool open(const QByteArray& dialogQml, QObject* hostState, QSize size = {1280, 800}) {
    if (!load(dialogQml, hostState, size)) return false;
    QMetaObject::invokeMethod(dialog, "open");
    return QTest::qWaitFor([&] { return dialog->property("opened").toBool(); });
  }
  // Shows the window with the dialog still closed.
  bool load(const QByteArray& dialogQml, QObject* hostState, QSize size = {1280, 800}) {
    if (view) view->window()->close();
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write("import QtQuick\nimport Tavrel\nRectangle {\n  color: Theme.scheme.background\n  " + dialogQml +
               "\n}\n");
    file.close();
    view = std::make_unique<testing_support::QmlView>(QUrl::fromLocalFile(path), size);
    view->context()->setContextProperty(QStringLiteral("hostState"), hostState);
    if (!view->load()) {
      errors = view->errors();
      return false;
    }
    if (!QTest::qWaitForWindowExposed(view->window())) return false;
    dialog = view->root()->findChild<QObject*>(QStringLiteral("dialog"));
    return dialog != nullptr;
  }

  ~DialogHost() { close(); }
  // Lets the window go before the state it shows.
  void close() {
    if (view) view->window()->close();
    view.reset();
    dialog = nullptr;
  }

  QQuickItem* popupItem() {
    auto* content = dialog->property("contentItem").value<QQuickItem*>();
    return content ? content->parentItem() : nullptr;
  }
  static void collect(QQuickItem* root, QList<QQuickItem*>& out) {
    for (QQuickItem* child : root->childItems()) {
      out.append(child);
      collect(child, out);
    }
  }
  QQuickItem* item(const QString& name) {
    QList<QQuickItem*> items;
    if (QQuickItem* popup = popupItem()) collect(popup, items);
    for (QQuickItem* i : items) {
      if (i->objectName() == name && i->isVisible()) return i;
    }
    return nullptr;
  }
  // Lists place and drop their rows when the window polishes; a grab polishes
  // first, so no row of an older list answers the search.
  QQuickItem* waitItem(const QString& name) {
    view->window()->grabWindow();
    QQuickItem* found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (found = item(name)) != nullptr; }, 10000));
    return found;
  }
  void click(QQuickItem* target) {
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre.toPoint());
  }
  void type(const QString& text) {
    for (const QChar c : text) QTest::keyClick(view->window(), c.toLatin1());
  }
  bool closed() { return !dialog || !dialog->property("visible").toBool(); }

  // Pictures in both themes, wide and narrow, English and Russian; `reopen`
  // opens the dialog at a size (its texts are taken when it opens).
  static void shoot(const QString& name, const std::function<QQuickWindow*(QSize)>& reopen) {
    const QString folder = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    for (AppLocale locale : {AppLocale::en, AppLocale::ru}) {
      LocaleSettings::instance().setLocale(locale);
      for (bool dark : {false, true}) {
        Theme::instance()->setDark(dark);
        for (QSize size : {QSize(1280, 800), QSize(420, 800)}) {
          QQuickWindow* window = reopen(size);
          if (!window) continue;
          EXPECT_TRUE(QTest::qWaitFor([] { return Theme::instance()->shown().colorScheme == Theme::instance()->target().colorScheme; },
                          2000));
          QTest::qWait(300);
          window->grabWindow().save(QStringLiteral("%1/%2_%3_%4_%5.png")
                                        .arg(folder, name, dark ? "dark" : "light", size.width() > 768 ? "wide" : "narrow",
                                             locale == AppLocale::en ? "en" : "ru"));
        }
      }
    }
    LocaleSettings::instance().setLocale(AppLocale::en);
    Theme::instance()->setDark(false);
  }

  QTemporaryDir dir;
  std::unique_ptr<testing_support::QmlView> view;
  QObject* dialog = nullptr;
  QString errors;
};

}  // namespace people_testing
