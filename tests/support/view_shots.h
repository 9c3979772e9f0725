#pragma once

// Saves pictures of a window in both modes, both palettes, the given widths and
// both languages under <build>/shots/ for review. Views are judged by eye from
// these; tests only check that every picture was written.

#include "core/config/theme/theme.h"
#include "i18n/locale_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <utility>

namespace testing_support {

struct ShotWidth {
  int width;
  const char* name;
};

// The folder the pictures go to, made when missing.
inline QString shotsDir() {
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots");
  QDir().mkpath(dir);
  return dir;
}

// Waits until the theme has finished fading to its target.
inline bool waitForTheme() {
  Theme* theme = Theme::instance();
  return QTest::qWaitFor([theme] { return theme->shown().colorScheme == theme->target().colorScheme; }, 10000);
}

// Sets the mode and palette; by default on the theme itself, a test may go through its holder.
using ApplyTheme = std::function<void(bool dark, const QString& palette)>;

// For every mode, palette, width and language: resizes the window, runs `prepare`
// (which may open a popup), waits for the theme and saves
// "<name>_<light|dark>_<palette>_<width>_<en|ru>.png". Leaves dark blue-cold English.
// Returns the number of pictures written.
inline int saveShots(QQuickWindow* window, LocaleSettings& locale, const QString& name,
                     std::initializer_list<ShotWidth> widths, int height,
                     const std::function<void()>& prepare = {}, ApplyTheme apply = {}) {
  Theme* theme = Theme::instance();
  if (!apply) {
    apply = [theme](bool dark, const QString& palette) {
      theme->setDark(dark);
      theme->setPaletteId(palette);
    };
  }
  const QString dir = shotsDir();
  int written = 0;
  for (AppLocale language : {AppLocale::en, AppLocale::ru}) {
    locale.setLocale(language);
    for (bool dark : {false, true}) {
      for (const char* palette : {"orange_warm", "blue_cold"}) {
        apply(dark, QString::fromLatin1(palette));
        for (const ShotWidth& w : widths) {
          window->resize(w.width, height);
          QTest::qWait(30);
          if (prepare) prepare();
          waitForTheme();
          QTest::qWait(250);
          const QString file = QStringLiteral("%1/%2_%3_%4_%5_%6.png")
                                   .arg(dir, name, dark ? "dark" : "light", QString::fromLatin1(palette),
                                        QString::fromLatin1(w.name),
                                        language == AppLocale::ru ? QStringLiteral("ru") : QStringLiteral("en"));
          if (window->grabWindow().save(file)) ++written;
        }
      }
    }
  }
  locale.setLocale(AppLocale::en);
  apply(true, QStringLiteral("blue_cold"));
  waitForTheme();
  return written;
}

}  // namespace testing_support
