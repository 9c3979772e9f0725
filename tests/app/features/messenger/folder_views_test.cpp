// The folder views on screen: the rail and its menus, the folder dialogs, the
// folder choice of a chat and the pin-ordering drag list; pictures in both
// themes, widths and languages when TAVREL_SCREENSHOT_DIR is set.

#include "core/config/theme/theme.h"
#include "domain/korvane/usecases/folder_use_cases.h"
#include "features/messenger/folders/folder_dialog_state.h"
#include "features/messenger/folders/folder_dialogs.h"
#include "features/messenger/folders/messenger_folders.h"
#include "features/messenger/folders/pinned_chats_order.h"
#include "features/messenger/folders/select_folders_dialog_state.h"
#include "i18n/locale_settings.h"
#include "support/qml_view.h"

#include "../forward_message/forward_fakes.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using forward_testing::chat;
using forward_testing::folder;
using testing_support::QmlView;

namespace {

using testing_support::collect;

// Drives the folder QML through a real window with synthetic mouse and key events, against a
// messenger state built in memory. The fixture gives that state to a holder, writes a small host
// QML file, and loads it with the holder and an optional dialog state as context properties; tests
// then find items by object name and check both the items and the C++ state behind them. The
// holder and the dialog state must exist before loading and outlive the view. The pin-order rules
// are also tested without a window, and the pictures need an output directory in the environment.
PinnedChatEntity pin(const QString& uuid, qint64 chatId, std::optional<qint64> orderIndex,
                     std::optional<QDateTime> updatedAt = std::nullopt) {
  // The fourth field takes the present moment, so no expectation can rest on it; a test that needs
  // a known time passes `updatedAt`.
  return PinnedChatEntity{uuid, chatId, orderIndex, QDateTime::currentDateTime(), updatedAt};
}

// Tests below rely on the exact contents: the order of chats and folders, the pin uuids with
// indexes 0 to 2, and the unread counts. Chat 4 is in "Work" but not pinned, so the pin list stays
// at three.
MessengerState foldersDemoState() {
  MessengerState s;
  ChatEntity anna = chat(1, QStringLiteral("Anna Karenina"));
  // A reply: the row reads the answer, not the quote's header.
  anna.lastMessagePreview = QStringLiteral(
      "<p><span class=\"user-mention silent\" data-user-id=\"2\">Boris</span> said:</p>"
      "<blockquote><p>When do we meet?</p></blockquote><p>See you at <b>ten</b></p>");
  anna.isPinned = true;
  ChatEntity design = chat(2, QStringLiteral("design"), ChatType::channel);
  design.colorString = QStringLiteral("#3F7BE0");
  design.lastMessageSenderName = QStringLiteral("Boris");
  design.lastMessagePreview = QStringLiteral("<p>New mock-ups are up</p>");
  design.isPinned = true;
  ChatEntity group = chat(3, QStringLiteral("Ops, Anna, Petr"), ChatType::groupDirect);
  group.lastMessagePreview = QStringLiteral("<p>Deploy at five</p>");
  group.isPinned = true;
  ChatEntity backend = chat(4, QStringLiteral("backend"), ChatType::channel);
  backend.lastMessagePreview = QStringLiteral("<p>Green build</p>");
  s.chats = {anna, design, group, backend};
  FolderEntity all = folder(QStringLiteral("All chats"), {}, FolderSystemType::all);
  // Three ids, so the rail shows 3 once the folders are there; the test without folders counts the
  // chats' own ids and expects 2.
  all.unreadMessages = {1, 2, 3};
  FolderEntity work = folder(QStringLiteral("Work"), {2, 3, 4});
  work.backgroundColor = QColor::fromRgba(0xFF0D9488);
  // With parentheses this is 1200 copies of the id 7, not a list of two values. The rail's count
  // is the list's length, here enough to pass the badge's limit.
  work.unreadMessages = QList<qint64>(1200, 7);
  FolderEntity family = folder(QStringLiteral("Family and very close friends"), {1});
  family.backgroundColor = QColor::fromRgba(0xFFDC2626);
  s.folders = {all, work, family};
  s.pinnedChats = {pin("p-anna", 1, 0), pin("p-design", 2, 1), pin("p-group", 3, 2)};
  return s;
}

// The chat is in the folders listed here.
class FixedMembership : public FolderMembershipRepository {
 public:
  // Finishes at once and stores nothing, so a later read still answers "Work".
  QCoro::Task<> setFoldersForChat(qint64, QStringList) override { co_return; }
  // The chat id is ignored: whichever chat is asked for is in "Work" alone. There is no
  // suspension, so the read succeeds without a server.
  QCoro::Task<QStringList> getFolderIdsForChat(qint64) override { co_return QStringList{QStringLiteral("Work")}; }
  QCoro::Task<QList<FolderItemEntity>> getAllFoldersItems() override { co_return QList<FolderItemEntity>{}; }
};

// A holder whose state a test sets and whose folder memberships answer.
class MembershipMessenger : public MessengerCubit {
 public:
  // The arguments go by position, and only the two membership use cases are real. Tests with this
  // holder must keep to paths that need nothing else. Each use case gets its own repository, which
  // is harmless as the repository holds no state.
  MembershipMessenger()
      : MessengerCubit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       std::make_shared<SetFoldersForChatUseCase>(std::make_shared<FixedMembership>()),
                       std::make_shared<GetFolderIdsForChatUseCase>(std::make_shared<FixedMembership>()), nullptr,
                       nullptr, nullptr, nullptr, nullptr) {}
  // Takes the state by value, so a test can pass its own copy, change that copy afterwards and set
  // it again.
  void set(MessengerState next) { emitState(std::move(next)); }
};

