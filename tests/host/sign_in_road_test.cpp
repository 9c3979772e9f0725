// The real application library through the engine, offscreen, against the
// development server over https: from a fresh profile the splash leads to the
// organization link entry, the link to the sign-in form, the password to home,
// where the chats are listed, searched and followed live in both layouts.

#include "tavrel_engine.h"

#include "core/config/update_host.h"
#include "features/app/app_holders.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/authentication/auth_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "navigation/app_router.h"
#include "support/await.h"
#include "support/devserver.h"
#include "support/test_tls.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>
#include "support/test_paths.h"
#include "road.h"

using namespace std::chrono_literals;
using testing_support::DevServer;
using testing_support::waitUntil;

namespace {

using road::click;
using road::tavrelView;
using road::topScreen;
using road::type;

// The visible item of that name under the root; null when none.
QQuickItem* shown(QQuickView* view, const QString& name) {
  if (!view || !view->rootObject()) return nullptr;
  for (QQuickItem* item : view->rootObject()->findChildren<QQuickItem*>(name)) {
    if (item->isVisible() && item->opacity() > 0) return item;
  }
  return nullptr;
}

// A shown item of that name on the stack's current page; pages leaving stay visible while they slide.
QQuickItem* shownOnTop(QQuickView* view, const QString& stackName, const QString& name) {
  QQuickItem* stack = view ? view->rootObject()->findChild<QQuickItem*>(stackName) : nullptr;
  auto* page = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
  if (!page) return nullptr;
  for (QQuickItem* item : page->findChildren<QQuickItem*>(name)) {
    if (item->isVisible() && item->opacity() > 0) return item;
  }
  return nullptr;
}

// A request to the server over https as the test's own client; gives the status.
int httpsPost(const QString& url, const QJsonObject& body, const QByteArray& authorization = {}) {
  QNetworkAccessManager manager;
  QNetworkRequest request{QUrl(url)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  if (!authorization.isEmpty()) request.setRawHeader("Authorization", authorization);
  QNetworkReply* reply = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
  waitUntil([&] { return reply->isFinished(); }, 10s);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  delete reply;
  return status;
}

// The display title of the chat list's row at `index`; empty when none.
QString chatRowTitle(QQuickView* view, int index) {
  QQuickItem* list = shown(view, "messengerChatList");
  QQuickItem* row = nullptr;
  if (!list || !QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index)) ||
      !row) {
    return {};
  }
  return row->property("displayTitle").toString();
}

void typeText(QWindow* window, const QString& text) {
  for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

// Whether the holder's list holds a message with this text in its content.
template <class Cubit>
bool holds(Cubit* cubit, const QString& text) {
  if (!cubit) return false;
  for (const MessageEntity& m : cubit->state().messages) {
    if (m.content.contains(text)) return true;
  }
  return false;
}

// Whether the server was asked to post a message with this content.
bool posted(const DevServer& server, const QString& text) {
  for (const QJsonValue& r : server.requests()) {
    const QString body = QUrl::fromPercentEncoding(r["body"].toString().replace('+', ' ').toUtf8());
    if (r["method"].toString() == "POST" && r["path"].toString().endsWith("/messages") && body.contains(text)) {
      return true;
    }
  }
  return false;
}

// Whether the server was asked to mark messages read.
bool markedRead(const DevServer& server) {
  for (const QJsonValue& r : server.requests()) {
    if (r["method"].toString() == "POST" && r["path"].toString().endsWith("/messages/flags") &&
        QJsonDocument(r.toObject()).toJson().contains("read")) {
      return true;
    }
  }
  return false;
}

}  // namespace

