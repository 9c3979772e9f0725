/*
 * Holds the steps that the end-to-end tables share, and the registry those tables enter themselves
 * in. A step drives the real window through Program, then waits on shown items, a cubit's state or
 * the server's request log, so that the next step starts from a settled screen. Chats are reached
 * by typing in the search field and picking a chatRow; where the layouts differ, a step branches
 * on Program::narrow(), since the narrow one opens pages and the wide one fills a pane. ASSERT
 * leaves only the step it stands in, so a caller runs on after a failed step unless it checks.
 */
#include "e2e/rows.h"

#include "features/channel_chat/channel_chat_cubit.h"
#include "features/messenger/messenger_cubit.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

#include <gtest/gtest.h>

namespace e2e {

namespace {

// A static inside a function is built on first use, so a table registered by a static object in
// another source file finds the vector ready, whatever order the files are initialized in.
std::vector<Table>& registered() {
  static std::vector<Table> all;
  return all;
}

}  // namespace

// Keeps the function without calling it, so no rows are built at registration.
AddTable::AddTable(const char* name, Stage stage, std::vector<Row> (*rows)()) {
  registered().push_back({name, stage, rows});
}

// Sorts a copy by stage and then by name, so the order of the tables does not depend on the order
// in which they were registered.
std::vector<Table> tables() {
  std::vector<Table> all = registered();
  std::stable_sort(all.begin(), all.end(), [](const Table& a, const Table& b) {
    return a.stage != b.stage ? a.stage < b.stage : std::string(a.name) < std::string(b.name);
  });
  return all;
}

// Qt keeps one handler per scheme for the whole process. A second object for the same scheme would
// take over from the first, and the end of either one removes the handler, so only one should live
// at a time.
OpenedUrls::OpenedUrls(const QString& scheme) : scheme_(scheme) {
  QDesktopServices::setUrlHandler(scheme_, this, "open");
}

OpenedUrls::~OpenedUrls() { QDesktopServices::unsetUrlHandler(scheme_); }

QString text(QQuickItem* item, const char* property) {
  return item ? item->property(property).toString() : QStringLiteral("<none>");
}

// The title may sit on a parent of the row, so the walk goes up to the first item with a non-empty
// displayTitle; the result is empty when there is none.
static QString rowTitle(QQuickItem* row) {
  for (QQuickItem* item = row; item; item = item->parentItem()) {
    const QString shownTitle = item->property("displayTitle").toString();
    if (!shownTitle.isEmpty()) return shownTitle;
  }
  return {};
}

// Of the shown rows whose title holds `title`, the one with the shortest title:
// the person's own chat before a group chat that names them too.
QQuickItem* chatRow(Program& p, const QString& title) {
  QQuickItem* best = nullptr;
  qsizetype bestLength = 0;
  for (QQuickItem* row : p.allShown(QStringLiteral("chatRow"))) {
    const QString shownTitle = rowTitle(row);
    if (!shownTitle.contains(title)) continue;
    // For "Iago", the row "Iago" (4 characters) wins over "Iago, Emilia" (12), whichever comes
    // first. Between equal lengths the earlier row stays.
    if (!best || shownTitle.size() < bestLength) {
      best = row;
      bestLength = shownTitle.size();
    }
  }
  return best;
}

// The shown rows' titles once they have stayed the same for 300 ms: a search
// fills its list in steps, and a row reused in between shows another chat.
static bool chatRowsSettle(Program& p) {
  QStringList last;
  QElapsedTimer still;
  still.start();
  // Any change in the titles starts the 300 ms again. An empty list never counts as settled, so it
  // ends in false after 10 s.
  return waitFor([&] {
    QStringList titles;
    for (QQuickItem* row : p.allShown(QStringLiteral("chatRow"))) titles.append(rowTitle(row));
    if (titles != last) {
      last = titles;
      still.restart();
    }
    return !titles.isEmpty() && still.elapsed() >= 300;
  }, 10s);
}

void openChat(Program& p, const QString& search, const QString& title) {
  QQuickItem* field = p.await(QStringLiteral("searchField"));
  ASSERT_NE(field, nullptr);
  // Emptied first, so that words left from an earlier search do not mix with the new ones.
  field->setProperty("text", QString());
  ASSERT_TRUE(p.typeInto(field, search));
  QQuickItem* row = nullptr;
  // Waits for a matching row before settling; otherwise the unchanged list from before the search
  // could already pass as settled.
  ASSERT_TRUE(waitFor([&] { return (row = chatRow(p, title)) != nullptr; }, 5s)) << "no row " << title.toStdString();
  chatRowsSettle(p);
  // Looked up again, because the row found before the list settled may by now show another chat.
  ASSERT_TRUE(waitFor([&] { return (row = chatRow(p, title)) != nullptr; }, 5s)) << "no row " << title.toStdString();
  p.click(row);
  // Narrow, the caller waits for what opens: openDirect for the "Chat" page, openChannel for the
  // topic it clicks.
  if (p.narrow()) return;
  // Wide: the pane changes to the chat picked (the one shown before can still be on screen).
  auto* messenger = holder<MessengerCubit>();
  ASSERT_TRUE(waitFor([&] {
    const auto& chat = messenger->state().selectedChat;
    return chat && chat->displayTitle.contains(title);
  }, 5s)) << "not picked: " << title.toStdString();
  // Cleared only after the pick is confirmed, so the full list is back for the next step.
  if (p.shown(QStringLiteral("clearSearch"))) p.click(QStringLiteral("clearSearch"));
}

// Finds the row by the same search as openChat, but leaves the search text in the field;
// makeFolder clears it when its chats are done.
void openRowMenu(Program& p, const QString& title) {
  QQuickItem* field = p.await(QStringLiteral("searchField"));
  ASSERT_NE(field, nullptr);
  field->setProperty("text", QString());
  ASSERT_TRUE(p.typeInto(field, title));
  QQuickItem* row = nullptr;
  ASSERT_TRUE(waitFor([&] { return (row = chatRow(p, title)) != nullptr; }, 5s)) << "no row " << title.toStdString();
  p.click(row, Qt::RightButton);
  ASSERT_NE(p.await(QStringLiteral("chatMenuEntries")), nullptr);
}

// Index 0 is the entry for all chats that makeFolder returns to, so 1 is the first folder after
// it.
QString folderItem(Program& p) { return p.narrow() ? QStringLiteral("folderTab_1") : QStringLiteral("folderItem_1"); }

// Expects no folder to exist yet: the wait for the item at index 1 would pass at once on an older
// folder.
void makeFolder(Program& p, const QString& name, const QStringList& chats) {
  ASSERT_TRUE(p.click(p.narrow() ? QStringLiteral("addFolderTab") : QStringLiteral("createFolderButton")));
  ASSERT_NE(p.await(QStringLiteral("createFolderDialog")), nullptr);
  ASSERT_TRUE(p.typeInto(p.await(QStringLiteral("folderNameField")), name));
  ASSERT_TRUE(p.click(QStringLiteral("folderSubmitButton")));
  ASSERT_TRUE(p.gone(QStringLiteral("createFolderDialog")));
  ASSERT_NE(p.await(folderItem(p)), nullptr);
  for (const QString& chat : chats) {
    openRowMenu(p, chat);
    ASSERT_TRUE(p.click(QStringLiteral("chatMenuAddToFolder")));
    QQuickItem* dialog = p.await(QStringLiteral("selectFoldersDialog"));
    ASSERT_NE(dialog, nullptr);
    QQuickItem* check = nullptr;
    ASSERT_TRUE(waitFor([&] {
      // The position of the new folder in the dialog is not assumed: the first eight entries are
      // compared by their text.
      for (int i = 0; i < 8 && !check; ++i) {
        QQuickItem* item = p.shown(QStringLiteral("folderCheck_%1").arg(i));
        if (item && text(item) == name) check = item;
      }
      return check != nullptr;
    }, 5s)) << "the folder is not offered";
    p.click(check);
    ASSERT_TRUE(waitFor([&] { return check->property("checked").toBool(); }, 2s));
    // Taken before the save, so that only this save can satisfy the wait. With 40 requests logged,
    // the search starts at index 40 and skips the POST of the chat before.
    const auto since = p.mark();
    // Searched inside the dialog, so a save button elsewhere in the window cannot be taken.
    p.click(firstNamed(dialog, QStringLiteral("saveButton")));
    ASSERT_TRUE(waitFor([&] { return p.requested(since, "POST", "/items/"); }, 5s));
    ASSERT_TRUE(p.gone(QStringLiteral("selectFoldersDialog")));
  }
  if (p.shown(QStringLiteral("clearSearch"))) p.click(QStringLiteral("clearSearch"));
  // Back on all chats.
  ASSERT_TRUE(p.click(p.narrow() ? QStringLiteral("folderTab_0") : QStringLiteral("folderItem_0")));
}

// Compares the start of the path, where Program::requested takes its end, so the caller need not
// know the id of what was deleted. Requests before `since` are ignored.
bool deleted(Program& p, qsizetype since, const QString& under) {
  const QJsonArray all = p.server().requests();
  for (qsizetype i = since; i < all.size(); ++i) {
    const QJsonObject r = all[i].toObject();
    if (r["method"].toString() == "DELETE" && r["path"].toString().startsWith(under)) return true;
  }
  return false;
}

// Deletes the folder at index 1 and expects that place to be empty afterwards, which suits a
// profile with a single folder.
void deleteFolder(Program& p) {
  p.click(p.await(folderItem(p)), Qt::RightButton);
  ASSERT_TRUE(p.click(QStringLiteral("deleteFolderButton")));
  ASSERT_NE(p.await(QStringLiteral("deleteFolderDialog")), nullptr);
  const auto since = p.mark();
  ASSERT_TRUE(p.click(QStringLiteral("deleteButton")));
  EXPECT_TRUE(waitFor([&] { return deleted(p, since, QStringLiteral("/tavrel/v1/folders/")); }, 5s));
  EXPECT_TRUE(p.gone(folderItem(p)));
}

// Only the narrow layout uses `topic`: the channel's topics are listed there and one has to be
// clicked. Wide, the channel itself opens in the pane, and openTopic goes on from there to the
// topic.
void openChannel(Program& p, const QString& channel, const QString& topic) {
  openChat(p, channel, channel);
  if (p.narrow()) {
    ASSERT_TRUE(p.click(QStringLiteral("mobileTopicItem_") + topic));
    ASSERT_TRUE(waitFor([&] { return p.top() == "ChannelChat"; }, 5s)) << "top: " << p.top().toStdString();
  } else {
    ASSERT_NE(p.await(QStringLiteral("channelChatView")), nullptr);
  }
  auto* cubit = holder<ChannelChatCubit>();
  // The name can be right before any messages are in, so both are waited for. A missing cubit ends
  // in a failed wait instead of a crash.
  ASSERT_TRUE(waitFor([&] { return cubit && cubit->channelName() == channel && !cubit->state().messages.isEmpty(); }, 10s));
  ASSERT_NE(p.await(QStringLiteral("messageItem")), nullptr);
}

void unfoldTopics(Program& p, const QString& channel) {
  // A QPointer turns null when its object is destroyed. If the row's state goes away during the
  // wait below, the wait fails instead of reading freed memory.
  QPointer<QObject> state;
  for (QQuickItem* item = chatRow(p, channel); item && !state; item = item->parentItem()) {
    state = item->property("itemState").value<QObject*>();
  }
  ASSERT_NE(state, nullptr) << "no row " << channel.toStdString();
  // A tap on a channel row whose topics were shown folds them: the row is tapped again then.
  if (!state->property("isExpanded").toBool()) p.click(chatRow(p, channel));
  ASSERT_TRUE(waitFor([&] { return state && state->property("isExpanded").toBool(); }, 5s)) << "folded: " << channel.toStdString();
}

// Narrow, openChannel has already opened the topic. Wide, the channel's topics have to be unfolded
// before the topic's own item can be clicked.
void openTopic(Program& p, const QString& channel, const QString& topic) {
  openChannel(p, channel, topic);
  if (p.narrow()) return;
  unfoldTopics(p, channel);
  ASSERT_TRUE(p.click(QStringLiteral("topicItem_") + topic));
  auto* cubit = holder<ChannelChatCubit>();
  ASSERT_TRUE(waitFor([&] { return cubit->topicName() == topic && !cubit->state().messages.isEmpty(); }, 10s));
}

// The page is checked only when narrow, because openChat has already confirmed the selected chat
// in the wide layout.
void openDirect(Program& p, const QString& name) {
  openChat(p, name, name);
  if (p.narrow()) {
    ASSERT_TRUE(waitFor([&] { return p.top() == "Chat"; }, 5s)) << "top: " << p.top().toStdString();
  }
  ASSERT_NE(p.await(QStringLiteral("chatView")), nullptr);
  ASSERT_NE(p.await(QStringLiteral("messageItem"), 10s), nullptr);
}

void openHeaderMenu(Program& p) {
  QQuickItem* more = p.await(QStringLiteral("moreButton"));
  ASSERT_NE(more, nullptr);
  p.click(more);
  ASSERT_NE(p.await(QStringLiteral("chatContextMenu")), nullptr);
}

void openMessageMenu(Program& p) {
  // A page of history arriving just then moves the rows under the pointer: look
  // the rows up again and press once more, as a person would.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto messages = p.allShown(QStringLiteral("messageItem"));
    ASSERT_FALSE(messages.isEmpty());
    // The list may open at the first unread message, with newer rows made below the window.
    QQuickItem* target = messages.last();
    if (QQuickItem* list = p.shown(QStringLiteral("messagesListView"))) {
      // The part of the list that is inside the window; a click outside it could not reach a
      // message.
      const QRectF seen = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()))
                              .intersected(QRectF(QPointF(0, 0), QSizeF(p.view()->size())));
      // Goes from the last message upwards and takes the first whose centre is in view, so a tall
      // message cut at an edge can still be chosen.
      for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (seen.contains((*it)->mapToScene(QPointF((*it)->width() / 2, (*it)->height() / 2)))) {
          target = *it;
          break;
        }
      }
    }
    p.click(target, Qt::RightButton);
    // A shorter wait than the usual 5 s, since a miss on the first attempt is followed by a second
    // press.
    if (waitFor([&] { return p.shown(QStringLiteral("messageContextMenu")) != nullptr; }, 2s)) return;
  }
  ASSERT_NE(p.await(QStringLiteral("messageContextMenu")), nullptr);
}