class FolderViewsTest : public ::testing::Test {
 protected:
  // Runs before a test loads any QML, so the first bindings already see the demo data. A later
  // change to `state` reaches the views only through another `set`.
  void SetUp() override { messenger->set(state); }
  void TearDown() override {
    // A test that loaded nothing, such as a skipped one, has no view. The language and the theme
    // are process-wide singletons, so they are put back for the tests that follow.
    if (view) view->window()->close();
    LocaleSettings::instance().setLocale(AppLocale::en);
    Theme::instance()->setDark(false);
  }

  // Loads `body` inside a background rectangle; `hostState` and `hostCubit` are given.
  void load(const QByteArray& body, QObject* hostState, QSize size = {1280, 800}) {
    // The old view is destroyed only when the new one is assigned below; closing its window first
    // keeps two windows from being shown together.
    if (view) view->window()->close();
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    // An ASSERT returns from the function it stands in, so this helper must return void, and a
    // failure ends the helper rather than the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick\nimport Tavrel\nRectangle {\n  color: Theme.scheme.background\n" + body + "\n}\n");
    // Closing flushes the text to disk before the view reads the file.
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), size);
    // Both properties are set before `load()`, because the bindings in the body look them up while
    // the objects are created.
    view->context()->setContextProperty(QStringLiteral("hostState"), hostState);
    view->context()->setContextProperty(QStringLiteral("hostCubit"), messenger.get());
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    // Mouse events and window grabs need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  }
  // Loads a dialog by type and opens it.
  void openDialog(const QByteArray& type, QObject* hostState, QSize size = {1280, 800}) {
    load("  " + type + " { objectName: \"dialog\"; dialogState: hostState }", hostState, size);
    dialog = view->find(QStringLiteral("dialog"));
    ASSERT_NE(dialog, nullptr);
    // Called by name, since the test knows the dialog only as a QObject. The wait that follows
    // lets the opening finish before a test clicks inside.
    QMetaObject::invokeMethod(dialog, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }));
  }

  // A visible item by name, in the window or in its popups.
  QQuickItem* item(const QString& name) {
    QList<QQuickItem*> items;
    collect(view->window()->contentItem(), items);
    for (QQuickItem* i : items) {
      // `isVisible()` also takes in the ancestors, so an item inside a hidden parent is passed
      // over. The first match wins, so two visible items of one name can't be told apart here.
      if (i->objectName() == name && i->isVisible()) return i;
    }
    return nullptr;
  }
  // False for a disabled item and for one that isn't there, so a negative check on a menu entry
  // holds whether the menu greys it or leaves it out.
  bool enabled(const QString& name) {
    QQuickItem* found = item(name);
    return found && found->isEnabled();
  }
  void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) {
    // The event is sent to the window, so the item's centre is turned into scene coordinates: an
    // unscaled 40 by 20 item at (100, 50) is clicked at (120, 60). `target` must not be null;
    // tests wait for the item first.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(view->window(), button, {}, centre.toPoint());
  }

  // A dialog's state that lives until after the view, as the app deletes a dialog before its state.
  template <class State, class... Args>
  State& keep(Args&&... args) {
    // The objects live on the heap, so references returned earlier stay valid when the vector
    // grows.
    states.push_back(std::make_unique<State>(std::forward<Args>(args)...));
    return static_cast<State&>(*states.back());
  }

  QTemporaryDir dir;
  MessengerState state = foldersDemoState();
  std::shared_ptr<forward_testing::SettableMessenger> messenger = std::make_shared<forward_testing::SettableMessenger>();
  // Members are destroyed in reverse order: the view goes first, then these states, then the
  // holder. Moving `view` above them would leave QML bound to deleted objects.
  std::vector<std::unique_ptr<QObject>> states;
  std::unique_ptr<QmlView> view;
  // Owned by the loaded QML, so it dangles after the next `load` until `openDialog` sets it again.
  QObject* dialog = nullptr;
};