TEST(SignInRoad, FromAFreshProfileThroughTheLinkAndPasswordToHome) {
  // A fresh profile: no preferences, no database left by an earlier run.
  for (auto location : {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation}) {
    QDir(QStandardPaths::writableLocation(location)).removeRecursively();
  }
  testing_support::TestCertificates certificates;
  certificates.trustInThisProcess();
  DevServer::Options options;
  options.extraArguments = {"--tls-cert", certificates.serverCertPath(), "--tls-key", certificates.serverKeyPath()};
  DevServer server(options);
  const QString link = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
  const auto user = server.user();
  // The update check stays on loopback too.
  UpdateHost::setBaseUrl(link);

  const QByteArray library =
      QFileInfo(testing_support::hostProgram()).dir().filePath(QStringLiteral("data/app.so")).toUtf8();
  TavrelEngineProject project{};
  project.assets_path = "data/flutter_assets";
  project.app_library_path = library.constData();
  TavrelViewControllerRef controller = TavrelViewControllerCreate(1280, 720, &project);
  ASSERT_NE(controller, nullptr);

  QQuickView* view = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (view = tavrelView()) != nullptr; }, 20s)) << "the root view never loaded";
  view->show();
  view->requestActivate();

  // The splash first, then (no organization stored) the link entry.
  EXPECT_TRUE(waitUntil([&] { return topScreen(view, "rootStack") == "Splash"; }, 10s));
  ASSERT_TRUE(waitUntil([&] { return topScreen(view, "rootStack") == "PasteBaseUrl"; }, 10s))
      << topScreen(view, "rootStack").toStdString();
  QQuickItem* linkField = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (linkField = shown(view, "linkField")) != nullptr; }, 10s));
  type(view, linkField, link);
  QQuickItem* addButton = shown(view, "addButton");
  ASSERT_NE(addButton, nullptr);
  ASSERT_TRUE(waitUntil([&] { return addButton->isEnabled(); }, 10s)) << "the link was not accepted";
  QTest::keyClick(view, Qt::Key_Return);

  // The shell, with the sign-in form in place of the branches.
  QQuickItem* email = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (email = shown(view, "emailField")) != nullptr; }, 15s))
      << topScreen(view, "rootStack").toStdString();
  // The root stack may still be bringing the shell in.
  EXPECT_TRUE(waitUntil([&] { return shown(view, "scaffoldWithNestedNavigation") != nullptr; }, 10s));
  ASSERT_TRUE(waitUntil([&] { return shown(view, "currentServerRow") != nullptr; }, 10s))
      << "the sign-in form does not show the organization";

  type(view, email, user.email);
  QTest::keyClick(view, Qt::Key_Tab);
  QQuickItem* password = shown(view, "passwordField");
  ASSERT_NE(password, nullptr);
  ASSERT_TRUE(waitUntil([&] { return password->hasActiveFocus(); }, 10s)) << "Tab does not lead to the password";
  typeText(view, user.password);
  QTest::keyClick(view, Qt::Key_Return);

  // Home: the messenger branch of the shell, the sign-in form gone.
  EXPECT_TRUE(waitUntil([&] { return shown(view, "branches") != nullptr && shown(view, "emailField") == nullptr; }, 15s))
      << "still on the sign-in form";
  EXPECT_TRUE(waitUntil([&] { return topScreen(view, "branch1") == "Messenger"; }, 10s))
      << topScreen(view, "branch1").toStdString();

  // The home lists the chats once its first data is in.
  ASSERT_TRUE(waitUntil([&] { return shown(view, "messengerProgress") == nullptr && shown(view, "listPane"); }, 20s))
      << "the home never finished its first load";
  ASSERT_TRUE(waitUntil([&] { return shown(view, "folderIsEmpty") == nullptr; }, 20s)) << "the home lists no chats";
  QQuickItem* title = shown(view, "messengerTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(waitUntil([&] { return title->property("text").toString() == "Chats and channels"; }, 10s))
      << title->property("text").toString().toStdString();

  // Search filters the list: a text no chat has empties it, clearing brings the chats back.
  QQuickItem* search = shown(view, "searchField");
  ASSERT_NE(search, nullptr);
  type(view, search, QStringLiteral("zzzz"));
  EXPECT_TRUE(waitUntil([&] { return shown(view, "folderIsEmpty") != nullptr; }, 10s)) << "the search did not filter";
  QQuickItem* clear = shown(view, "clearSearch");
  ASSERT_NE(clear, nullptr);
  // The button may still be fading in as the text arrives: clicked until the text is gone.
  EXPECT_TRUE(waitUntil([&] {
    if (QQuickItem* shownClear = shown(view, "clearSearch")) click(view, shownClear);
    return search->property("text").toString().isEmpty();
  }, 5s));
  EXPECT_TRUE(waitUntil([&] { return shown(view, "folderIsEmpty") == nullptr; }, 10s));

  // A new message moves its chat to the top of the list.
  const QString sender = chatRowTitle(view, 0).contains("Desdemona") ? QStringLiteral("othello@tavrel.test")
                                                                      : QStringLiteral("desdemona@tavrel.test");
  const QString senderName = sender.startsWith("othello") ? QStringLiteral("Othello") : QStringLiteral("Desdemona");
  ASSERT_EQ(httpsPost(link + "/devserver/messages", QJsonObject{{"sender", sender}, {"type", "private"},
                                                                {"to", QJsonArray{user.email}},
                                                                {"content", "<p>ping</p>"}}),
            200);
  EXPECT_TRUE(waitUntil([&] { return chatRowTitle(view, 0).contains(senderName); }, 10s))
      << chatRowTitle(view, 0).toStdString();

  // Narrow: the list pane alone with the menu button, the plain title and the folder strip.
  view->resize(420, 720);
  EXPECT_TRUE(waitUntil([&] { return shown(view, "leadingButton") != nullptr; }, 10s)) << "no narrow layout";
  EXPECT_TRUE(waitUntil([&] { return title->property("text").toString() == "Messenger"; }, 10s))
      << title->property("text").toString().toStdString();
  EXPECT_EQ(shown(view, "selectAnyChat"), nullptr);
  EXPECT_NE(shown(view, "addFolderTab"), nullptr);
  view->resize(1280, 720);
  EXPECT_TRUE(waitUntil([&] { return shown(view, "selectAnyChat") != nullptr; }, 10s)) << "no wide layout";
  // A direct chat by its route on a narrow window: the partner's name, the
  // conversation's messages, a send that comes back live, another user's message.
  view->resize(700, 720);
  ASSERT_TRUE(waitUntil([&] { return view->rootObject()->width() == 700; }, 10s)) << "the window kept its width";
  auto* chat = AppHolders::instance()->get<ChatCubit>();
  ASSERT_NE(chat, nullptr);
  ASSERT_TRUE(AppRouter::router()->push(QStringLiteral("/direct-messages/10/10")));
  ASSERT_TRUE(waitUntil([&] { return topScreen(view, "rootStack") == "Chat"; }, 10s));
  QQuickItem* name = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    name = shown(view, "chatTitleName");
    return name && name->property("text").toString() == "Othello Moreau";
  }, 10s)) << "the title never showed the partner";
  ASSERT_TRUE(waitUntil([&] { return chat->state().messages.size() >= 3; }, 30s))
      << chat->state().messages.size() << " messages; error: "
      << (chat->state().messagesError ? chat->state().messagesError->toStdString() : std::string("none"));
  QQuickItem* field = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (field = shown(view, "messageField")) != nullptr; }, 10s));
  type(view, field, "hello from the road");
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return posted(server, "hello from the road"); }, 10s));
  EXPECT_TRUE(waitUntil([&] { return holds(chat, "hello from the road"); }, 10s)) << "the sent message never came back";
  server.injectMessage(QJsonObject{{"sender", "othello@tavrel.test"},
                                   {"type", "private"},
                                   {"to", QJsonArray{"iago@tavrel.test"}},
                                   {"content", "<p>an answer from othello</p>"}});
  EXPECT_TRUE(waitUntil([&] { return holds(chat, "an answer from othello"); }, 10s)) << "the live message never arrived";
  // Seen in the open list, it is marked read on the server.
  EXPECT_TRUE(waitUntil([&] { return markedRead(server); }, 10s)) << "no read flags reached the server";
  EXPECT_NE(shown(view, "messagesList"), nullptr);

  // A channel topic the same way.
  auto* channel = AppHolders::instance()->get<ChannelChatCubit>();
  ASSERT_NE(channel, nullptr);
  AppRouter::router()->pop();
  ASSERT_TRUE(AppRouter::router()->push(QStringLiteral("/channels/1/1/welcome")));
  ASSERT_TRUE(waitUntil([&] { return topScreen(view, "rootStack") == "ChannelChat"; }, 10s));
  ASSERT_TRUE(waitUntil([&] { return channel->channelName() == "general" && channel->state().messages.size() >= 4; }, 10s));
  ASSERT_TRUE(waitUntil([&] { return (field = shownOnTop(view, "rootStack", "messageField")) != nullptr; }, 10s));
  type(view, field, "topic hello");
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return holds(channel, "topic hello"); }, 10s));
  server.injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"},
                                   {"type", "stream"},
                                   {"to", "general"},
                                   {"topic", "welcome"},
                                   {"content", "<p>welcome indeed</p>"}});
  EXPECT_TRUE(waitUntil([&] { return holds(channel, "welcome indeed"); }, 10s));
  AppRouter::router()->pop();
  view->resize(1280, 720);

  // A second organization on its own server: added, selected, signed in there, and
  // left again; the first one's home comes back from the first server.
  DevServer second(options);
  auto* organizations = AppHolders::instance()->get<OrganizationsCubit>();
  ASSERT_NE(organizations, nullptr);
  organizations->addOrganizationAsync(QStringLiteral("https://127.0.0.1:%1").arg(second.port()));
  ASSERT_TRUE(waitUntil([&] { return organizations->state().organizations.size() == 2; }, 10s));
  const qint64 firstId = organizations->state().organizations[0].id;
  organizations->selectOrganizationById(organizations->state().organizations[1].id);
  ASSERT_TRUE(waitUntil([&] { return (email = shown(view, "emailField")) != nullptr; }, 15s)) << "no sign-in on the second";
  // The own-user reload after the switch is refused there and signs out once; type after it, as a person would.
  auto* auth = AppHolders::instance()->get<AuthCubit>();
  ASSERT_NE(auth, nullptr);
  QTest::qWait(1000);
  ASSERT_TRUE(waitUntil([&] { return !auth->state().isPending; }, 10s));
  type(view, email, user.email);
  QTest::keyClick(view, Qt::Key_Tab);
  typeText(view, user.password);
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return shown(view, "emailField") == nullptr && shown(view, "listPane"); }, 15s));
  ASSERT_TRUE(waitUntil([&] { return shown(view, "folderIsEmpty") == nullptr; }, 20s)) << "the second lists no chats";
  const auto firstServerRequests = server.requests().size();
  const auto secondServerRequests = second.requests().size();
  organizations->selectOrganizationById(firstId);
  ASSERT_TRUE(waitUntil([&] { return server.requests().size() > firstServerRequests + 3; }, 20s));
  // The first organization's chats are back in the list.
  auto* messenger = AppHolders::instance()->get<MessengerCubit>();
  ASSERT_NE(messenger, nullptr);
  EXPECT_TRUE(waitUntil([&] {
    return messenger->organizationId() == firstId && !messenger->state().chats.isEmpty() &&
           shown(view, "folderIsEmpty") == nullptr;
  }, 20s)) << "the first organization's home came back empty";
  // The home's reload asks the first server only; the second keeps just its event queue.
  // Pictures of rows still shown while the switch runs may finish from their own server.
  const QJsonArray later = second.requests();
  for (auto i = secondServerRequests; i < later.size(); ++i) {
    const QString path = later[i].toObject()["path"].toString();
    if (path.startsWith("/user_avatars/") || path.startsWith("/user_uploads/")) continue;
    EXPECT_TRUE(path.endsWith("/events")) << path.toStdString();
  }

  // The reload runs to its end (no new request for a second), so no task is left
  // waiting on a request or a database job when the program goes.
  for (int i = 0; i < 20; ++i) {
    const auto before = server.requests().size();
    QTest::qWait(1000);
    if (server.requests().size() == before && !auth->state().isPending) break;
  }
  TavrelViewControllerDestroy(controller);
}