bool listShows(Program& p, const QString& title, const QString& words) {
  // Narrow, the list keeps the search an earlier row typed.
  if (p.shown(QStringLiteral("clearSearch"))) p.click(QStringLiteral("clearSearch"));
  return waitFor([&] {
    for (QQuickItem* row : p.allShown(QStringLiteral("chatRow"))) {
      for (QQuickItem* item = row; item; item = item->parentItem()) {
        // Parents with another title, or none, are passed over. The first exact match decides this
        // poll: if its preview lacks the words, the answer is false until the next look.
        if (item->property("displayTitle").toString() != title) continue;
        return item->property("lastMessagePreview").toString().contains(words);
      }
    }
    return false;
  }, 5s);
}

// Takes a chat only when its title is equal to `title`, where openChat accepts one that contains
// it: "Iago, Emilia" is not opened for "Iago".
void openExact(Program& p, const QString& title) {
  QQuickItem* field = p.await(QStringLiteral("searchField"));
  ASSERT_NE(field, nullptr);
  field->setProperty("text", QString());
  ASSERT_TRUE(p.typeInto(field, title));
  QQuickItem* row = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (QQuickItem* shown : p.allShown(QStringLiteral("chatRow"))) {
      for (QQuickItem* item = shown; item; item = item->parentItem()) {
        // The nearest item that has the property at all decides for the row, even when its title
        // is empty or different.
        if (!item->property("displayTitle").isValid()) continue;
        if (item->property("displayTitle").toString() == title) row = shown;
        break;
      }
      if (row) return true;
    }
    return false;
  }, 5s)) << "no row " << title.toStdString();
  p.click(row);
  if (p.narrow()) {
    ASSERT_TRUE(waitFor([&] { return p.top() == "Chat"; }, 5s)) << "top: " << p.top().toStdString();
  } else {
    auto* messenger = holder<MessengerCubit>();
    ASSERT_TRUE(waitFor([&] {
      const auto& chat = messenger->state().selectedChat;
      return chat && chat->displayTitle == title;
    }, 5s)) << "not picked: " << title.toStdString();
    if (p.shown(QStringLiteral("clearSearch"))) p.click(QStringLiteral("clearSearch"));
  }
  ASSERT_NE(p.await(QStringLiteral("chatView")), nullptr);
  ASSERT_NE(p.await(QStringLiteral("messageItem"), 10s), nullptr);
}