// A fragment that `load` puts inside its rectangle. The handlers add to one `log` string, so a
// single comparison checks which signals came, with which arguments and in what order.
constexpr char kRail[] =
    "  MessengerFolders { id: folders; cubit: hostCubit }\n"
    "  MessengerFolderRail {\n"
    "    objectName: \"rail\"; anchors.top: parent.top; anchors.topMargin: 16; height: parent.height - 32\n"
    "    folders: folders.model; selectedFolderIndex: folders.selectedFolderIndex\n"
    "    onSelectFolder: (i) => folders.selectFolder(i)\n"
    "    property string log: \"\"\n"
    "    onEditFolder: (uuid) => log += 'edit ' + uuid + ';'\n"
    "    onDeleteFolder: (uuid) => log += 'delete ' + uuid + ';'\n"
    "    onOrderPinning: (i) => log += 'order ' + i + ';'\n"
    "  }\n";

TEST_F(FolderViewsTest, RailLabelsMenusAndBadges) {
  load(kRail, nullptr);
  QQuickItem* first = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (first = item(QStringLiteral("folderItem_0"))) != nullptr; }));
  // The state titles this folder "All chats"; the rail puts its own word in place of the title.
  EXPECT_EQ(first->property("title").toString(), "All");
  EXPECT_TRUE(first->property("isSelected").toBool());
  EXPECT_EQ(item("folderItem_1")->property("unreadCount").toInt(), 1200);
  QList<QQuickItem*> inWork;
  collect(item("folderItem_1"), inWork);
  // The item keeps the full count of 1200 while the badge text is capped, hence the two separate
  // checks. Only a visible badge counts.
  const auto badge = std::find_if(inWork.begin(), inWork.end(),
                                  [](QQuickItem* i) { return i->objectName() == "unreadBadgeText" && i->isVisible(); });
  ASSERT_NE(badge, inWork.end());
  EXPECT_EQ((*badge)->property("text").toString(), "999+");

  // The "All" menu offers only pin ordering.
  click(first, Qt::RightButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->property("menuOpen").toBool(); }));
  EXPECT_FALSE(enabled("editFolderButton"));
  EXPECT_FALSE(enabled("deleteFolderButton"));
  EXPECT_TRUE(enabled("orderPinningButton"));
  click(item("orderPinningButton"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !first->property("menuOpen").toBool(); }));
  // The menu fades out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("orderPinningButton") == nullptr; }, 10000));

  // The entries of each folder's menu share the same object names. The first menu had to be gone
  // before this one opens, or a lookup could return its disabled "edit" entry.
  QQuickItem* work = item("folderItem_1");
  click(work, Qt::RightButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return work->property("menuOpen").toBool(); }));
  EXPECT_TRUE(enabled("editFolderButton"));
  click(item("editFolderButton"));
  // Ordering reports the folder's position, editing its uuid, which for the test's folders equals
  // the title.
  EXPECT_EQ(view->find("rail")->property("log").toString(), "order 0;edit Work;");
}

