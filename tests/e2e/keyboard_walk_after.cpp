/*
 * Checks, with a real signed-in program, where the keyboard focus lands after a dialog, page or
 * popup closes or an action finishes. Rows reach a control by Tab and the arrows through the
 * shared kw helpers, press a key, then wait until the focus, the ring and the program's state
 * agree. Waiting matters because closing and loading run on after the key press returns. Rows
 * share one running program, so those that unfold topics or add an organization put that back
 * through a destructor, which also runs when an assertion ends the row early. The organization row
 * sits in its own table at the last stage.
 */
#include "e2e/keyboard_walk.h"

#include "core/widgets/accessibility.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/messages/chat_context_menu_overlay.h"
#include "features/organizations/organizations_cubit.h"

#include <QTest>

#include <memory>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// Where the keys go once something closes or finishes, pressed by keys alone; and
// the narrow topics sheet taking the presses on it.

namespace e2e {
namespace {

// No popup of that name is open any more: its closing (and what it does with the keys) has run.
bool kaClosed(Program& p, const char* name) {
  // A popup is a QObject and not an item, so it is searched for in the object tree, from the
  // content item and from the root object. One found through both is just checked twice.
  QList<QObject*> objects = p.view()->contentItem()->findChildren<QObject*>(QLatin1String(name));
  objects += p.view()->rootObject()->findChildren<QObject*>(QLatin1String(name));
  for (QObject* object : objects) {
    // Items that share the name are skipped by the type check. A popup's visible stays true while
    // its exit transition runs, so true is returned only once the closing has ended; no popup of
    // that name at all also counts as closed.
    if (object->inherits("QQuickPopup") && object->property("visible").toBool()) return false;
  }
  return true;
}

// The keys on a shown item of that name, or on an item inside it.
bool kaKeysIn(Program& p, const char* name) {
  QQuickItem* focused = kwFocused(p);
  for (QQuickItem* item : p.allShown(QLatin1String(name))) {
    // isAncestorOf does not count an item as its own ancestor, so the item itself is compared
    // first. With nothing focused the answer is false.
    if (focused && (focused == item || item->isAncestorOf(focused))) return true;
  }
  return false;
}

// The keys on the chats' messages by Tab, on the newest one, then Up to the message holding `part` and Tab to it.
void kaKeysOnMessagePart(Program& p, const char* part) {
  QQuickItem* list = p.await(QStringLiteral("messagesListView"));
  ASSERT_NE(list, nullptr);
  const auto onList = [&] {
    QQuickItem* focused = kwFocused(p);
    // The list also has active focus when something inside it does. A focused item that is itself
    // a Tab stop, such as a file in a message, is therefore refused: the arrows must start from
    // the list or from a message.
    return list->hasActiveFocus() && focused && (focused == list || !focused->activeFocusOnTab());
  };
  ASSERT_TRUE(kwPress(p, Qt::Key_Tab, onList, 60))
      << "Tab never reached the messages; at " << kwFocusName(p).toStdString();
  // End fixes the starting point at the newest message, so the search below needs to go one way
  // only, wherever the list's current row was.
  p.key(Qt::Key_End);
  const auto holds = [&] {
    QQuickItem* row = kwCurrent(list);
    QQuickItem* item = row ? firstNamed(row, QLatin1String(part)) : nullptr;
    // Finding the part in the current row is not enough. It must also be a Tab stop by now, or the
    // Tab that follows would pass it by.
    return item && item->activeFocusOnTab();
  };
  ASSERT_TRUE(kwPress(p, Qt::Key_Up, holds, 30)) << "no message with " << part << " above";
  ASSERT_TRUE(kwTabTo(p, QLatin1String(part), 10))
      << "Tab never reached " << part << "; at " << kwFocusName(p).toStdString();
  EXPECT_TRUE(kwRingShown(p)) << "no ring on " << part;
}

// Wide: folds the channel's topics again once the row is over, when they were folded at its start: a topic
// opened by keys unfolds them, and rows after it expect the list as it was.
class KaFoldBack {
 public:
  // expanded() reads p_ and channel_, and members are initialised in the order they are declared,
  // so wasOpen_ has to stay declared after both of them.
  KaFoldBack(Program& p, const QString& channel) : p_(p), channel_(channel), wasOpen_(expanded()) {}
  ~KaFoldBack() {
    // The state is looked up afresh, since the row's item may have been rebuilt while the test
    // ran. The call flips the state, so it is made only when the topics were folded at first and
    // are open now.
    QObject* state = stateOf();
    if (!wasOpen_ && state && state->property("isExpanded").toBool()) {
      QMetaObject::invokeMethod(state, "toggleExpanded");
    }
  }

