/*
 * Loads a small QML file whose texts are bound to `t` and switches the language while it is open,
 * to see that plain, plural and nested texts follow without a reload.
 */
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "support/qml_view.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using testing_support::QmlView;

TEST(TranslationProvider, LanguageSwitchUpdatesBoundTextsAtOnce) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Snippet.qml"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"(
import QtQuick
Item {
    Text { objectName: "plain"; text: t.settings.theme }
    Text { objectName: "plural"; text: t.timeAgo.minutes(5) }
    Text { objectName: "inserted"; text: t.wasOnlineAgo(t.timeAgo.minutes(21)) }
    Text { objectName: "root"; text: t.messenger + " " + t.languageCode }
}
)");
  // Closing writes out the buffered text; the view reads the file from disk.
  file.close();

  LocaleSettings settings;
  TranslationProvider provider(settings);
  QmlView view(QUrl::fromLocalFile(path));
  // Has to come before load(), which evaluates the bindings on `t`.
  provider.install(view.context());
  ASSERT_TRUE(view.load()) << view.errors().toStdString();

  // Reads the property without waiting, so the new text must be in place when setLocale() returns.
  auto textOf = [&](const char* name) { return view.find(QString::fromLatin1(name))->property("text").toString(); };
  EXPECT_EQ(textOf("plain"), QStringLiteral("Theme"));
  EXPECT_EQ(textOf("plural"), QStringLiteral("5 minutes"));
  EXPECT_EQ(textOf("root"), QStringLiteral("Messenger en"));

  // The numbers also change form: 5 takes "минут", while 21 takes "минуту" inside the outer
  // sentence.
  settings.setLocale(AppLocale::ru);
  EXPECT_EQ(textOf("plain"), QStringLiteral("Тема"));
  EXPECT_EQ(textOf("plural"), QStringLiteral("5 минут"));
  EXPECT_EQ(textOf("inserted"), QStringLiteral("был(а) онлайн 21 минуту назад"));
  EXPECT_EQ(textOf("root"), QStringLiteral("Мессенджер ru"));

  settings.setLocale(AppLocale::en);
  EXPECT_EQ(textOf("plain"), QStringLiteral("Theme"));
  EXPECT_EQ(textOf("inserted"), QStringLiteral("was online 21 minutes ago"));
}