TEST_F(FolderViewsTest, BeforeTheFoldersAreReadTheRailStillShowsAll) {
  MessengerState unread = state;
  unread.folders.clear();
  // Id 12 is in both chats: the union {11, 12} gives 2, where adding up the chats would give 3.
  unread.chats[0].unreadMessages = OrderedIdSet{11, 12};
  unread.chats[1].unreadMessages = OrderedIdSet{12};
  messenger->set(unread);
  load(kRail, nullptr);
  QQuickItem* first = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (first = item(QStringLiteral("folderItem_0"))) != nullptr; }));
  EXPECT_EQ(first->property("title").toString(), "All");
  EXPECT_TRUE(first->property("isSelected").toBool());
  EXPECT_EQ(first->property("unreadCount").toInt(), 2);  // every chat's unread ids, each once
  EXPECT_EQ(item("folderItem_1"), nullptr);
  click(first, Qt::RightButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->property("menuOpen").toBool(); }));
  EXPECT_FALSE(enabled("editFolderButton"));
  EXPECT_FALSE(enabled("deleteFolderButton"));

  // The folders read from the server take its place.
  messenger->set(state);
  // Waits for the third item, since the first is there before and after the change and would prove
  // nothing. The items are then looked up anew, as `first` may belong to a replaced delegate.
  ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("folderItem_2")) != nullptr; }));
  EXPECT_EQ(item("folderItem_0")->property("unreadCount").toInt(), 3);
  EXPECT_EQ(item("folderItem_1")->property("title").toString(), "Work");
}

TEST_F(FolderViewsTest, CreateNeedsANameAndReportsAFailure) {
  auto& dialogState = keep<FolderDialogState>(messenger, FolderDialogState::Create);
  // The spies are attached before the dialog opens, so no signal can slip by uncounted.
  QSignalSpy errors(&dialogState, &FolderDialogState::errorOccurred);
  QSignalSpy closes(&dialogState, &FolderDialogState::closeRequested);
  openDialog("CreateFolderDialog", &dialogState);
  EXPECT_EQ(dialogState.selectedColor().rgba(), 0xFF2563EBu);
  EXPECT_EQ(dialogState.selectedPaletteIndex(), 0);

  // Blanks only: "Create" is off and Enter does nothing.
  QQuickItem* name = item("folderNameField");
  ASSERT_NE(name, nullptr);
  name->forceActiveFocus();
  for (const char c : std::string("   ")) QTest::keyClick(view->window(), c);
  EXPECT_FALSE(dialogState.canSubmit());
  EXPECT_FALSE(enabled("folderSubmitButton"));
  EXPECT_EQ(item("folderPreviewText")->property("text").toString(), "Preview");
  QTest::keyClick(view->window(), Qt::Key_Return);
  // Nothing can be waited for when nothing should happen, so the pending events are run first; a
  // late error or close would then show in the counts.
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_EQ(errors.count() + closes.count(), 0);

  // A name; the holder has no server here, so the submit fails and the dialog stays.
  for (const char c : std::string("Work  ")) QTest::keyClick(view->window(), c);
  // The field now holds three blanks, "Work" and two more blanks; the preview shows the name
  // trimmed.
  EXPECT_EQ(item("folderPreviewText")->property("text").toString(), "Work");
  EXPECT_TRUE(enabled("folderSubmitButton"));
  QTest::keyClick(view->window(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() == 1; }));
  EXPECT_EQ(closes.count(), 0);
  EXPECT_TRUE(dialog->property("visible").toBool());
}

