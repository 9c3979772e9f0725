#include "e2e/rows.h"

#include "features/messages/messages_select_cubit.h"
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// A message: its menu, select mode, what it shows (images).
// Wide only for now: in the narrow layout the chat list's rows shrink after
// returning home from a conversation, so a row tap opens nothing, and the
// image viewer does not yet take Escape there.
E2E_TABLE(message, Stage::signedIn) {
  return {
      {"message", "secondary click, then Escape", "the message menu opens; Escape closes only it", wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         openMessageMenu(p);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("messageContextMenu"));
         EXPECT_NE(p.shown("chatView"), nullptr) << "Escape closed the chat too";
       }},
      {"message menu", "Select, then Escape", "select mode ends with nothing kept to forward", wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         openMessageMenu(p);
         ASSERT_TRUE(p.click("actionSelect"));
         ASSERT_NE(p.await("messagesSelectAppBar"), nullptr);
         auto* select = holder<MessagesSelectCubit>();
         ASSERT_NE(select, nullptr);
         EXPECT_EQ(select->selectedCount(), 1);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("messagesSelectAppBar"));
         EXPECT_EQ(select->selectedCount(), 0) << "the selection was kept as a forward";
         EXPECT_EQ(p.shown("forwardHeader"), nullptr);
       }},
      {"message", "inline image", "the image viewer opens; Escape closes it", wideOnly,
       [](Program& p) {
         openTopic(p, "design", "icon set");
         QQuickItem* image = nullptr;
         ASSERT_TRUE(waitFor([&] { return (image = p.shown("authorizedImage")) && image->height() > 0; }, 10s));
         // The picture loads before it can be opened.
         QTest::qWait(1500);
         p.click(image);
         EXPECT_TRUE(waitFor([&] { return p.top() == "ImageFullScreen"; }, 5s)) << p.top().toStdString();
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(waitFor([&] { return p.top() != "ImageFullScreen"; }, 5s));
       }},
  };
}

}  // namespace
}  // namespace e2e