// The first shown item under `root` whose objectName starts with `prefix`.
QQuickItem* firstNamed(QQuickItem* root, const QString& prefix) {
  // A hidden item ends the search of its whole branch. A visible one of zero height is not
  // returned itself, but its children are still searched.
  if (!root || !root->isVisible()) return nullptr;
  if (root->objectName().startsWith(prefix) && root->height() > 0) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = firstNamed(child, prefix)) return found;
  }
  return nullptr;
}

// Without a cubit there is no panel, which counts as closed.
InfoPanelStatus panelStatus() {
  auto* panel = holder<InfoPanelCubit>();
  return panel ? panel->status() : InfoPanelStatus::closed;
}

void openImageViewer(Program& p) {
  openTopic(p, "design", "icon set");
  // A tap on a picture still loading does nothing.
  QQuickItem* image = nullptr;
  ASSERT_TRUE(waitFor([&] {
    image = p.shown(QStringLiteral("authorizedImage"));
    return image && image->height() > 0 && !image->property("loading").toBool();
  }, 10s));
  // The end of loading does not mean success, so a failed picture is caught here, before the
  // click.
  ASSERT_FALSE(image->property("failed").toBool());
  p.click(image);
  ASSERT_TRUE(waitFor([&] { return p.top() == "ImageFullScreen"; }, 5s)) << p.top().toStdString();
}

