// What a screen reader finds in the real program, offscreen against the
// development server over https: the accessibility tree from the window down on
// the link entry, the sign-in form, home in both layouts, a direct and a channel
// conversation and a dialog; and the messages walked with the keyboard.

#include "tavrel_engine.h"

#include "core/config/theme/theme.h"
#include "core/config/update_host.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/app/app_holders.h"
#include "navigation/app_router.h"
#include "support/await.h"
#include "support/devserver.h"
#include "support/qml_warnings.h"
#include "support/test_tls.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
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

// The shown item of that name, looked up through the visual tree (list rows
// and menus have no object parent to be found by).
QQuickItem* shownBelow(QQuickItem* item, const QString& name) {
  if (!item->isVisible() || qFuzzyIsNull(item->opacity())) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = shownBelow(child, name)) return found;
  }
  return nullptr;
}

QQuickItem* shownInScene(QQuickView* view, const QString& name) {
  return view && view->contentItem() ? shownBelow(view->contentItem(), name) : nullptr;
}

// The shown item of that name on the root stack's top page, not on a page beneath it.
QQuickItem* shownOnTop(QQuickView* view, const QString& name) {
  QQuickItem* stack = view ? view->rootObject()->findChild<QQuickItem*>(QStringLiteral("rootStack")) : nullptr;
  auto* page = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
  return page ? shownBelow(page, name) : nullptr;
}

// A picture of the window for review, when TAVREL_SCREENSHOT_DIR names a folder.
void snap(QQuickView* view, const QString& name) {
  const QString folder = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  view->grabWindow().save(folder + QStringLiteral("/a11y_") + name + QStringLiteral(".png"));
}

// Whether the item and every item above it is shown.
bool reallyShown(const QQuickItem* item) {
  for (const QQuickItem* i = item; i; i = i->parentItem()) {
    if (!i->isVisible() || qFuzzyIsNull(i->opacity())) return false;
  }
  return true;
}

bool interactive(const QAccessibleInterface* node) {
  switch (node->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
      return true;
    default:
      return node->state().focusable;
  }
}

QString describe(QAccessibleInterface* node) {
  QObject* object = node->object();
  QString what = object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?");
  if (object && !object->objectName().isEmpty()) what += QLatin1Char('#') + object->objectName();
  // The nearest named item above tells where it is.
  for (auto* item = qobject_cast<QQuickItem*>(object); item; item = item->parentItem()) {
    if (item != object && !item->objectName().isEmpty()) {
      what += QStringLiteral(" in ") + item->objectName();
      break;
    }
  }
  return what + QStringLiteral(" role ") + QString::number(int(node->role()), 16);
}

// What a walk over the tree found.
struct Walk {
  QStringList unnamed;     // interactive items without a name
  QStringList hidden;      // items of hidden QML items
  QStringList rows;        // names of message rows
  QStringList names;       // every name, to look a control up
  int nodes = 0;
};

void walk(QAccessibleInterface* node, Walk& out, int depth = 0) {
  if (!node || depth > 200) return;
  ++out.nodes;
  const QString name = node->text(QAccessible::Name);
  if (!name.isEmpty()) out.names.append(name);
  if (auto* item = qobject_cast<QQuickItem*>(node->object())) {
    if (!reallyShown(item)) out.hidden.append(describe(node) + QStringLiteral(" \"") + name + QLatin1Char('"'));
    if (item->objectName() == QLatin1String("messageItem")) out.rows.append(name);
  }
  if (interactive(node) && name.trimmed().isEmpty() && !node->state().disabled) out.unnamed.append(describe(node));
  for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), out, depth + 1);
}

Walk walkWindow(QQuickView* view) {
  Walk out;
  walk(QAccessible::queryAccessibleInterface(view), out);
  return out;
}

// Whether no page stack is in a transition (a stack takes no input meanwhile).
bool stacksIdle(QQuickItem* item) {
  if (item->inherits("QQuickStackView") && item->property("busy").toBool()) return false;
  for (QQuickItem* child : item->childItems()) {
    if (!stacksIdle(child)) return false;
  }
  return true;
}