 private:
  QObject* stateOf() const {
    // Null in the narrow layout makes expanded() false and the destructor idle, so rows for both
    // layouts can create this object without asking which one they run in.
    if (p_.narrow()) return nullptr;
    // The state hangs on some ancestor of the row's item, so the climb stops at the first item
    // whose itemState holds an object. A channel that is not listed gives null.
    for (QQuickItem* item = chatRow(p_, channel_); item; item = item->parentItem()) {
      if (auto* state = item->property("itemState").value<QObject*>()) return state;
    }
    return nullptr;
  }
  bool expanded() const {
    QObject* state = stateOf();
    return state && state->property("isExpanded").toBool();
  }
  Program& p_;
  QString channel_;
  bool wasOpen_;
};

// The organization of that link in the stored list; -1 when there is none.
qint64 kaOrganizationOf(const QString& link) {
  // The link is compared as exact text, so callers pass it in the very form the program stores.
  for (const auto& organization : holder<OrganizationsCubit>()->state().organizations) {
    if (organization.baseUrl == link) return organization.id;
  }
  return -1;
}

E2E_TABLE(keyboardAfter, Stage::signedIn) {
  return {
      {"create chat → New chat", "a person by Tab, Enter",
       "the dialog closes and the chat opens with the keys in its composer", both,
       [](Program& p) {
         // A fatal assertion leaves only the function it stands in. kwStep reports that, and the
         // row returns here instead of going on without the dialog.
         if (!kwStep([&] { kwOpenCreateDialog(p, "createChatMenuStartChat", "createDmChatDialog"); })) return;
         ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, "dmSearch"); }, 3s)) << kwFocusName(p).toStdString();
         p.type("Othello");
         const qint64 othello = p.server().user("othello@tavrel.test").userId;
         const QString person = QStringLiteral("dmRow_%1").arg(othello);
         QQuickItem* list = p.await("dmList");
         ASSERT_NE(list, nullptr);
         // The search must have narrowed the list to this one person before Tab is pressed;
         // otherwise the presses would walk rows that are about to go.
         ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == 1 && firstNamed(list, person); }, 15s));
         ASSERT_TRUE(kwTabTo(p, person, 12)) << kwFocusName(p).toStdString();
         p.key(Qt::Key_Return);
         // All three are awaited together: the popup has finished closing, the open chat has
         // Othello among its members, and the composer has the keys. The chat's members are
         // optional and are tested before use.
         EXPECT_TRUE(waitFor([&] {
           auto* chat = holder<ChatCubit>();
           QQuickItem* field = p.shown("messageField");
           return kaClosed(p, "createDmChatDialog") && chat && chat->state().memberIds &&
                  chat->state().memberIds->contains(othello) && field && field->hasActiveFocus();
         }, 10s)) << "the keys are on " << kwFocusName(p).toStdString();
       }},
      {"channel information", "a member by Tab, Enter; its page's back by Enter",
       "the member's page takes the keys on its first control, ringed, and its name is announced; back, the keys "
       "are on the member again, ringed",
       both,
       [](Program& p) {
         // Created before the channel is opened, because opening it may unfold the topics and the
         // object must record how they were before that.
         const KaFoldBack fold(p, "general");
         if (!kwStep([&] { kwInChannel(p); })) return;
         ASSERT_TRUE(kwTabTo(p, "channelAppBarTitle")) << kwFocusName(p).toStdString();
         p.key(Qt::Key_Return);
         QQuickItem* members = p.await("channelMembersList", 10s);
         ASSERT_NE(members, nullptr);
         ASSERT_TRUE(waitFor([&] { return members->property("count").toInt() > 0; }, 10s));
         ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return kwFocusStarts(p, "channelMember_"); }, 40))
             << "Tab never reached a member; at " << kwFocusName(p).toStdString();
         const QString member = kwFocusName(p);
         // Clears the last announcement, so that the text compared below can only come from the
         // page opened next.
         Accessibility::instance()->announce(QString());
         p.key(Qt::Key_Return);
         const char* page = p.narrow() ? "channelMemberDetailsPage" : "channelMemberDetailsPanelPage";
         const char* back = p.narrow() ? "appBarBack" : "memberDetailsBack";
         ASSERT_NE(p.await(QLatin1String(page)), nullptr);
         // The back button's name alone does not tell which page it is on, so the keys must also
         // lie inside the member's page.
         EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, back) && kaKeysIn(p, page) && kwRingShown(p); }, 3s))
             << "the page opened with the keys on " << kwFocusName(p).toStdString();
         EXPECT_EQ(Accessibility::instance()->announcement(), "Personal information");
         // The keys are already on the back button, so Enter goes back with no Tab. The focus must
         // then return to the very member whose name was kept above.
         p.key(Qt::Key_Return);
         EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, member) && kwRingShown(p); }, 5s))
             << "back, the keys are on " << kwFocusName(p).toStdString();
         if (!p.narrow()) kwThen(p, "channelInfoClose", [] { return panelStatus() == InfoPanelStatus::closed; });
       }},
      {"conversation", "a file in a message by Tab; Escape",
       "the keys land in the composer, as Escape on a message puts them", both,
       [](Program& p) {
         const KaFoldBack fold(p, "engineering");
         if (!kwStep([&] { kwOpenTopic(p, "engineering", "release 0.2"); })) return;
         if (!kwStep([&] { kaKeysOnMessagePart(p, "messageFileTile"); })) return;
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(waitFor([&] {
           QQuickItem* field = p.shown("messageField");
           return field && field->hasActiveFocus();
         }, 3s)) << "Escape left the keys on " << kwFocusName(p).toStdString();
       }},
      {"settings", "Personal information, Theme settings, Choose version: each by its row, Enter; Escape",
       "Escape goes back to the settings, as on the log pages, with the keys on the row again, ringed", both,
       [](Program& p) {
         struct Page {
           const char* row;
           const char* wide;
           const char* narrow;
         };
         const std::vector<Page> pages{
             {"personalInfoRow", "profilePersonalInfoPage", "profilePersonalInfoPage"},
             {"themeSettingsRow", "themeSettingsView", "themeSettingsView"},
             {"browseBuildsRow", "updateView", "updateForcePage"},
         };
         for (const Page& c : pages) {
           SCOPED_TRACE(c.row);
           // The outer step confines a fatal assertion to this page: home() below still runs and
           // the remaining pages are still tried.
           kwStep([&] {
             if (!kwStep([&] { kwOpenSettings(p); })) return;
             ASSERT_TRUE(kwTabTo(p, QLatin1String(c.row)))
                 << "Tab never reached it; at " << kwFocusName(p).toStdString();
             p.key(Qt::Key_Return);
             const char* page = p.narrow() ? c.narrow : c.wide;
             ASSERT_NE(p.await(QLatin1String(page)), nullptr);
             ASSERT_TRUE(waitFor([&] { return kaKeysIn(p, page); }, 3s))
                 << "the keys are on " << kwFocusName(p).toStdString();
             p.key(Qt::Key_Escape);
             EXPECT_TRUE(p.gone(QLatin1String(page))) << "Escape kept the page";
             EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, QLatin1String(c.row)) && kwRingShown(p); }, 5s))
                 << "back on the settings, the keys on " << kwFocusName(p).toStdString();
           });
           p.home();
         }
       }},
      {"home", "a channel's topics unfolded by its toggle, Space; Down from the toggle",
       "Down goes to the channel's first topic", wideOnly,
       [](Program& p) {
         QQuickItem* list = kwKeysOnChats(p);
         ASSERT_NE(list, nullptr) << "Tab never reached the chats";
         const KaFoldBack fold(p, "engineering");
         const auto missed = kwDownToChannel(p, list, "engineering");
         ASSERT_FALSE(missed) << missed->toStdString();
         QQuickItem* row = kwCurrent(list);
         auto* state = row->property("itemState").value<QObject*>();
         ASSERT_NE(state, nullptr);
         p.key(Qt::Key_Tab);
         ASSERT_TRUE(kwFocusIs(p, "chatExpandToggle")) << kwFocusName(p).toStdString();
         // Space flips the toggle, so it is pressed only when the topics are folded. Pressed on
         // open topics it would hide the list this row needs.
         if (!state->property("isExpanded").toBool()) p.key(Qt::Key_Space);
         QQuickItem* topics = firstNamed(row, "chatTopicList");
         ASSERT_NE(topics, nullptr);
         // Placeholders may count as rows while the topics load, so a count above zero is not
         // enough; the placeholders must be gone too.
         ASSERT_TRUE(waitFor([&] {
           return topics->property("count").toInt() > 0 && !firstNamed(row, "topicPlaceholder");
         }, 10s));
         QQuickItem* first = nullptr;
         // itemAtIndex gives null for a row that has no item yet, which is why the result is
         // checked before its name is read.
         QMetaObject::invokeMethod(topics, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
         ASSERT_NE(first, nullptr);
         p.key(Qt::Key_Down);
         EXPECT_EQ(kwFocusName(p), first->objectName()) << "Down from the toggle skipped the topics";
         EXPECT_TRUE(kwRingShown(p));
       }},
      {"home → topics sheet", "a right, middle and left click on the sheet's empty lower part",
       "nothing under the sheet takes them: no chat menu opens, no chat opens, the sheet stays", narrowOnly,
       [](Program& p) {
         QQuickItem* list = kwKeysOnChats(p);
         ASSERT_NE(list, nullptr) << "Tab never reached the chats";
         const auto missed = kwDownToChannel(p, list, "design");
         ASSERT_FALSE(missed) << missed->toStdString();
         p.key(Qt::Key_Return);
         QQuickItem* sheet = p.await("topicsSheet");
         ASSERT_NE(sheet, nullptr);
         QQuickItem* topics = p.await("topicsListView");
         ASSERT_NE(topics, nullptr);
         // A slide of 0 means the sheet has come to rest. The points below are worked out once and
         // reused for three clicks, so the sheet must not move any more.
         ASSERT_TRUE(waitFor([&] {
           return sheet->property("slide").toReal() == 0 && topics->property("count").toInt() > 0 &&
                  !firstNamed(topics, "mobileTopicPlaceholder");
         }, 10s)) << "the sheet did not settle";
         const QString top = p.top();
         const QVariant sheetChat = sheet->property("item").value<QObject*>()->property("chatId");
         // Low in the sheet, under its last topic, where a chat row lies under the sheet.
         const QPointF inSheet(sheet->width() / 2, sheet->height() - 40);
         // indexAt expects a point in the list's content, not in its visible area, so contentY is
         // added to the mapped y. With a sheet 400 wide and 600 high the point is (200, 560); if
         // that maps to y 500 in a list scrolled by 30, the content y is 530.
         const QPointF inTopics = topics->mapFromItem(sheet, inSheet);
         int topicThere = 0;
         QMetaObject::invokeMethod(topics, "indexAt", Q_RETURN_ARG(int, topicThere), Q_ARG(qreal, inTopics.x()),
                                   Q_ARG(qreal, inTopics.y() + topics->property("contentY").toReal()));
         // indexAt answers -1 where no row lies. On a topic the click would rightly choose it and
         // prove nothing about what is under the sheet.
         ASSERT_EQ(topicThere, -1) << "a topic lies there";
         const QPointF at = sheet->mapToScene(inSheet);
         QQuickItem* under = nullptr;
         for (QQuickItem* row : p.allShown("chatRow")) {
           if (row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).contains(at)) under = row;
         }
         // Without a chat row under that point the clicks would hit nothing even if they fell
         // through, and the row would pass for the wrong reason.
         ASSERT_NE(under, nullptr) << "no chat row under the sheet there";
         for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton, Qt::LeftButton}) {
           SCOPED_TRACE(button);
           // The press and release are handled before the click returns.
           QTest::mouseClick(p.view(), button, {}, at.toPoint());
           EXPECT_EQ(ChatContextMenuOverlay::instance()->current(), nullptr)
               << "the menu of a chat under the sheet opened";
           // Closes a menu that did open, so that the next button's check does not see the one
           // left by this click.
           ChatContextMenuOverlay::instance()->close();
           EXPECT_EQ(p.top(), top);
           QQuickItem* still = p.shown("topicsSheet");
           ASSERT_NE(still, nullptr) << "the sheet closed";
           EXPECT_EQ(still->property("item").value<QObject*>()->property("chatId"), sheetChat)
               << "another chat was chosen";
         }
       }},
  };
}