void openVideoViewer(Program& p) {
  openTopic(p, "engineering", "release 0.2");
  // The preview takes the video's shape once its first frame is in.
  QQuickItem* media = nullptr;
  ASSERT_TRUE(waitFor([&] {
    media = p.shown(QStringLiteral("authorizedMedia"));
    // The property holds an object with a loading state of its own; while it is still null, the
    // wait goes on.
    const QObject* video = media ? media->property("video").value<QObject*>() : nullptr;
    return video && !video->property("loading").toBool() && media->height() > 0;
  }, 10s));
  ASSERT_FALSE(media->property("failed").toBool());
  p.click(p.shown(QStringLiteral("videoPreview")));
  ASSERT_TRUE(waitFor([&] { return p.top() == "AuthorizedVideoFullScreenPage"; }, 5s)) << p.top().toStdString();
}

// Adds the organization at `link` through the + tile and signs in there as Desdemona (wide).
void addSecondOrganization(Program& p, const QString& link) {
  ASSERT_TRUE(p.click("addOrganizationTile"));
  signInOnLinkPage(p, link);
}

// From the link page: the organization at `link`, then Desdemona's sign-in there.
void signInOnLinkPage(Program& p, const QString& link) {
  QQuickItem* field = p.await("linkField");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(p.typeInto(field, link));
  p.key(Qt::Key_Return);
  QQuickItem* email = p.await("emailField", 15s);
  ASSERT_NE(email, nullptr) << "the program did not switch to the new organization";
  // The field can be on screen before it is enabled, and typing into it then would be lost.
  ASSERT_TRUE(waitFor([&] { return email->isEnabled(); }, 5s));
  ASSERT_TRUE(p.typeInto(email, "desdemona@tavrel.test"));
  // Tab moves the keys on to the password field, so the password is typed without looking that
  // field up.
  p.key(Qt::Key_Tab);
  p.type("demo-password");
  p.key(Qt::Key_Return);
  // The email field going away is not enough, as it could give way to another page; the chat list
  // has to show as well.
  ASSERT_TRUE(waitFor([&] { return p.shown("emailField") == nullptr && p.shown("listPane"); }, 20s));
}

// HEIC bytes as a reader sees a phone's photo: the file type box, the image's size
// property, then data no picture reader here understands.
QByteArray heicBytes(quint32 width, quint32 height) {
  // Writes the highest byte first, as the format stores its numbers: 1 becomes 00 00 00 01.
  auto word = [](quint32 v) {
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char((v >> shift) & 0xff));
    return out;
  };
  // The length counts the 8 bytes of length and type in front of the body, so the 12-byte body of
  // "ispe" gives 20.
  auto box = [&](const QByteArray& type, const QByteArray& body) { return word(quint32(8 + body.size())) + type + body; };
  // The boxes are 24, 32 and 4008 bytes long, 4064 in all. The size property lies inside "meta",
  // so the dimensions can be read without decoding the filler in "mdat".
  return box("ftyp", QByteArray("heic") + word(0) + "mif1heic") +
         box("meta", word(0) + box("ispe", word(0) + word(width) + word(height))) + box("mdat", QByteArray(4000, '\x5a'));
}

}  // namespace e2e
