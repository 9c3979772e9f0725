/*
 * Renders the component gallery in two languages, two brightness modes and two palettes, and saves
 * a wide, a narrow and a popup picture of each combination, 24 in all. Locale, theme and message
 * handler belong to the whole process, so the test sets them again at the end for the tests that
 * follow. Messages gathered on the way are checked last, so a QML warning fails the test only
 * after the pictures are saved.
 */
#include "core/config/theme/theme.h"
#include "core/qml/tavrel_qml.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace {

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type >= QtWarningMsg) g_warnings.append(message);
  // Passing the message on keeps it in the normal test output as well.
  if (g_previous) g_previous(type, context, message);
}

}  // namespace

// Loads the gallery offscreen and saves a picture of it in every theme, palette,
// width and language under <build>/gallery/ for review.
TEST(ComponentGallery, RendersInEveryThemeAndWidth) {
  Theme* theme = Theme::instance();
  const QString outDir = QCoreApplication::applicationDirPath() + "/../gallery";
  ASSERT_TRUE(QDir().mkpath(outDir));

  g_warnings.clear();
  g_previous = qInstallMessageHandler(collect);
  QQuickView view;
  TranslationProvider provider;
  provider.install(view.rootContext());
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(1280, 900);
  view.setSource(tavrelViewUrl("features/app/view/gallery/ComponentGallery.qml"));
  ASSERT_EQ(view.status(), QQuickView::Ready);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

  for (AppLocale language : {AppLocale::en, AppLocale::ru}) {
    LocaleSettings::instance().setLocale(language);
    const QString lang = language == AppLocale::ru ? QStringLiteral("_ru") : QString();
    for (bool dark : {false, true}) {
      for (const char* palette : {"orange_warm", "blue_cold"}) {
        theme->setDark(dark);
        theme->setPaletteId(palette);
        // shown() can trail target() after a change, and a picture taken too early would hold
        // colours from in between.
        QTRY_COMPARE_WITH_TIMEOUT(theme->shown().colorScheme == theme->target().colorScheme, true, 10000);
        for (const auto& [width, name] : {std::pair{1280, "wide"}, std::pair{390, "narrow"}}) {
          view.resize(width, 900);
          QTest::qWait(50);
          // The width is applied first because the content height can depend on it. A content
          // height of 2400.5 gives a window 2401 high, while 600 keeps it at 900, so the picture
          // takes in the whole page.
          const int height = qCeil(view.rootObject()->property("contentHeight").toDouble());
          view.resize(width, qMax(900, height));
          QTest::qWait(150);
          const QImage shot = view.grabWindow();
          ASSERT_FALSE(shot.isNull());
          const QString file =
              QString("%1/gallery_%2_%3_%4%5.png").arg(outDir, dark ? "dark" : "light", palette, name, lang);
          EXPECT_TRUE(shot.save(file)) << file.toStdString();
        }
        // Popups are taken at a fixed 1280 by 900 and not at the size left by the narrow picture.
        view.resize(1280, 900);
        QMetaObject::invokeMethod(view.rootObject(), "showPopups");
        QTest::qWait(400);
        const QString file =
            QString("%1/gallery_%2_%3_popups%4.png").arg(outDir, dark ? "dark" : "light", palette, lang);
        EXPECT_TRUE(view.grabWindow().save(file));
        QMetaObject::invokeMethod(view.rootObject(), "hidePopups");
        QTest::qWait(300);
      }
    }
  }
  LocaleSettings::instance().setLocale(AppLocale::en);
  qInstallMessageHandler(g_previous);
  theme->setDark(true);
  theme->setPaletteId("blue_cold");
  EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();
}