TEST_F(FolderViewsTest, EditMarksTheCircleOfTheSameColourOnly) {
  FolderEntity odd = state.folders[2];
  // A colour outside the palette, so the selected index is -1 and none of the eight circles may be
  // marked.
  odd.backgroundColor = QColor::fromRgba(0xFF123456);
  auto& dialogState = keep<FolderDialogState>(messenger, FolderDialogState::Edit, odd);
  openDialog("UpdateFolderDialog", &dialogState);
  EXPECT_EQ(dialogState.selectedPaletteIndex(), -1);
  for (int i = 0; i < 8; ++i) {
    QQuickItem* circle = item(QStringLiteral("folderColor_%1").arg(i));
    ASSERT_NE(circle, nullptr);
    EXPECT_FALSE(circle->property("marked").toBool()) << i;
  }
  EXPECT_EQ(item("folderNameField")->property("text").toString(), odd.title);
  click(item("folderColor_2"));
  EXPECT_TRUE(item("folderColor_2")->property("marked").toBool());
  EXPECT_EQ(dialogState.selectedColor().rgba(), 0xFF0D9488u);

  // Another colour object with the same value counts as that circle.
  dialogState.setSelectedColor(QColor(0x6B, 0x72, 0x80));
  // The three-part constructor gives an opaque colour, so it equals the palette's entry in all
  // four channels.
  EXPECT_EQ(dialogState.selectedPaletteIndex(), 6);
}

TEST_F(FolderViewsTest, AFailedMembershipReadKeepsSaveOff) {
  // This holder has no server: reading the chat's folders fails.
  auto& dialogState = keep<SelectFoldersDialogState>(messenger, 1);
  openDialog("SelectFoldersDialog", &dialogState);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogState.loading(); }));
  EXPECT_FALSE(dialogState.loadError().isEmpty());
  EXPECT_FALSE(dialogState.canSave());
  EXPECT_FALSE(enabled("saveButton"));
  EXPECT_NE(item("selectFoldersError"), nullptr);
  // "All" is never offered.
  EXPECT_EQ(dialogState.folders()->count(), 2);
  // Three folders less "All" leave two rows, and "Work" moves up to row 0.
  EXPECT_EQ(dialogState.folders()->rows()[0].title, "Work");
  // Called directly, past the disabled button, to show that the state itself refuses to save.
  dialogState.save();
  EXPECT_FALSE(dialogState.isSavingSelection());
}

