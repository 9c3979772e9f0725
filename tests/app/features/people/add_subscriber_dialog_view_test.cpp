// The add-participants dialog on screen: choosing, searching, one request for a
// double press, the refusal line, and pictures.

#include "features/channel_info/add_subscriber_dialog_state.h"
#include "features/channel_info/channel_members_info_cubit.h"
#include "support/await.h"

#include "people_fakes.h"
#include "people_view_support.h"

#include <gtest/gtest.h>

using people_testing::person;
using testing_support::await;

namespace {

class AddSubscriberDialogView : public ::testing::Test {
 protected:
  // Loading user 1 makes Iago the only member. With the deactivated user 5 also left out, the
  // dialog has 2, 3, 4 and 6 to offer.
  void SetUp() override {
    people->people = {person(1, "Iago Rossi", "iago@x"),       person(2, "Anna Karenina", "anna@x"),
                      person(3, "Boris Petrov", "boris@x"),    person(4, "Channel Bot", "bot@x"),
                      person(5, "Yorick Jester", "yorick@x", false), person(6, "Dmitri Karamazov", "dmitri@x")};
    await(cubit->getUsers({1}));
  }
  bool open(QSize size = {1280, 800}) {
    // The view works on a raw pointer to the state, so it is closed before the assignment below
    // destroys the old state.
    host.close();
    const QList<DmUserEntity> all = await(cubit->getAllUsersForDialog());
    state = std::make_unique<AddSubscriberToChannelDialogState>(QStringLiteral("design"), all, cubit->loadedUsers(),
                                                                cubit.get());
    return host.open("AddSubscriberToChannelDialog { objectName: \"dialog\"; dialogState: hostState }", state.get(),
                     size);
  }
  QString addText() { return host.item("addSubscriberAdd")->property("text").toString(); }

  conversation_testing::Holders holders;
  std::shared_ptr<people_testing::PeopleRepository> people = std::make_shared<people_testing::PeopleRepository>();
  std::unique_ptr<ChannelMembersInfoCubit> cubit = std::make_unique<ChannelMembersInfoCubit>(
      std::make_shared<GetUsersUseCase>(people), std::make_shared<GetAllPresencesUseCase>(people),
      std::make_shared<AddSubscribersToChannelUseCase>(people));
  std::unique_ptr<AddSubscriberToChannelDialogState> state;
  // Declared last and so destroyed first: the view goes before the state and the cubit it uses.
  people_testing::DialogHost host;
};

}  // namespace

// GoogleTest skips tests with the DISABLED_ prefix unless it is told to run them as well.
TEST_F(AddSubscriberDialogView, DISABLED_AChosenUserHiddenBySearchStillCountsAndADoublePressSendsOnce) {
  ASSERT_TRUE(open()) << host.errors.toStdString();
  EXPECT_EQ(addText(), QStringLiteral("Add (0)"));
  EXPECT_FALSE(host.item("addSubscriberAdd")->isEnabled());
  // Members and deactivated users are not offered.
  EXPECT_EQ(state->users()->rowCount(), 4);

  QQuickItem* boris = host.waitItem("addSubscriberRow_3");
  ASSERT_NE(boris, nullptr);
  host.click(boris);
  EXPECT_EQ(state->users()->rows().first().userId, 3);  // the ticked row goes first
  host.item("addSubscriberSearch")->forceActiveFocus();
  // The search ignores the leading spaces and the case, and matches inside words: "ann" is found
  // in "Anna" and in "Channel". Boris, who is ticked, drops out of the rows but not out of the
  // count.
  host.type("  ANN");
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->users()->rowCount() == 2; }));  // Anna, Channel Bot
  EXPECT_EQ(addText(), QStringLiteral("Add (1)"));

  // Keeps the request pending until release(), so the second click arrives while the first
  // submission is still running.
  people->hold = true;
  QQuickItem* add = host.item("addSubscriberAdd");
  host.click(add);
  host.click(add);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->isSubmitting(); }));
  EXPECT_FALSE(host.item("addSubscriberCancel")->isEnabled());
  people->release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.closed(); }));
  ASSERT_EQ(people->added.size(), 1);
  EXPECT_EQ(people->added[0].userIds, (QList<qint64>{3}));
}

TEST_F(AddSubscriberDialogView, ARefusalStaysUntilTheNextOneAndEscapeCloses) {
  ASSERT_TRUE(open()) << host.errors.toStdString();
  people->refusal = QStringLiteral("Insufficient permission");
  QQuickItem* anna = host.waitItem("addSubscriberRow_2");
  ASSERT_NE(anna, nullptr);
  host.click(anna);
  host.click(host.item("addSubscriberAdd"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.item("addSubscriberError") != nullptr; }));
  EXPECT_EQ(host.item("addSubscriberError")->property("text").toString(), QStringLiteral("Insufficient permission"));
  // The choice survives the refusal and the button stays enabled, so the user can try again
  // without ticking the row anew.
  EXPECT_EQ(addText(), QStringLiteral("Add (1)"));
  EXPECT_TRUE(host.item("addSubscriberAdd")->isEnabled());

  // Space toggles the keyboard's row in the list.
  QQuickItem* list = host.item("addSubscriberList");
  list->forceActiveFocus();
  QTest::keyClick(host.view->window(), Qt::Key_Space);
  // Going from 1 to 0 shows that the current row was Anna's, the ticked one; toggling another row
  // would have given 2.
  EXPECT_EQ(state->selectedCount(), 0);

  QTest::keyClick(host.view->window(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.closed(); }));
}

TEST_F(AddSubscriberDialogView, Pictures) {
  // Each call opens the dialog afresh with a new state, so the two toggles start from an empty
  // choice at each size. A null window reports that opening failed.
  people_testing::DialogHost::shoot("add_participants", [&](QSize size) -> QQuickWindow* {
    if (!open(size)) return nullptr;
    state->toggle(6);
    state->toggle(2);
    return host.view->window();
  });
  SUCCEED();
}
