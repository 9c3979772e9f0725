/*
 * Checks which entries of the chat list are marked as open, and whom the two people pickers offer.
 * The rows act through the interface, then read the properties and models of the live QML items.
 * Highlights are gathered into one list, so comparing it with a one-element list proves both that
 * the right entry is marked and that no other shown entry is.
 */
#include "e2e/rows.h"

#include "features/profile/profile_cubit.h"

#include <QAbstractItemModel>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// The titles of the highlighted chat rows and topic rows ("topic name") shown now.
QStringList highlightedRows(Program& p) {
  QStringList out;
  for (QQuickItem* row : p.allShown(QStringLiteral("chatRow"))) {
    // The title and the highlight sit on an ancestor of the row. The climb ends at the nearest
    // item that has displayTitle, so each row adds at most one entry.
    for (QQuickItem* item = row; item; item = item->parentItem()) {
      if (!item->property("displayTitle").isValid()) continue;
      if (item->property("highlighted").toBool()) out << item->property("displayTitle").toString();
      break;
    }
  }
  // A std::function, because the lambda has to call itself by name. A hidden item ends the
  // descent, so topics folded away under it are not counted.
  std::function<void(QQuickItem*)> topics = [&](QQuickItem* item) {
    if (!item || !item->isVisible()) return;
    if (item->objectName().startsWith(QLatin1String("topicItem_")) && item->property("selected").toBool()) {
      out << QStringLiteral("topic ") + item->property("topicName").toString();
    }
    for (QQuickItem* child : item->childItems()) topics(child);
  };
  topics(p.view()->contentItem());
  return out;
}

// The chat list item (not its row) of the chat of that title.
QQuickItem* chatItem(Program& p, const QString& title) {
  // Null when no such row is shown, or when no ancestor has a displayTitle.
  QQuickItem* item = chatRow(p, title);
  while (item && !item->property("displayTitle").isValid()) item = item->parentItem();
  return item;
}

// The people a picker (dm, group) lists, by user id, once they have loaded.
QStringList pickerRows(Program& p, const QString& prefix) {
  // The prefix picks the picker: "dm" looks for dmList, "group" for groupList.
  QQuickItem* list = p.await(prefix + "List");
  if (!list) return {};
  auto* model = list->property("model").value<QAbstractItemModel*>();
  if (!model) return {};
  // Running out of time is no failure here: the rows present by then are returned, and the
  // caller's checks judge them.
  waitFor([&] { return model->rowCount() > 1; }, 5s);
  // roleNames() maps numbers to names, so key() searches it backwards, giving -1 if there is no
  // userId role.
  const int role = model->roleNames().key("userId", -1);
  QStringList ids;
  for (int row = 0; row < model->rowCount(); ++row) ids << model->index(row, 0).data(role).toString();
  return ids;
}

// Selection and people pickers on the home.
E2E_TABLE(selection, Stage::signedIn) {
  return {
      {"home", "a channel's topic, then a topic of the same name in another channel, then a direct chat",
       "one row is highlighted: the topic opened last, then the direct chat", wideOnly,
       [](Program& p) {
         // Gives engineering a topic named like the one in general, so that a highlight matched by
         // name alone would mark both.
         p.server().injectMessage({{"sender", "othello@tavrel.test"},
                                   {"type", "stream"},
                                   {"to", "engineering"},
                                   {"topic", "welcome"},
                                   {"content", "<p>welcome to engineering</p>"}});
         openTopic(p, "general", "welcome");
         EXPECT_TRUE(waitFor([&] { return highlightedRows(p).contains("topic welcome"); }, 3s))
             << highlightedRows(p).join(", ").toStdString();
         openTopic(p, "engineering", "welcome");
         // The general channel's topics unfolded beside the engineering ones.
         QQuickItem* general = chatItem(p, "general");
         ASSERT_NE(general, nullptr);
         // The toggle would fold a row that is already unfolded, so it is clicked only when
         // needed.
         if (!general->property("itemState").value<QObject*>()->property("isExpanded").toBool()) {
           p.click(firstNamed(general, "chatExpandToggle"));
         }
         // Both topics must be on screen first: with one folded away, a wrong second highlight
         // would go unseen below.
         ASSERT_TRUE(waitFor([&] { return p.allShown("topicItem_welcome").size() == 2; }, 5s))
             << p.allShown("topicItem_welcome").size();
         EXPECT_TRUE(waitFor([&] { return highlightedRows(p) == QStringList{"topic welcome"}; }, 3s))
             << highlightedRows(p).join(", ").toStdString();
         QQuickItem* open = nullptr;
         for (QQuickItem* topic : p.allShown("topicItem_welcome")) {
           if (topic->property("selected").toBool()) open = topic;
         }
         ASSERT_NE(open, nullptr);
         ASSERT_NE(chatItem(p, "engineering"), nullptr);
         // The two topics yield the same text, so only the chat id tells which of them is
         // selected.
         EXPECT_EQ(open->property("chatId"), chatItem(p, "engineering")->property("chatId"));
         openDirect(p, "Othello");
         EXPECT_TRUE(waitFor([&] { return highlightedRows(p) == QStringList{"Othello Moreau"}; }, 3s))
             << highlightedRows(p).join(", ").toStdString();
       }},
      {"home", "create-chat → Start chat, then New group chat",
       "both list the bot; Start chat lists the user (a chat with oneself), the group does not", both,
       [](Program& p) {
         const QString self = QString::number(holder<ProfileCubit>()->state().user->userId);
         const QString bot = QString::number(p.server().user("welcome-bot@tavrel.test").userId);
         ASSERT_TRUE(p.click(p.narrow() ? "createChatNarrow" : "createChatWide"));
         ASSERT_TRUE(p.click("createChatMenuStartChat"));
         ASSERT_NE(p.await("createDmChatDialog"), nullptr);
         QStringList rows = pickerRows(p, "dm");
         EXPECT_TRUE(rows.contains(bot)) << rows.join(", ").toStdString();
         EXPECT_TRUE(rows.contains(self)) << rows.join(", ").toStdString();
         p.key(Qt::Key_Escape);
         ASSERT_TRUE(p.gone("createDmChatDialog"));
         ASSERT_TRUE(p.click(p.narrow() ? "createChatNarrow" : "createChatWide"));
         ASSERT_TRUE(p.click("createChatMenuCreateGroupChat"));
         ASSERT_NE(p.await("createGroupChatDialog"), nullptr);
         rows = pickerRows(p, "group");
         EXPECT_TRUE(rows.contains(bot)) << rows.join(", ").toStdString();
         // The bot found just above shows that the list has loaded; an empty list would lack the
         // user too.
         EXPECT_FALSE(rows.contains(self)) << rows.join(", ").toStdString();
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("createGroupChatDialog"));
       }},
  };
}

}  // namespace
}  // namespace e2e