TEST(PinnedOrder, DragTableAndEditOrder) {
  const QList<ChatEntity> chats{chat(1, "a"), chat(2, "b"), chat(3, "c")};
  const QList<PinnedChatEntity> pins{pin("p1", 1, 0), pin("p2", 2, 1), pin("p3", 3, 2)};
  // The first dragged below the last: the whole order.
  const QList<ChatEntity> moved = reorderedChats(chats, 0, 3);
  // The target index is a gap in the list as it was before the move, so 3 means after the last: a,
  // b, c becomes b, c, a. Each pin then gets its new position as its index, matched through the
  // chat id.
  EXPECT_EQ(buildPinnedOrderUpdates(moved, pins),
            (QList<PinnedChatOrderUpdate>{{"p2", 0}, {"p3", 1}, {"p1", 2}}));
  EXPECT_EQ(reorderedChats(chats, 2, 0)[0].chatId, 3);

  // Without pins the marked chats keep list order, and a drag gives no updates.
  QList<ChatEntity> marked = chats;
  marked[0].isPinned = marked[2].isPinned = true;
  const auto unpinnedOrder = pinnedChatsForEdit(marked, {});
  ASSERT_EQ(unpinnedOrder.size(), 2);
  EXPECT_EQ(unpinnedOrder[1].chatId, 3);
  // Updates are addressed by pin uuid, so chats without a pin entity have nothing to send.
  EXPECT_TRUE(buildPinnedOrderUpdates(reorderedChats(unpinnedOrder, 0, 2), {}).isEmpty());

  // Indexed pins first; unindexed ones by the later update.
  const QDateTime early(QDate(2026, 1, 1), QTime(0, 0));
  // Chat 3 leads because it has an index at all, even though that index is 5. Chat 2 was updated a
  // day after chat 1, so the result is 3, 2, 1.
  const auto ordered = pinnedChatsForEdit(
      chats, {pin("p1", 1, std::nullopt, early), pin("p2", 2, std::nullopt, early.addDays(1)), pin("p3", 3, 5)});
  EXPECT_EQ((QList<qint64>{ordered[0].chatId, ordered[1].chatId, ordered[2].chatId}), (QList<qint64>{3, 2, 1}));

  // The list's own order is dropped when ordering starts and when the pins change.
  forward_testing::SettableMessenger messenger;
  MessengerState s = foldersDemoState();
  messenger.set(s);
  PinnedChatsOrder order;
  order.setCubit(&messenger);
  order.setActive(true);
  // Created after activation, so only the drag is counted.
  QSignalSpy updates(&order, &PinnedChatsOrder::orderChanged);
  order.move(0, 3);
  ASSERT_EQ(updates.count(), 1);
  // The move turns 1, 2, 3 into 2, 3, 1, which puts chat 1 in row 2.
  EXPECT_EQ(order.chats()->rows()[2].chatId, 1);
  messenger.set(s);  // same pins, same folder: the drag's order stays
  EXPECT_EQ(order.chats()->rows()[2].chatId, 1);
  order.setActive(false);
  order.setActive(true);
  // The move was never written into the holder's pins, so starting again shows their indexes: chat
  // 1 first.
  EXPECT_EQ(order.chats()->rows()[0].chatId, 1);
  // Drags again so that there is an order to lose. Removing the last pin leaves chats 1 and 2; had
  // the drag survived, chat 2 would lead.
  order.move(0, 3);
  s.pinnedChats.removeLast();
  messenger.set(s);
  EXPECT_EQ(order.chats()->rows().size(), 2);
  EXPECT_EQ(order.chats()->rows()[0].chatId, 1);
}

