#include "e2e/rows.h"

#include "features/channel_chat/channel_chat_cubit.h"
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// A channel, a topic and a direct conversation: the header, its ⋮ menu, the titles.
E2E_TABLE(conversation, Stage::signedIn) {
  return {
      {"channel", "info panel button", "the channel's info in the panel; again closes it", wideOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::channelInfo; }, 3s));
         EXPECT_NE(p.await("channelInfoPanel"), nullptr);
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::closed; }, 3s));
       }},
      {"direct chat", "info panel button", "the partner's info in the panel", wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::dmInfo; }, 3s));
         EXPECT_NE(p.await("privateInfoPanel"), nullptr);
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::closed; }, 3s));
       }},
      {"channel", "⋮ → Add to folder", "the folder choice opens", wideOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         openHeaderMenu(p);
         ASSERT_TRUE(p.click("menuAddToFolder"));
         EXPECT_NE(p.await("selectFoldersDialog"), nullptr);
         EXPECT_TRUE(p.gone("chatContextMenu"));
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("selectFoldersDialog"));
       }},
      {"channel", "⋮ → Create topic, name, Enter, type", "the new topic opens and takes the typed text", wideOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         openHeaderMenu(p);
         ASSERT_TRUE(p.click("menuCreateTopic"));
         QQuickItem* name = p.await("topicName");
         ASSERT_NE(name, nullptr);
         ASSERT_TRUE(p.typeInto(name, "fresh topic"));
         p.key(Qt::Key_Return);
         auto* cubit = holder<ChannelChatCubit>();
         ASSERT_TRUE(waitFor([&] { return cubit->topicName() == "fresh topic"; }, 5s)) << cubit->topicName().toStdString();
         // Typing at once, as a person would.
         p.type("first words");
         QTest::qWait(800);
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         EXPECT_EQ(text(field), "first words");
       }},
      {"channel", "⋮ then Escape", "only the menu closes; the pane still follows the chat list", wideOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         openHeaderMenu(p);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("chatContextMenu"));
         EXPECT_NE(p.shown("channelChatView"), nullptr) << "Escape closed more than the menu";
         openDirect(p, "Othello");
         EXPECT_EQ(p.shown("channelChatView"), nullptr);
       }},
      {"channel", "title", "the channel's info page", narrowOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         ASSERT_TRUE(p.click("channelTitleMobile"));
         EXPECT_TRUE(waitFor([&] { return p.top() == "InfoPage"; }, 5s)) << p.top().toStdString();
       }},
      {"direct chat", "title", "the partner's info page", narrowOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         ASSERT_TRUE(p.click("chatTitleTapArea"));
         EXPECT_TRUE(waitFor([&] { return p.top() == "InfoPage"; }, 5s)) << p.top().toStdString();
       }},
  };
}

}  // namespace
}  // namespace e2e
