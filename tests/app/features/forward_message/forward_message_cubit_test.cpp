/*
 * Checks the chat filtering behind the forward dialog at three levels: the cubit's title search,
 * the free function that narrows chats by folder tab, and the dialog state that combines both. All
 * three start from the same four chats and three folders. The first two tests work on plain
 * values, while the last pushes states through a settable messenger and reads the resulting rows
 * from the dialog.
 */
#include "features/forward_message/forward_message_cubit.h"

#include "features/forward_message/forward_message_dialog_state.h"
#include "features/messenger/messenger_state.h"

#include "forward_fakes.h"

#include <gtest/gtest.h>

using forward_testing::chat;
using forward_testing::folder;

namespace {

QStringList titles(const QList<ChatEntity>& chats) {
  QStringList out;
  for (const auto& c : chats) out << c.displayTitle;
  return out;
}

MessengerState stateWithFolders() {
  MessengerState s;
  s.chats = {chat(1, "Design"), chat(2, "Backend", ChatType::channel), chat(3, "Anna Design"), chat(4, "Ops")};
  // Work lists 4 before 2, the reverse of the chats, so a result in folder order would show up as
  // Ops, Backend.
  s.folders = {folder("All", {}, FolderSystemType::all), folder("Work", {4, 2}), folder("Empty", {})};
  return s;
}

}  // namespace

TEST(ForwardMessageCubit, FiltersByLowerCaseTitleKeepingOrder) {
  ForwardMessageCubit cubit;
  EXPECT_TRUE(cubit.isInitial());
  const QList<ChatEntity> chats = stateWithFolders().chats;
  const struct {
    QString query;
    QStringList kept;
  } rows[] = {
      {"", {"Design", "Backend", "Anna Design", "Ops"}},
      {"design", {"Design", "Anna Design"}},
      {"sign", {"Design", "Anna Design"}},       // inside a word
      {"Design", {}},                            // the query is taken as given
      {" ops", {}},                              // spaces too
      {"zzz", {}},
  };
  for (const auto& row : rows) {
    // One cubit serves the rows in turn and is given the full list again, so a query that kept
    // nothing leaves no trace in the next.
    cubit.applyChatFilter(chats, row.query);
    EXPECT_FALSE(cubit.isInitial());
    EXPECT_EQ(titles(cubit.chats()), row.kept) << row.query.toStdString();
  }
}

TEST(ForwardMessageCubit, FolderTabsFilterTheWholeList) {
  const MessengerState s = stateWithFolders();
  const struct {
    int tab;
    QStringList kept;
  } rows[] = {
      {-1, {"Design", "Backend", "Anna Design", "Ops"}},
      {0, {"Design", "Backend", "Anna Design", "Ops"}},
      {1, {"Backend", "Ops"}},  // the list's order, not the folder's
      {2, {}},
      {3, {"Design", "Backend", "Anna Design", "Ops"}},
  };
  // Only tabs 1 and 2 name a created folder here; -1, the All tab at 0 and 3, past the end, keep
  // the four chats.
  for (const auto& row : rows) EXPECT_EQ(titles(folderFilteredChats(s, row.tab)), row.kept) << row.tab;

  // No folders loaded: every tab index means all chats.
  MessengerState none = s;
  none.folders.clear();
  EXPECT_EQ(folderFilteredChats(none, 1).size(), 4);
}

// The dialog opens on the messenger's folder, trims and lower-cases the search,
// follows new messenger states and falls back to "All" when its folder goes.
TEST(ForwardMessageDialogState, FiltersFollowTheMessenger) {
  auto messenger = std::make_shared<forward_testing::SettableMessenger>();
  MessengerState s = stateWithFolders();
  s.selectedFolderIndex = 1;
  // The state goes in before the dialog is built, because the first checks expect tab 1 and its
  // rows straight after construction.
  messenger->set(s);
  ForwardMessageDialogState::Holders holders;
  holders.messenger = messenger;
  ForwardMessageDialogState dialog(holders, std::nullopt, {}, std::nullopt);
  auto shown = [&] {
    QStringList out;
    for (const auto& c : dialog.chats()->rows()) out << c.displayTitle;
    return out;
  };
  EXPECT_TRUE(dialog.loaded());
  EXPECT_EQ(dialog.selectedTabIndex(), 1);
  EXPECT_EQ(dialog.folderTitles(), (QStringList{"All", "Work", "Empty"}));
  EXPECT_EQ(shown(), (QStringList{"Backend", "Ops"}));

  dialog.selectTab(0);
  dialog.setSearchText(QStringLiteral("  DESIGN "));
  EXPECT_EQ(shown(), (QStringList{"Design", "Anna Design"}));

  s.chats.append(chat(5, "Design review"));
  s.folders = {folder("All", {}, FolderSystemType::all)};
  messenger->set(s);
  EXPECT_EQ(shown(), (QStringList{"Design", "Anna Design", "Design review"}));

  dialog.setSearchText(QString());
  dialog.selectTab(1);  // a tab beyond the folders lists everything
  EXPECT_EQ(shown().size(), 5);
  s.folders = {folder("All", {}, FolderSystemType::all), folder("Work", {4, 2})};
  // Index 1 was out of range a moment ago; once Work is back it filters again, down to chats 2 and
  // 4.
  messenger->set(s);
  EXPECT_EQ(dialog.selectedTabIndex(), 1);
  EXPECT_EQ(shown(), (QStringList{"Backend", "Ops"}));
  s.folders = {folder("All", {}, FolderSystemType::all)};
  messenger->set(s);
  EXPECT_EQ(dialog.selectedTabIndex(), 0);
  EXPECT_EQ(shown().size(), 5);
}