TEST_F(FolderViewsTest, DraggingAHandleReordersThePins) {
  load("  PinnedChatsSection {\n"
       "    objectName: \"section\"; anchors.fill: parent; cubit: hostCubit; isPinOrdering: true\n"
       "    property string last: \"\"\n"
       "    onPinnedOrderChanged: (updates) => last = JSON.stringify(updates)\n"
       "    Text { objectName: \"chatListStandIn\"; text: \"chat list\" }\n"
       "  }\n",
       nullptr, {420, 800});
  QQuickItem* first = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (first = item("pinned-chat-1")) != nullptr; }));
  // While pins are being ordered the section shows the drag list in place of its child content.
  EXPECT_EQ(item("chatListStandIn"), nullptr);
  QQuickItem* last = item("pinned-chat-3");
  ASSERT_NE(last, nullptr);
  QList<QQuickItem*> inFirst;
  collect(first, inFirst);
  QQuickItem* handle = *std::find_if(inFirst.begin(), inFirst.end(), [](QQuickItem* i) { return i->objectName() == "dragArea"; });
  const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
  // Near the bottom edge of the last row, so that the drop falls below it and not before it.
  const QPoint to = last->mapToScene(QPointF(last->width() - 20, last->height() - 4)).toPoint();
  QTest::mousePress(view->window(), Qt::LeftButton, {}, from);
  // The drag moves in ten steps with the event loop running between them, so the view follows it
  // as it would a hand; step 5 is halfway and step 10 is exactly `to`.
  for (int step = 1; step <= 10; ++step) {
    QTest::mouseMove(view->window(), from + (to - from) * step / 10);
    QTest::qWait(10);
  }
  QTest::mouseRelease(view->window(), Qt::LeftButton, {}, to);
  // The handler turned the updates into JSON text, which C++ can parse without knowing the QML
  // value's type. `last` keeps only the latest signal.
  const QJsonArray updates =
      QJsonDocument::fromJson(view->find("section")->property("last").toString().toUtf8()).array();
  ASSERT_EQ(updates.size(), 3);
  const auto entry = [&](int i) {
    return std::pair{updates[i]["uuid"].toString(), updates[i]["orderIndex"].toInt()};
  };
  EXPECT_EQ(entry(0), (std::pair{QStringLiteral("p-design"), 0}));
  EXPECT_EQ(entry(1), (std::pair{QStringLiteral("p-group"), 1}));
  // "p-anna" went from 0 to 2 and the other two each moved up by one.
  EXPECT_EQ(entry(2), (std::pair{QStringLiteral("p-anna"), 2}));
}

// With no folder of the user's own the choice says so and offers to make one:
// its button closes the choice and opens "New folder".
TEST_F(FolderViewsTest, WithoutFoldersTheChoiceOffersToCreateOne) {
  // The fixture's own holder fails to read memberships, which would show the error instead of the
  // empty choice.
  auto answering = std::make_shared<MembershipMessenger>();
  MessengerState onlyAll = state;
  onlyAll.folders = {state.folders[0]};
  answering->set(onlyAll);
  // The "New folder" dialog is opened through this singleton, so it needs a holder too. It is
  // cleared further down, so that this one isn't carried into other tests.
  FolderDialogs::instance()->setCubit(answering);
  auto& dialogState = keep<SelectFoldersDialogState>(answering, 1);
  openDialog("SelectFoldersDialog", &dialogState);
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("selectFoldersEmpty") != nullptr; }));
  EXPECT_EQ(item("selectFoldersEmpty")->property("text").toString(), "No folders yet. Make one, then add chats to it.");
  EXPECT_EQ(item("saveButton"), nullptr);
  ASSERT_NE(item("createFolderButton"), nullptr);
  click(item("createFolderButton"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("folderNameField") != nullptr; }));
  EXPECT_EQ(item("folderSubmitButton")->property("text").toString(), "Create");
  // A QPointer turns null when its object is destroyed, so the wait after "Cancel" proves deletion
  // and not just hiding.
  QPointer<QObject> created = view->window()->contentItem()->findChild<QObject*>(QStringLiteral("createFolderDialog"));
  ASSERT_NE(created, nullptr);
  click(item("cancelButton"));
  // Closed and gone, with its state, before the window is.
  EXPECT_TRUE(QTest::qWaitFor([&] { return created.isNull(); }));
  FolderDialogs::instance()->setCubit(nullptr);

  // With folders the hint is gone and "Save" is back.
  answering->set(state);
  auto& withFolders = keep<SelectFoldersDialogState>(answering, 1);
  openDialog("SelectFoldersDialog", &withFolders);
  // Without this wait the checks for missing items could pass simply because nothing had been read
  // yet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !withFolders.loading(); }));
  EXPECT_EQ(item("selectFoldersEmpty"), nullptr);
  EXPECT_EQ(item("createFolderButton"), nullptr);
  EXPECT_NE(item("saveButton"), nullptr);
}