// Checks a screen's tree: named controls, nothing hidden.
void expectReadable(QQuickView* view, const char* screen) {
  SCOPED_TRACE(screen);
  // Transitions end: the tree is judged once it settles, or as it is at the deadline.
  Walk w;
  (void)waitUntil([&] {
    w = walkWindow(view);
    return stacksIdle(view->contentItem()) && w.nodes > 2 && w.unnamed.isEmpty() && w.hidden.isEmpty();
  }, 10s);
  EXPECT_GT(w.nodes, 2);
  EXPECT_TRUE(w.unnamed.isEmpty()) << screen << ": unnamed\n  " << w.unnamed.join("\n  ").toStdString();
  EXPECT_TRUE(w.hidden.isEmpty()) << screen << ": hidden but exposed\n  " << w.hidden.join("\n  ").toStdString();
}

// The program on a fresh profile, signed in to the development server.
class AccessibilityRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto location : {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation}) {
      QDir(QStandardPaths::writableLocation(location)).removeRecursively();
    }
    certificates.trustInThisProcess();
    DevServer::Options options;
    options.extraArguments = {"--tls-cert", certificates.serverCertPath(), "--tls-key", certificates.serverKeyPath()};
    server = std::make_unique<DevServer>(options);
    link = QStringLiteral("https://127.0.0.1:%1").arg(server->port());
    UpdateHost::setBaseUrl(link);
    // As with a screen reader running.
    QAccessible::setActive(true);

    library = QFileInfo(testing_support::hostProgram()).dir().filePath(QStringLiteral("data/app.so")).toUtf8();
    TavrelEngineProject project{};
    project.assets_path = "data/flutter_assets";
    project.app_library_path = library.constData();
    controller = TavrelViewControllerCreate(1280, 720, &project);
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(waitUntil([&] { return (view = tavrelView()) != nullptr; }, 20s)) << "the root view never loaded";
    view->show();
    view->requestActivate();
  }
  void TearDown() override {
    if (controller) {
      // Nothing left waiting on the server when the program goes.
      for (int i = 0; i < 10; ++i) {
        const auto before = server->requests().size();
        QTest::qWait(500);
        if (server->requests().size() == before) break;
      }
      TavrelViewControllerDestroy(controller);
    }
    QAccessible::setActive(false);
  }

  void enterLink() {
    ASSERT_TRUE(waitUntil([&] { return topScreen(view, "rootStack") == "PasteBaseUrl"; }, 10s));
    QQuickItem* field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = shownInScene(view, "linkField")) != nullptr; }, 10s));
    type(view, field, link);
    QQuickItem* add = shownInScene(view, "addButton");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(waitUntil([&] { return add->isEnabled(); }, 10s));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shownInScene(view, "emailField") != nullptr; }, 15s));
    ASSERT_TRUE(waitUntil([&] { return shownInScene(view, "currentServerRow") != nullptr; }, 10s));
  }
  void signIn() {
    const auto user = server->user();
    type(view, shownInScene(view, "emailField"), user.email);
    QTest::keyClick(view, Qt::Key_Tab);
    for (const QChar c : user.password) QTest::keyClick(view, c.toLatin1());
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shownInScene(view, "emailField") == nullptr && shownInScene(view, "listPane"); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return shownInScene(view, "messengerProgress") == nullptr; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return shownInScene(view, "folderIsEmpty") == nullptr; }, 20s)) << "the home lists no chats";
  }
  // Opens a conversation by its route on a window narrow enough to show it alone.
  void openConversation(const QString& route, const QString& screen) {
    view->resize(700, 720);
    ASSERT_TRUE(waitUntil([&] { return view->rootObject()->width() == 700; }, 10s));
    ASSERT_TRUE(AppRouter::router()->push(route));
    ASSERT_TRUE(waitUntil([&] { return topScreen(view, "rootStack") == screen; }, 10s));
    // The page beneath stays shown, its items in the Tab chain, until the push has slid in.
    QQuickItem* stack = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("rootStack"));
    ASSERT_NE(stack, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !stack->property("busy").toBool(); }, 10s)) << "the push never ended";
    const bool rows = waitUntil([&] { return shownOnTop(view, "messageItem") != nullptr; }, 20s);
    snap(view, screen);
    ASSERT_TRUE(rows) << "no messages shown";
    QTest::qWait(500);
  }

  testing_support::TestCertificates certificates;
  std::unique_ptr<DevServer> server;
  QString link;
  QByteArray library;
  TavrelViewControllerRef controller = nullptr;
  QQuickView* view = nullptr;
};

}  // namespace

