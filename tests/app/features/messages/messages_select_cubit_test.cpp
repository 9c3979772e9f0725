/*
 * Drives one MessagesSelectCubit through a run of calls and checks select mode and the selected
 * messages after them. The first test walks a table of steps over a single cubit, so each row
 * starts from what the row before it left. The second counts stateChanged signals, then switches
 * organizations to see when the list is kept or dropped.
 */
#include "features/messages/messages_select_cubit.h"

#include "../chat/conversation_fakes.h"

#include <gtest/gtest.h>

using conversation_testing::directMessage;

namespace {

// Keeps the order of selectedMessages, so comparing two results checks order as well as
// membership.
QList<qint64> ids(const MessagesSelectCubit& cubit) {
  QList<qint64> out;
  for (const auto& m : cubit.state().selectedMessages) out.append(m.id);
  return out;
}

}  // namespace

// Each step of the selection's life, and what it leaves: select mode and the ids in order.
TEST(MessagesSelectCubit, StepsOfSelectionAndForwardList) {
  MessagesSelectCubit cubit;
  EXPECT_FALSE(cubit.isSelectMode());
  EXPECT_TRUE(ids(cubit).isEmpty());

  const MessageEntity m1 = directMessage(1, {1, 2});
  const MessageEntity m2 = directMessage(2, {1, 2});
  const MessageEntity m3 = directMessage(3, {1, 2});
  // Shares id 2 with m2 but differs in content, so the toggle that removes it shows that matching
  // goes by id.
  MessageEntity m2Again = directMessage(2, {1, 2});
  m2Again.content = QStringLiteral("<p>another copy</p>");

  const struct {
    const char* step;
    std::function<void()> run;
    bool selectMode;
    QList<qint64> ids;
  } steps[] = {
      {"menu starts select mode", [&] { cubit.setSelectMode(true, m1); }, true, {1}},
      {"toggle adds", [&] { cubit.toggleMessageSelection(m2); }, true, {1, 2}},
      {"toggle adds", [&] { cubit.toggleMessageSelection(m3); }, true, {1, 2, 3}},
      {"another object with the same id removes it", [&] { cubit.toggleMessageSelection(m2Again); }, true, {1, 3}},
      {"selecting again puts it at the end", [&] { cubit.toggleMessageSelection(m2); }, true, {1, 3, 2}},
      {"Escape keeps the list", [&] { cubit.setSelectMode(false); }, false, {1, 3, 2}},
      {"forward list replaces it", [&] { cubit.setForwardMessages({m3, m1}); }, false, {3, 1}},
      {"cancel empties it", [&] { cubit.clearForwardMessages(); }, false, {}},
      {"toggle starts select mode", [&] { cubit.toggleMessageSelection(m1); }, true, {1}},
      {"a double toggle empties it, select mode stays", [&] { cubit.toggleMessageSelection(m1); }, true, {}},
  };
  // EXPECT lets later rows run after a failure, but they then start from the wrong state, so read
  // the first failure first.
  for (const auto& s : steps) {
    s.run();
    EXPECT_EQ(cubit.isSelectMode(), s.selectMode) << s.step;
    EXPECT_EQ(ids(cubit), s.ids) << s.step;
  }
}

TEST(MessagesSelectCubit, EveryChangeNotifiesAndAnotherOrganizationEmptiesTheForwardList) {
  MessagesSelectCubit cubit;
  int notified = 0;
  QObject::connect(&cubit, &CubitBase::stateChanged, [&] { ++notified; });
  // The second call changes nothing, yet a signal is expected for it too, hence 2.
  cubit.setSelectMode(false);
  cubit.setSelectMode(false);
  EXPECT_EQ(notified, 2);

  cubit.onOrganizationSelected(1);
  cubit.setForwardMessages({directMessage(5, {1, 2})});
  // Selecting organization 1 again must keep the one message; only the move to 2 drops it.
  cubit.onOrganizationSelected(1);
  EXPECT_EQ(cubit.selectedCount(), 1);
  cubit.onOrganizationSelected(2);
  EXPECT_EQ(cubit.selectedCount(), 0);
  EXPECT_FALSE(cubit.isSelectMode());
}
