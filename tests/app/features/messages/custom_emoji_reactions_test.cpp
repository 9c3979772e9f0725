// Reaction chips of the organization's own emoji against the development server:
// the emoji's picture, loaded with the organization's credentials, its name while
// the emoji is unknown or deactivated, following the organization's emoji events.

#include "../../data/messages/messages_chain_fixture.h"
#include "../../services/real_time/real_time_harness.h"

#include "core/config/theme/theme.h"
#include "core/dependency_injection/container.h"
#include "features/messages/messages_list_model.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "support/qml_view.h"
#include "support/view_shots.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QQuickItem>
#include <QTest>

namespace {

using testing_support::await;
using testing_support::waitUntil;

using testing_support::collect;

// Flattens the tree under root with collect() and returns the first item with that object name, or
// null when there is none.
QQuickItem* child(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> items;
  collect(root, items);
  for (QQuickItem* item : items) {
    if (item->objectName() == name) return item;
  }
  return nullptr;
}

// Runs the chip views against a real polling connection. SetUp() puts the test's client and
// polling service into the global container, showReactions() then builds the model and the view,
// and TearDown() undoes both, so what one test registers does not reach the next.
class CustomEmojiReactionsTest : public messages_testing::MessagesChainTest {
 protected:
  void SetUp() override {
    MessagesChainTest::SetUp();
    saved = AppConstants::selectedOrganizationId;
    service = harness.service();
    Container& container = Container::instance();
    // The container is a process-wide singleton, so the old registration is removed before the
    // test's own is added. The lambda holds a copy of the shared pointer and hands out that same
    // client whenever it runs.
    container.unregister<HttpClient>();
    container.registerLazySingleton<HttpClient>([c = client] { return c; });
    container.unregister<MultiPollingService>();
    container.registerLazySingleton<MultiPollingService>([s = service] { return s; });
    const qint64 events = harness.addOrganization(server().baseUrl(), me);
    AppConstants::selectedOrganizationId = events;
    // Awaited so that the connection is set up before a test changes the emoji; the later chip
    // changes depend on events arriving through it.
    await(service->addConnection(events, server().baseUrl()));
  }

  void TearDown() override {
    // The view goes first because its context holds a bare pointer to the model; resetting the
    // model first would leave the page's bindings without the object they read.
    view.reset();
    model.reset();
    // The poll loop ends here, not in a back-off after the test's end cancels its poll.
    if (service) await(service->closeAll());
    Container::instance().unregister<MultiPollingService>();
    Container::instance().unregister<HttpClient>();
    AppConstants::selectedOrganizationId = saved;
    MessagesChainTest::TearDown();
  }

  void control(const QJsonObject& body) {
    const auto answer = server().call("POST", "/devserver/realm_emoji", body);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  }

  void showReactions(const MessageEntity& message) {
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(import QtQuick
import Tavrel
Rectangle {
  color: Theme.scheme.background
  ListView {
    anchors.fill: parent
    anchors.margins: 12
    model: reactionsModel
    delegate: Item {
      required property var reactions
      width: 400
      height: 40
      MessageReactionsList { objectName: "chips"; reactions: parent.reactions }
    }
  }
}
)");
    // Closed before the view loads the path, because buffered text might otherwise not be on disk
    // yet.
    file.close();
    model = std::make_unique<MessagesListModel>();
    model->setMyUserId(me.userId);
    model->setMessages({message});
    view = std::make_unique<testing_support::QmlView>(QUrl::fromLocalFile(path), QSize(420, 70));
    // Set before load(): the page resolves reactionsModel while it is being created. The context
    // does not own the model, the fixture does.
    view->context()->setContextProperty(QStringLiteral("reactionsModel"), model.get());
    provider = std::make_unique<TranslationProvider>(LocaleSettings::instance());
    provider->install(view->context());
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
  }

  QQuickItem* chip(const QString& name) { return child(view->root(), QStringLiteral("reactionChip_") + name); }

  // The chip draws the emoji's loaded picture and no name.
  bool showsPicture(const QString& name) {
    QQuickItem* c = chip(name);
    QQuickItem* image = c ? child(c, QStringLiteral("reactionImage")) : nullptr;
    QQuickItem* text = c ? child(c, QStringLiteral("reactionEmojiText")) : nullptr;
    // Visibility alone would also hold while the picture is still loading, so the ready status and
    // a real width are required as well. Missing items give false, not a crash, which lets
    // waitUntil() poll this while the delegates are being made.
    return image && text && image->isVisible() && !text->isVisible() &&
           image->property("status").toInt() == 1 /* Image.Ready */ && image->property("implicitWidth").toInt() > 0;
  }
  // The chip draws ":name:" and no picture.
  bool showsName(const QString& name) {
    QQuickItem* c = chip(name);
    QQuickItem* image = c ? child(c, QStringLiteral("reactionImage")) : nullptr;
    QQuickItem* text = c ? child(c, QStringLiteral("reactionEmojiText")) : nullptr;
    // The text must match in full: octopus has to be drawn as :octopus: with both colons.
    return image && text && !image->isVisible() && text->isVisible() &&
           text->property("text").toString() == QLatin1Char(':') + name + QLatin1Char(':');
  }