TEST_F(AccessibilityRoad, EveryShownControlIsNamedNothingHiddenIsExposedAndMessagesReadWhole) {
  enterLink();
  expectReadable(view, "sign-in");
  signIn();
  expectReadable(view, "home wide");

  // The create-chat menu and its channel dialog: named, Tab kept inside, Escape closes.
  QQuickItem* create = shownInScene(view, "createChatWide");
  ASSERT_NE(create, nullptr);
  click(view, create);
  QQuickItem* entry = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (entry = shownInScene(view, "createChatMenuCreateChannel")) != nullptr; }, 10s));
  expectReadable(view, "create-chat menu");
  click(view, entry);
  // The dialog is a popup: its items sit under the popup's own item.
  QObject* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    dialog = view->findChild<QObject*>(QStringLiteral("createChannelDialog"));
    return dialog && dialog->property("opened").toBool();
  }, 3s));
  expectReadable(view, "create-channel dialog");
  QQuickItem* popupItem = dialog->property("contentItem").value<QQuickItem*>()->parentItem();
  ASSERT_NE(popupItem, nullptr);
  for (int i = 0; i < 25; ++i) {
    QTest::keyClick(view, Qt::Key_Tab);
    ASSERT_TRUE(popupItem->isAncestorOf(view->activeFocusItem())) << "Tab left the dialog after " << i + 1 << " presses";
  }
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] {
    QObject* d = view->findChild<QObject*>(QStringLiteral("createChannelDialog"));
    return !d || !d->property("visible").toBool();
  }, 3s)) << "Escape kept the dialog";

  view->resize(420, 720);
  ASSERT_TRUE(waitUntil([&] { return shownInScene(view, "leadingButton") != nullptr; }, 10s));
  expectReadable(view, "home narrow");

  struct Row {
    const char* route;
    const char* screen;
    const char* name;  // what a message row's name starts with or holds
  };
  const QList<Row> rows{
      {"/direct-messages/10/10", "Chat", "Othello Moreau, "},
      {"/direct-messages/10/10", "Chat", ": Hi Iago, do you have a minute to go over the event queue design?"},
      {"/direct-messages/10/10", "Chat", ": Works for me thumbs up"},
      {"/channels/1/1/welcome", "ChannelChat", "Desdemona Ivanova, "},
      {"/channels/1/1/welcome", "ChannelChat", ": Hello everyone, and welcome aboard."},
      {"/channels/1/1/welcome", "ChannelChat", ": Welcome @Polonius Grey! Ask here if anything is unclear."},
  };
  QString opened;
  Walk conversation;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (opened != row.route) {
      if (!opened.isEmpty()) AppRouter::router()->pop();
      openConversation(QString::fromUtf8(row.route), QString::fromUtf8(row.screen));
      expectReadable(view, row.screen);
      // The page that was popped may still be sliding out: read until this conversation's rows are there.
      QStringList expected;
      for (const Row& other : rows) {
        if (QByteArray(other.route) == row.route) expected.append(QString::fromUtf8(other.name));
      }
      waitUntil([&] {
        conversation = walkWindow(view);
        return std::all_of(expected.cbegin(), expected.cend(), [&](const QString& name) {
          return std::any_of(conversation.rows.cbegin(), conversation.rows.cend(),
                             [&](const QString& shown) { return shown.contains(name); });
        });
      }, 20s);
      opened = row.route;
    }
    const bool found = std::any_of(conversation.rows.cbegin(), conversation.rows.cend(), [&](const QString& name) {
      return name.contains(QString::fromUtf8(row.name));
    });
    EXPECT_TRUE(found) << "rows:\n  " << conversation.rows.join("\n  ").toStdString();
  }
  // The composer's field is named by its label.
  EXPECT_TRUE(conversation.names.contains(QStringLiteral("Message"))) << conversation.names.join(" | ").toStdString();

  // A new message from someone else in the open conversation is announced.
  server->injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"},
                                    {"type", "stream"},
                                    {"to", "general"},
                                    {"topic", "welcome"},
                                    {"content", "<p>fresh <strong>news</strong></p>"}});
  QQuickItem* announcer = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("announcer"));
  ASSERT_NE(announcer, nullptr);
  EXPECT_TRUE(waitUntil([&] {
    const Walk w = walkWindow(view);
    return w.names.contains(QStringLiteral("New message from Desdemona Ivanova: fresh news"));
  }, 10s)) << QAccessible::queryAccessibleInterface(announcer)->text(QAccessible::Name).toStdString();
  AppRouter::router()->pop();
  view->resize(1280, 720);

  // The other screens a person reaches from home.
  for (const char* location : {"/my-activity", "/starred", "/mentions", "/reactions", "/drafts", "/profile",
                               "/theme-settings", "/messenger"}) {
    ASSERT_TRUE(AppRouter::router()->go(QString::fromUtf8(location)));
    QTest::qWait(1500);
    expectReadable(view, location);
  }
}

