#include "e2e/rows.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// The chat list row of that title found through the search, and its menu by a secondary click.
void openRowMenu(Program& p, const QString& title) {
  QQuickItem* field = p.await("searchField");
  ASSERT_NE(field, nullptr);
  field->setProperty("text", QString());
  ASSERT_TRUE(p.typeInto(field, title));
  QQuickItem* row = nullptr;
  ASSERT_TRUE(waitFor([&] { return (row = chatRow(p, title)) != nullptr; }, 5s)) << "no row " << title.toStdString();
  p.click(row, Qt::RightButton);
  ASSERT_NE(p.await("chatMenuEntries"), nullptr);
}

// A chat row's own value (isPinned, isMuted, ...), read from the row's item.
QVariant rowValue(Program& p, const QString& title, const char* name) {
  for (QQuickItem* item = chatRow(p, title); item; item = item->parentItem()) {
    const QVariant value = item->property(name);
    if (value.isValid()) return value;
  }
  return {};
}

// Whether a DELETE under that path reached the server since the mark.
bool deleted(Program& p, qsizetype since, const QString& under) {
  const QJsonArray all = p.server().requests();
  for (qsizetype i = since; i < all.size(); ++i) {
    const QJsonObject r = all[i].toObject();
    if (r["method"].toString() == "DELETE" && r["path"].toString().startsWith(under)) return true;
  }
  return false;
}

// The screen the wide right pane shows, by its objectName.
QString rightPane(Program& p) {
  QQuickItem* pane = p.shown("rightPane");
  auto* item = pane ? pane->property("item").value<QQuickItem*>() : nullptr;
  return item ? item->objectName() : QString();
}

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
      {"home", "chat row menu → Pin, then Unpin", "the chat is pinned, then unpinned", both,
       [](Program& p) {
         for (const bool pinned : {true, false}) {
           SCOPED_TRACE(pinned ? "pin" : "unpin");
           openRowMenu(p, "engineering");
           ASSERT_TRUE(p.click("chatMenuPin"));
           EXPECT_TRUE(p.gone("chatMenuEntries"));
           EXPECT_TRUE(waitFor([&] { return rowValue(p, "engineering", "isPinned").toBool() == pinned; }, 5s));
         }
       }},
      {"home", "channel row menu → Mute, then Unmute", "the server mutes, then unmutes the channel", both,
       [](Program& p) {
         for (const bool muted : {true, false}) {
           SCOPED_TRACE(muted ? "mute" : "unmute");
           openRowMenu(p, "engineering");
           const auto since = p.mark();
           ASSERT_TRUE(p.click("chatMenuMute"));
           EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/users/me/subscriptions/properties", "is_muted"); }, 5s));
           EXPECT_TRUE(waitFor([&] { return rowValue(p, "engineering", "isMuted").toBool() == muted; }, 5s));
         }
       }},
      {"home", "channel row menu → Create topic", "the new-topic dialog; Escape closes it", both,
       [](Program& p) {
         openRowMenu(p, "general");
         ASSERT_TRUE(p.click("chatMenuCreateTopic"));
         EXPECT_NE(p.await("createTopicDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("createTopicDialog"));
       }},
      {"home", "search, then clear", "only matching chats are listed; clearing lists them all again", both,
       [](Program& p) {
         QQuickItem* field = p.await("searchField");
         ASSERT_NE(field, nullptr);
         ASSERT_TRUE(p.typeInto(field, "othel"));
         EXPECT_TRUE(waitFor([&] { return chatRow(p, "Othello") && chatRow(p, "general") == nullptr; }, 5s));
         ASSERT_TRUE(p.click("clearSearch"));
         EXPECT_TRUE(waitFor([&] { return text(field).isEmpty() && chatRow(p, "general") != nullptr; }, 5s));
       }},
      {"home", "my activity (header, then each entry)", "the entry's list (wide: beside the chats)", wideOnly,
       [](Program& p) {
         ASSERT_TRUE(p.click("myActivityHeader"));
         for (const auto& [entry, view] : std::vector<std::pair<QString, QString>>{
                  {"activityEntry1", "starredPage"}, {"activityEntry2", "mentionsPage"},
                  {"activityEntry3", "reactionsPage"}, {"activityEntry4", "draftsPage"}, {"activityEntry0", "chatView"}}) {
           SCOPED_TRACE(entry.toStdString());
           ASSERT_TRUE(p.click(entry));
           EXPECT_TRUE(waitFor([&] { return p.shown(view) != nullptr; }, 5s)) << rightPane(p).toStdString();
         }
         ASSERT_TRUE(p.click("myActivityHeader"));
         EXPECT_TRUE(p.gone("activityEntry1"));
       }},
      {"home", "my activity tab, then each entry", "the entry's page", narrowOnly,
       [](Program& p) {
         for (const auto& [entry, screen] : std::vector<std::pair<QString, QString>>{
                  {"activityEntry1", "starredPage"}, {"activityEntry2", "mentionsPage"},
                  {"activityEntry3", "reactionsPage"}, {"activityEntry4", "draftsPage"}, {"activityEntry0", "chatView"}}) {
           SCOPED_TRACE(entry.toStdString());
           ASSERT_TRUE(p.click("bottomBarItem_0"));
           ASSERT_NE(p.await("myActivity"), nullptr);
           ASSERT_TRUE(p.click(entry));
           EXPECT_NE(p.await(screen), nullptr);
           p.home();
         }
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
      {"home", "folder + → name, Create; the folder; its menu → Edit, Pin order, Delete",
       "the folder is made on the server and listed (empty); edit dialog; pin ordering ends with Save; "
       "deleted on the server after the question",
       both,
       [](Program& p) {
         const QString add = p.narrow() ? "addFolderTab" : "createFolderButton";
         const QString folder = p.narrow() ? "folderTab_1" : "folderItem_1";
         auto since = p.mark();
         ASSERT_TRUE(p.click(add));
         QQuickItem* name = p.await("folderNameField");
         ASSERT_TRUE(p.typeInto(name, "walk folder"));
         ASSERT_NE(p.await("createFolderDialog"), nullptr);
         ASSERT_TRUE(p.click("folderSubmitButton"));
         EXPECT_TRUE(p.gone("createFolderDialog"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/folders/", "walk folder"); }, 5s));
         ASSERT_NE(p.await(folder), nullptr);
         p.click(folder);
         EXPECT_NE(p.await("folderIsEmpty"), nullptr);

         p.click(p.shown(folder), Qt::RightButton);
         ASSERT_TRUE(p.click("editFolderButton"));
         EXPECT_NE(p.await("updateFolderDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("updateFolderDialog"));

         p.click(p.shown(folder), Qt::RightButton);
         ASSERT_TRUE(p.click("orderPinningButton"));
         ASSERT_TRUE(p.click("savePinOrder"));
         EXPECT_TRUE(p.gone("savePinOrder"));

         p.click(p.shown(folder), Qt::RightButton);
         ASSERT_TRUE(p.click("deleteFolderButton"));
         ASSERT_NE(p.await("deleteFolderDialog"), nullptr);
         since = p.mark();
         ASSERT_TRUE(p.click("deleteButton"));
         EXPECT_TRUE(waitFor([&] { return deleted(p, since, "/tavrel/v1/folders/"); }, 5s));
         EXPECT_TRUE(p.gone(folder));
         EXPECT_TRUE(waitFor([&] { return p.shown("chatRow") != nullptr; }, 5s)) << "back on all chats";
       }},
  };
}

}  // namespace
}  // namespace e2e
