#include "features/conversation/conversation_actions.h"

#include "features/messages/messages_select_cubit.h"

#include "../../features/chat/conversation_fakes.h"
#include "../../features/forward_message/forward_fakes.h"
#include "support/await.h"

#include <gtest/gtest.h>

using testing_support::await;

// Shift+N moves on only without text focus and without Alt, Control or Meta.
TEST(ConversationActions, NextUnreadTopicGating) {
  const struct {
    bool textFocus;
    Qt::KeyboardModifiers modifiers;
    bool opens;
  } rows[] = {
      {false, Qt::ShiftModifier, true},
      {false, Qt::NoModifier, true},
      {true, Qt::ShiftModifier, false},
      {false, Qt::ShiftModifier | Qt::AltModifier, false},
      {false, Qt::ShiftModifier | Qt::ControlModifier, false},
      {false, Qt::ShiftModifier | Qt::MetaModifier, false},
  };
  for (const auto& row : rows) {
    int opened = 0;
    NextUnreadTopicAction action([&] { return row.textFocus; }, [&] { ++opened; });
    action.invoke(row.modifiers);
    EXPECT_EQ(opened, row.opens ? 1 : 0) << row.textFocus << ' ' << int(row.modifiers);
  }
}

// Escape: in select mode it ends select mode and drops the selection (no forward is left
// pending); outside
// it closes the selected chat, and does nothing when none is open.
TEST(ConversationActions, EscapeEndsSelectModeOrClosesTheChat) {
  auto select = std::make_shared<MessagesSelectCubit>();
  auto messenger = std::make_shared<forward_testing::SettableMessenger>();
  ConversationActions actions;
  actions.setMessagesSelectCubit(select.get());
  actions.setMessengerCubit(messenger.get());

  select->setSelectMode(true, conversation_testing::directMessage(1, {1, 2}));
  select->toggleMessageSelection(conversation_testing::directMessage(2, {1, 2}));
  select->toggleMessageSelection(conversation_testing::directMessage(3, {1, 2}));
  MessengerState s;
  s.selectedChat = forward_testing::chat(7, "Ann");
  messenger->set(s);

  actions.escape();
  EXPECT_FALSE(select->isSelectMode());
  EXPECT_EQ(select->selectedCount(), 0);
  EXPECT_TRUE(messenger->state().selectedChat);

  int changes = 0;
  QObject::connect(messenger.get(), &CubitBase::stateChanged, [&] { ++changes; });
  actions.escape();
  EXPECT_FALSE(messenger->state().selectedChat);
  EXPECT_EQ(changes, 1);
  actions.escape();  // nothing selected and no member ids: nothing happens
  EXPECT_EQ(changes, 1);
}

TEST(ConversationActions, PasteActionSwallowsFailures) {
  int runs = 0;
  ChatPasteAction failing([&]() -> QCoro::Task<> {
    ++runs;
    throw std::runtime_error("clipboard gone");
    co_return;
  });
  EXPECT_NO_THROW(await(failing.invoke()));
  EXPECT_EQ(runs, 1);
}