// Adding an organization ends on its home: last, as it adds and removes an organization.
E2E_TABLE(keyboardAfterOrganization, Stage::last) {
  return {
      {"add organization", "the + by keys, its link and the sign-in typed, Enter",
       "the new organization's home has the keys: its chat list, ringed", both,
       [](Program& p) {
         // Declared before restore and so destroyed after it: the second server is still held
         // while the destructor removes its organization and waits.
         auto second = std::shared_ptr<testing_support::DevServer>(p.startServer());
         const QString link = QStringLiteral("https://127.0.0.1:%1").arg(second->port());
         auto* organizations = holder<OrganizationsCubit>();
         const qint64 first = organizations->selectedOrganizationIdOrNone();
         // However it ends, the walk goes on with the first organization alone.
         struct Restore {
           QString link;
           ~Restore() {
             auto* organizations = holder<OrganizationsCubit>();
             const qint64 added = kaOrganizationOf(link);
             // The id is looked up by link, so nothing is removed when the row failed before the
             // organization was stored. Removal is asynchronous, hence the wait until one
             // organization is left.
             if (added >= 0) organizations->removeOrganizationAsync(added);
             waitFor([&] { return organizations->state().organizations.size() == 1; }, 20s);
           }
         } restore{link};
         if (p.narrow()) {
           if (!kwStep([&] { kwOpenDrawer(p); })) return;
           ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, "drawerAddOrganization"); }, 6))
               << kwFocusName(p).toStdString();
         } else {
           ASSERT_TRUE(kwTabTo(p, "addOrganizationTile")) << kwFocusName(p).toStdString();
         }
         p.key(Qt::Key_Return);
         ASSERT_NE(p.await("addOrganizationDialog"), nullptr);
         QQuickItem* field = p.await("linkField");
         ASSERT_NE(field, nullptr);
         ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return kaKeysIn(p, "linkField"); }, 6))
             << kwFocusName(p).toStdString();
         p.type(link);
         p.key(Qt::Key_Return);
         QQuickItem* email = p.await("emailField", 15s);
         ASSERT_NE(email, nullptr) << "the program did not go on to the new organization's sign-in";
         // The form may show before it takes input, so typing waits until the field is enabled and
         // holds the keys.
         ASSERT_TRUE(waitFor([&] { return email->isEnabled() && kaKeysIn(p, "emailField"); }, 5s))
             << kwFocusName(p).toStdString();
         p.type("desdemona@tavrel.test");
         p.key(Qt::Key_Tab);
         p.type("demo-password");
         p.key(Qt::Key_Return);
         // The form gone is not enough: a chat row must show as well, so the checks below look at
         // a loaded home.
         ASSERT_TRUE(waitFor([&] { return p.shown("emailField") == nullptr && p.shown("chatRow") != nullptr; }, 20s))
             << "still on the sign-in form";
         EXPECT_NE(organizations->selectedOrganizationIdOrNone(), first);
         QQuickItem* chats = p.shown("messengerChatList");
         ASSERT_NE(chats, nullptr);
         EXPECT_TRUE(waitFor([&] { return chats->hasActiveFocus() && kwRingShown(p); }, 5s))
             << "the home showed with the keys on " << kwFocusName(p).toStdString();
       }},
  };
}

}  // namespace
}  // namespace e2e
