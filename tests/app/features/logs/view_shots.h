#pragma once

// Pictures of a loaded view in both themes, both widths and both languages,
// saved under <build>/screens/ for review.

#include "core/config/theme/theme.h"
#include "i18n/locale_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQuickView>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

#include <functional>

namespace view_shots {

inline QString folder() {
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
  QDir().mkpath(dir);
  return dir;
}

// Saves "<name>_<light|dark>_<wide|narrow>_<en|ru>.png"; `settings` is the
// locale the view's translations follow. Leaves the theme dark and English.
inline void save(QQuickView& view, const QString& name, LocaleSettings& settings, int height = 720) {
  Theme* theme = Theme::instance();
  for (bool dark : {false, true}) {
    theme->setDark(dark);
    EXPECT_TRUE(QTest::qWaitFor([&] { return theme->shown().colorScheme == theme->target().colorScheme; }, 10000));
    for (AppLocale locale : {AppLocale::en, AppLocale::ru}) {
      settings.setLocale(locale);
      for (const auto& [width, size] : {std::pair{1280, "wide"}, std::pair{390, "narrow"}}) {
        view.resize(width, height);
        QTest::qWait(120);
        const QImage shot = view.grabWindow();
        shot.save(QStringLiteral("%1/%2_%3_%4_%5.png")
                      .arg(folder(), name, dark ? "dark" : "light", size, locale == AppLocale::ru ? "ru" : "en"));
      }
    }
  }
  settings.setLocale(AppLocale::en);
  theme->setDark(true);
}

}  // namespace view_shots
