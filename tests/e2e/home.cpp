#include "e2e/rows.h"


#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// The home: chat list rows and their menu, the create-chat menu, the folders.
E2E_TABLE(home, Stage::signedIn) {
  return {
      {"home", "channel row", "the channel opens (wide: right pane; narrow: topics, then the topic)", both,
       [](Program& p) { openChannel(p, "general", "welcome"); }},
      {"home", "create-chat button → each entry", "the start-chat, new channel and group dialogs", both,
       [](Program& p) {
         for (const auto& [entry, dialog] : std::vector<std::pair<QString, QString>>{
                  {"createChatMenuStartChat", "createDmChatDialog"},
                  {"createChatMenuCreateChannel", "createChannelDialog"},
                  {"createChatMenuCreateGroupChat", "createGroupChatDialog"}}) {
           SCOPED_TRACE(entry.toStdString());
           ASSERT_TRUE(p.click(p.narrow() ? "createChatNarrow" : "createChatWide"));
           ASSERT_NE(p.await("createChatMenu"), nullptr);
           ASSERT_TRUE(p.click(entry));
           EXPECT_NE(p.await(dialog), nullptr);
           EXPECT_TRUE(p.gone("createChatMenu"));
           p.key(Qt::Key_Escape);
           EXPECT_TRUE(p.gone(dialog)) << "Escape left the dialog open";
         }
       }},
      {"home", "create-chat button, then Escape", "only the menu closes", both,
       [](Program& p) {
         ASSERT_TRUE(p.click(p.narrow() ? "createChatNarrow" : "createChatWide"));
         ASSERT_NE(p.await("createChatMenu"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("createChatMenu"));
         EXPECT_NE(p.shown("listPane"), nullptr);
       }},
      {"home", "chat row, secondary click → Read all", "the channel is marked read on the server", both,
       [](Program& p) {
         QQuickItem* field = p.await("searchField");
         ASSERT_TRUE(p.typeInto(field, "engineering"));
         QQuickItem* row = nullptr;
         ASSERT_TRUE(waitFor([&] { return (row = chatRow(p, "engineering")) != nullptr; }, 5s));
         const auto since = p.mark();
         p.click(row, Qt::RightButton);
         ASSERT_NE(p.await("chatMenuEntries"), nullptr);
         ASSERT_TRUE(p.click("chatMenuReadAll"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/mark_stream_as_read") ||
                                          p.requested(since, "POST", "/messages/flags/narrow", "read"); }, 5s));
         EXPECT_TRUE(p.gone("chatMenuEntries"));
       }},
      {"home", "chat row, secondary click → Add to folder", "the folder choice opens", both,
       [](Program& p) {
         QQuickItem* field = p.await("searchField");
         ASSERT_TRUE(p.typeInto(field, "general"));
         QQuickItem* row = nullptr;
         ASSERT_TRUE(waitFor([&] { return (row = chatRow(p, "general")) != nullptr; }, 5s));
         p.click(row, Qt::RightButton);
         ASSERT_TRUE(p.click("chatMenuAddToFolder"));
         EXPECT_NE(p.await("selectFoldersDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("selectFoldersDialog"));
       }},
      {"home", "folder rail +", "the new-folder dialog", wideOnly,
       [](Program& p) {
         ASSERT_TRUE(p.click("createFolderButton"));
         EXPECT_NE(p.await("createFolderDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("createFolderDialog"));
       }},
      {"home", "folder tab +", "the new-folder dialog", narrowOnly,
       [](Program& p) {
         ASSERT_TRUE(p.click("addFolderTab"));
         EXPECT_NE(p.await("createFolderDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("createFolderDialog"));
       }},
  };
}

}  // namespace
}  // namespace e2e