  std::optional<qint64> saved;
  real_time_testing::Harness harness;
  std::shared_ptr<MultiPollingService> service;
  QTemporaryDir dir;
  std::unique_ptr<MessagesListModel> model;
  std::unique_ptr<TranslationProvider> provider;
  std::unique_ptr<testing_support::QmlView> view;
};

TEST_F(CustomEmojiReactionsTest, ChipsDrawTheOrganizationsPicturesAndFollowItsEmojiChanges) {
  const auto othello = server().user(QStringLiteral("othello@tavrel.test"));
  const auto sent = server().call("POST", "/api/v1/messages",
                                  {{"type", "stream"}, {"to", "general"}, {"topic", "emoji"}, {"content", "party"}},
                                  othello.authorization());
  ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
  const QString path = QStringLiteral("/api/v1/messages/%1").arg(sent.json()["id"].toInteger());
  // Two of these end up as pictures and smile as a Unicode character, so one message covers both
  // ways of drawing a chip.
  for (const char* name : {"tavrel_party", "zulip", "smile"}) {
    const auto reacted = server().call("POST", path + "/reactions", {{"emoji_name", name}}, me.authorization());
    ASSERT_EQ(reacted.status, 200) << reacted.body.toStdString();
  }
  MessageEntity message =
      MessageEntity::fromJson(server().call("GET", path, {}, me.authorization()).json()["message"].toObject());
  // A reaction with an emoji the client has not heard of yet (the next one the server adds).
  message.reactions.append(ReactionEntity(QStringLiteral("octopus"), QStringLiteral("3"), ReactionType::realm, othello.userId));
  showReactions(message);

  // Pictures arrive over the network, hence the wait; octopus needs none, since its name is what
  // shows until a picture is known.
  ASSERT_TRUE(waitUntil([&] { return showsPicture("tavrel_party") && showsPicture("zulip"); }));
  EXPECT_TRUE(showsName("octopus"));
  // Screen readers hear the names (a Unicode emoji's in words).
  QStringList spoken;
  // The order follows the message's reactions, with the appended octopus last. An entry is the
  // name and the count: tavrel_party becomes "tavrel party, 1".
  for (const QVariant& r : model->data(model->index(0), MessagesListModel::ReactionsRole).toList()) {
    spoken.append(r.toMap().value(QStringLiteral("spokenName")).toString());
  }
  EXPECT_EQ(spoken, (QStringList{"tavrel party, 1", "zulip, 1", "grinning face with smiling eyes, 1", "octopus, 1"}));
  QQuickItem* smile = chip("smile");
  ASSERT_NE(smile, nullptr);
  EXPECT_TRUE(child(smile, QStringLiteral("unicodeEmoji"))->isVisible());
  EXPECT_FALSE(child(smile, QStringLiteral("reactionImage"))->isVisible());

  // The custom emoji's picture came from the organization, with its credentials.
  bool authorized = false;
  for (const QJsonValue& request : server().requests()) {
    // One matching request is enough, so the results are or-ed together. Header names are
    // case-insensitive in HTTP, so they are lowercased before the search.
    authorized |= request["path"].toString() == "/user_avatars/2/emoji/images/1.png" &&
                  request["headers"].toObject().keys().join(",").toLower().contains("authorization");
  }
  EXPECT_TRUE(authorized);

  const QString shots = testing_support::shotsDir();
  Theme* theme = Theme::instance();
  for (const bool dark : {false, true}) {
    theme->setDark(dark);
    ASSERT_TRUE(testing_support::waitForTheme());
    QTest::qWait(50);
    EXPECT_TRUE(view->window()->grabWindow().save(
        QStringLiteral("%1/custom_emoji_reactions_%2.png").arg(shots, dark ? "dark" : "light")));
  }
  theme->setDark(false);

  // The message is not loaded again from here on: the chip built for the unknown emoji has to
  // change through the server's event alone, first to a picture and, after the removal below, back
  // to the name.
  control({{"op", "add"}, {"name", "octopus"}, {"user", "iago@tavrel.test"}});
  EXPECT_TRUE(waitUntil([&] { return showsPicture("octopus"); }));
  control({{"op", "remove"}, {"name", "octopus"}});
  EXPECT_TRUE(waitUntil([&] { return showsName("octopus"); }));
  EXPECT_TRUE(showsPicture("tavrel_party"));
}

}  // namespace