TEST_F(AccessibilityRoad, TheKeyboardWalksTheMessagesAndOpensTheMenuOfOne) {
  enterLink();
  signIn();
  // The chat list: Down to the second chat, Enter opens it.
  QQuickItem* chats = shownInScene(view, "messengerChatList");
  ASSERT_NE(chats, nullptr);
  chats->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(view, Qt::Key_Home);
  QTest::keyClick(view, Qt::Key_Down);
  ASSERT_EQ(chats->property("currentIndex").toInt(), 1);
  auto* chatRow = chats->property("currentItem").value<QQuickItem*>();
  ASSERT_NE(chatRow, nullptr);
  for (bool dark : {false, true}) {
    Theme::instance()->setDark(dark);
    QTest::qWait(400);
    snap(view, dark ? QStringLiteral("chat_focus_dark") : QStringLiteral("chat_focus_light"));
  }
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return chats->property("selectedChatId") == chatRow->property("chatId"); }, 10s))
      << "Enter did not open the chat";

  openConversation(QStringLiteral("/channels/1/1/welcome"), QStringLiteral("ChannelChat"));
  // The messages are listed before the walk begins: an empty list takes no Tab.
  QQuickItem* list = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    list = shownOnTop(view, "messagesListView");
    return list && list->property("count").toInt() > 0;
  }, 10s)) << "no messages listed";
  // Tab from the composer reaches the list.
  QQuickItem* field = shownOnTop(view, "messageField");
  ASSERT_NE(field, nullptr);
  field->forceActiveFocus();
  int presses = 0;
  while (!list->hasActiveFocus() && presses++ < 40) QTest::keyClick(view, Qt::Key_Tab);
  ASSERT_TRUE(list->hasActiveFocus()) << "Tab never reached the messages";
  const auto currentName = [&] {
    auto* row = list->property("currentItem").value<QQuickItem*>();
    auto* item = row ? row->property("message").value<QQuickItem*>() : nullptr;
    return item ? QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name) : QString();
  };
  const int first = list->property("currentIndex").toInt();
  EXPECT_FALSE(currentName().isEmpty());
  // The focus sits on the current message, which a screen reader then reads.
  auto* focused = QAccessible::queryAccessibleInterface(view)->focusChild();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->text(QAccessible::Name), currentName());

  // The walk starts at the oldest message in view; Down twice: two messages newer.
  ASSERT_GE(first, 2);
  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(list->property("currentIndex").toInt(), first - 2);
  // The focus ring, for review in both themes.
  for (bool dark : {false, true}) {
    Theme::instance()->setDark(dark);
    QTest::qWait(400);
    snap(view, dark ? QStringLiteral("message_focus_dark") : QStringLiteral("message_focus_light"));
  }
  const QString chosen = currentName();
  auto* row = list->property("currentItem").value<QQuickItem*>();
  const double messageId = row->property("messageId").toDouble();
  QTest::keyClick(view, Qt::Key_Return);
  QQuickItem* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (menu = shownInScene(view, "messageContextMenu")) != nullptr; }, 10s)) << "no menu";
  EXPECT_EQ(menu->property("messageId").toDouble(), messageId) << chosen.toStdString();
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return shownInScene(view, "messageContextMenu") == nullptr; }, 10s)) << "Escape left the menu";

  // End and Home reach the newest and the oldest loaded message; Escape leaves the list.
  list->forceActiveFocus();
  QTest::keyClick(view, Qt::Key_End);
  EXPECT_EQ(list->property("currentIndex").toInt(), 0);
  QTest::keyClick(view, Qt::Key_Home);
  EXPECT_EQ(list->property("currentIndex").toInt(), list->property("count").toInt() - 1);
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(list->hasActiveFocus());
  AppRouter::router()->pop();
  view->resize(1280, 720);
}
