/*
 * Checks the helpers that turn raw values into what the widgets show: avatar addresses, unread
 * counts and error texts, plus the lookup of an object by class name from a QML item. The text
 * helpers run through tables of input and expected output, so a new case is one more row. The
 * lookup needs a live QML engine. The error texts depend on the process-wide locale, which the
 * last test switches and puts back.
 */
#include "core/network/http_exception.h"
#include "core/widgets/snack_bars.h"
#include "core/widgets/view_support.h"
#include "domain/common/entities/server_exception_entity.h"
#include "i18n/locale_settings.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

TEST(ViewSupport, AvatarUrls) {
  // A relative path joins the base with exactly one slash, whether or not the base ends in one. A
  // full address ignores the base, and an empty one stays empty instead of becoming the base.
  const struct {
    const char* url;
    const char* base;
    const char* expected;
  } rows[] = {
      {"avatar/1", "https://chat.example.com", "https://chat.example.com/avatar/1"},
      {"/user_avatars/2/a.png", "https://chat.example.com", "https://chat.example.com/user_avatars/2/a.png"},
      {"/user_avatars/2/a.png", "https://chat.example.com/", "https://chat.example.com/user_avatars/2/a.png"},
      {"https://cdn.example.org/a.png?s=80", "https://chat.example.com", "https://cdn.example.org/a.png?s=80"},
      {"", "https://chat.example.com", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(resolveAvatarUrl(row.url, row.base).toString(), QString(row.expected)) << row.url;
  }
}

TEST(ViewSupport, UnreadBadgeLabels) {
  // The cap lies between 999, still shown as it is, and 1000, shown as "999+". Zero and negative
  // counts give no label.
  const std::pair<int, const char*> rows[] = {{-3, ""}, {0, ""}, {1, "1"}, {999, "999"}, {1000, "999+"}, {25000, "999+"}};
  for (const auto& [count, label] : rows) EXPECT_EQ(unreadBadgeLabel(count), QString(label)) << count;
}

TEST(ViewSupport, MaybeReadFindsOnlyProvidedHolders) {
  QQmlEngine engine;
  QObject holder;
  holder.setObjectName("provided");
  QQmlComponent component(&engine);
  // The Timer is held by a property of the root, not of "inner", so finding it from "inner" means
  // looking beyond the starting item.
  component.setData(R"(
    import QtQuick
    Item {
      property QtObject timer: Timer {}
      Item { objectName: "inner" }
    })", QUrl(QStringLiteral("qrc:/maybe_read_test.qml")));
  std::unique_ptr<QObject> root(component.create());
  ASSERT_TRUE(root) << component.errorString().toStdString();
  QObject* inner = root->findChild<QObject*>("inner");
  ASSERT_TRUE(inner);
  EXPECT_EQ(maybeRead(inner, "QQmlTimer"), root->property("timer").value<QObject*>());
  EXPECT_EQ(maybeRead(inner, "QThread"), nullptr);
  EXPECT_EQ(maybeRead(nullptr, "QQmlTimer"), nullptr);

  // The context property's name is the class name with its first letter in lower case: "QObject"
  // is found as "qObject".
  engine.rootContext()->setContextProperty("qObject", &holder);
  EXPECT_EQ(maybeRead(inner, "QObject"), &holder);
  // The holder is declared after the engine and so destroyed before it; the context lets go of it
  // first.
  engine.rootContext()->setContextProperty("qObject", QVariant());
}

TEST(SnackBarText, FromErrors) {
  const auto http = [](QByteArray body, QString message, int status = 400) {
    return std::make_exception_ptr(HttpException(HttpException::Kind::badResponse, message, status, body));
  };
  // The body's msg wins over the exception's own message, which serves when the body has none. A
  // blank message gives "Error", as does status 0 even with a msg in the body. A runtime_error's
  // "boom" is not shown.
  const struct {
    std::exception_ptr error;
    const char* expected;
  } rows[] = {
      {http(R"({"msg":"msg","result":"error"})", "bad response"), "msg"},
      {http(R"({"result":"error"})", ""), "Error"},
      {http(R"({"result":"error"})", "   "), "Error"},
      {http("<html>", "Bad gateway"), "Bad gateway"},
      {http(R"({"msg":"late"})", "", 0), "Error"},
      {std::make_exception_ptr(ServerExceptionEntity("Channel not found")), "Channel not found"},
      {std::make_exception_ptr(std::runtime_error("boom")), "Error"},
      {nullptr, "Error"},
  };
  for (const auto& row : rows) EXPECT_EQ(errorSnackBarText(row.error), QString::fromUtf8(row.expected));

  LocaleSettings::instance().setLocale(AppLocale::ru);
  EXPECT_EQ(errorSnackBarText(nullptr), QString::fromUtf8("Ошибка"));
  // Later tests in this process expect the English texts.
  LocaleSettings::instance().setLocale(AppLocale::en);
}