TEST_F(FolderViewsTest, Screenshots) {
  const QString folderPath = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
  if (folderPath.isEmpty()) GTEST_SKIP() << "TAVREL_SCREENSHOT_DIR not set";
  ASSERT_TRUE(QDir().mkpath(folderPath));
  state.selectedFolderIndex = 1;
  messenger->set(state);
  FolderEntity edited = state.folders[1];
  const auto shoot = [&](const QString& name) {
    // Gives menus, dialogs and layout time to settle before the grab.
    QTest::qWait(350);
    EXPECT_TRUE(view->window()->grabWindow().save(folderPath + "/" + name + ".png")) << name.toStdString();
  };
  // Two languages, two themes and two sizes make eight rounds of six pictures, 48 files in all.
  // The suffix keeps their names apart, for example "dark_narrow_ru".
  for (AppLocale locale : {AppLocale::en, AppLocale::ru}) {
    LocaleSettings::instance().setLocale(locale);
    for (bool dark : {false, true}) {
      Theme::instance()->setDark(dark);
      for (QSize size : {QSize(1280, 800), QSize(420, 800)}) {
        const QString suffix = QStringLiteral("%1_%2_%3")
                                   .arg(dark ? "dark" : "light", size.width() > 768 ? "wide" : "narrow",
                                        locale == AppLocale::en ? "en" : "ru");
        if (size.width() > 768) {
          load(kRail, nullptr, size);
          click(item("folderItem_1"), Qt::RightButton);
          shoot("folder_rail_" + suffix);
        } else {
          // The narrow layout is put together here: folder tabs in a horizontal list above the
          // pin-ordering section, with the first tab's title taken from the translations.
          load("  MessengerFolders { id: folders; cubit: hostCubit }\n"
               "  Column { y: 16; width: parent.width; spacing: 16\n"
               "    ListView { objectName: \"tabs\"; x: 12; width: parent.width - 12; height: 24; orientation: ListView.Horizontal; spacing: 32\n"
               "      model: folders.model\n"
               "      delegate: FolderItem { required property int index; required property var model\n"
               "        objectName: \"tab_\" + index; wide: false; title: index === 0 ? t.folders.all : model.title\n"
               "        folderColor: model.isAll ? Theme.scheme.primary : model.folderColor; unreadCount: model.unreadCount\n"
               "        isSelected: index === folders.selectedFolderIndex; editable: !model.isAll; deletable: !model.isAll }\n"
               "    }\n"
               "    PinnedChatsSection { width: parent.width; height: 400; cubit: hostCubit; isPinOrdering: true }\n"
               "  }\n",
               nullptr, size);
          click(item("tab_2"), Qt::RightButton);
          shoot("folder_tabs_pins_" + suffix);
        }
        // The dialog states of this loop are locals instead of going through `keep`, which makes
        // the end of each round responsible for the view.
        FolderDialogState create(messenger, FolderDialogState::Create);
        openDialog("CreateFolderDialog", &create, size);
        shoot("create_folder_" + suffix);
        FolderDialogState update(messenger, FolderDialogState::Edit, edited);
        openDialog("UpdateFolderDialog", &update, size);
        shoot("update_folder_" + suffix);
        FolderDialogState remove(messenger, FolderDialogState::Delete, edited);
        openDialog("DeleteFolderDialog", &remove, size);
        shoot("delete_folder_" + suffix);
        auto answering = std::make_shared<MembershipMessenger>();
        answering->set(state);
        SelectFoldersDialogState select(answering, 1);
        openDialog("SelectFoldersDialog", &select, size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !select.loading(); }));
        shoot("select_folders_" + suffix);
        MessengerState onlyAll = state;
        onlyAll.folders = {state.folders[0]};
        answering->set(onlyAll);
        SelectFoldersDialogState none(answering, 1);
        openDialog("SelectFoldersDialog", &none, size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !none.loading(); }));
        shoot("select_folders_empty_" + suffix);
        view->window()->close();
        // The view is a fixture member and would outlive this round's local states and holder, so
        // it is destroyed before they go out of scope.
        view.reset();
      }
    }
  }
}

}  // namespace
