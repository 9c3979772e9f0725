/*
 * Gives the keyboard counterpart of the pointer walk's controls on the home, the folders, the
 * drafts, the drawer and the settings, and adds rows for the link and sign-in pages and for keys
 * pressed in quick succession. Each twin has a start that brings the program to the control's
 * screen, the key to press, and an effect that checks the result in the interface and often in the
 * requests the server saw. The two halves share request marks and texts through captured shared
 * pointers. The twins run in one program, so effects undo what they changed, and folder twins
 * first clear folders left by a failed one.
 */
#include "e2e/keyboard_walk.h"

#include "features/organizations/organizations_cubit.h"

#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The keyboard twins of the home's folders, chat pins, drafts, drawer and organization
// tile, of the settings' pages and dialogs, and of the link and sign-in pages.

namespace e2e {
namespace {

// The two layouts name this button differently; everything that creates a folder by keys goes
// through here.
QString hkAddFolder(Program& p) { return p.narrow() ? QStringLiteral("addFolderTab") : QStringLiteral("createFolderButton"); }

// A chat row's own value (isPinned, ...), read from the row's item.
QVariant hkRowValue(Program& p, const QString& title, const char* name) {
  // Climbs from the chat's row until an ancestor has the property. When the chat is not listed the
  // result is an invalid value, whose toBool() is false, so a missing chat reads as not pinned;
  // waits for true are then still sound.
  for (QQuickItem* item = chatRow(p, title); item; item = item->parentItem()) {
    const QVariant value = item->property(name);
    if (value.isValid()) return value;
  }
  return {};
}

// No folder but all chats: what a failed twin left goes (by the pointer).
void hkNoFolders(Program& p) {
  // Bounded at three rounds, so a folder that cannot be deleted does not keep the walk here for
  // good.
  for (int i = 0; i < 3 && p.shown(folderItem(p)); ++i) {
    deleteFolder(p);
    p.home();
  }
}

// The folder + by Tab, Enter; the new-folder dialog with the keys in its name field, the name typed.
void hkFolderDialog(Program& p, const QString& name) {
  // folderItem(p) stands for one folder, so the old ones go first; otherwise later steps could
  // open or delete a leftover instead of the new folder.
  hkNoFolders(p);
  ASSERT_TRUE(kwTabTo(p, hkAddFolder(p))) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  QQuickItem* field = p.await("folderNameField");
  ASSERT_NE(field, nullptr);
  // Typed keys go to whatever has the focus, so the field must have it before the name is typed.
  ASSERT_TRUE(waitFor([&] { return field->hasActiveFocus(); }, 2s)) << kwFocusName(p).toStdString();
  p.type(name);
  ASSERT_TRUE(waitFor([&] { return text(field) == name; }, 2s)) << text(field).toStdString();
}

// A folder made by keys: the dialog, a name, Create by Tab and Enter.
void hkMakeFolder(Program& p, const QString& name) {
  if (!kwStep([&] { hkFolderDialog(p, name); })) return;
  ASSERT_TRUE(kwTabTo(p, "folderSubmitButton")) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.gone("createFolderDialog"));
  // Waits for the folder itself too, as it may appear after the dialog has gone and callers go
  // straight to it by Tab.
  ASSERT_NE(p.await(folderItem(p)), nullptr);
}

// A folder a twin made goes again (by the pointer: the twin has checked its keys already).
void hkDropFolder(Program& p) {
  p.home();
  // Does nothing when the folder is already gone, so effects may call it at their end whether or
  // not their own deletion worked.
  if (p.shown(folderItem(p))) deleteFolder(p);
}

// The first folder's menu by Tab and the menu key: the keys on its first entry, ringed.
void hkFolderMenu(Program& p) {
  ASSERT_TRUE(kwTabTo(p, folderItem(p))) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Menu);
  ASSERT_NE(p.await("editFolderButton"), nullptr) << "no menu";
  // The menu showing and the keys arriving in it are two moments. Callers press Down or Enter
  // next, which would go elsewhere if sent before the focus moved.
  ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, "editFolderButton"); }, 2s)) << kwFocusName(p).toStdString();
  EXPECT_TRUE(kwRingShown(p));
}

// Down in an open menu to that entry, ringed; Enter.
void hkMenuEntry(Program& p, const QString& entry) {
  ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, entry); }, 4)) << kwFocusName(p).toStdString();
  EXPECT_TRUE(kwRingShown(p)) << "no ring on " << entry.toStdString();
  p.key(Qt::Key_Return);
}

// The chat list by Tab, the channel's row by Down, its menu by the menu key.
std::function<void(Program&)> hkRowMenu(const char* title) {
  // The capture copies the pointer and not the text, so title must outlive the returned function.
  // The callers pass string literals.
  return [=](Program& p) {
    QQuickItem* list = kwKeysOnChats(p);
    ASSERT_NE(list, nullptr) << "Tab never reached the chats";
    const auto missed = kwDownToChannel(p, list, QLatin1String(title));
    ASSERT_FALSE(missed) << missed->toStdString();
    p.key(Qt::Key_Menu);
    ASSERT_NE(p.await("chatContextMenu"), nullptr);
  };
}

// A folder named `name` (made by the pointer), then general's Add to folder by keys: the folder choice.
void hkSelectFolders(Program& p, const QString& name) {
  hkNoFolders(p);
  // The folder is made by the pointer because making one by keys has its own twin; what is under
  // test here starts at the chat's menu.
  if (!kwStep([&] { makeFolder(p, name); })) return;
  if (!kwStep([&] { hkRowMenu("general")(p); })) return;
  ASSERT_TRUE(kwTabTo(p, "chatMenuAddToFolder")) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  ASSERT_NE(p.await("selectFoldersDialog"), nullptr);
  // Waits for the first box as well as the dialog, so that a caller looking through the boxes
  // finds them filled in.
  ASSERT_NE(p.await("folderCheck_0"), nullptr);
}

// The titles of the pin ordering's rows, from top to bottom.
QStringList hkReorderTitles(Program& p) {
  QList<QQuickItem*> shown = p.allShown("reorderTitle");
  // The order in which items are found need not be the order on screen, so the titles are sorted
  // by their height in the scene. Two rows at y 120 and y 60 come out with the one at 60 first.
  std::sort(shown.begin(), shown.end(), [](QQuickItem* a, QQuickItem* b) {
    return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
  });
  QStringList out;
  for (QQuickItem* title : shown) out << text(title);
  return out;
}

// My activity's Drafts by keys (wide: the header unfolded by Space; narrow: the bottom bar's tab).
void hkOpenDrafts(Program& p) {
  if (p.narrow()) {
    ASSERT_TRUE(kwTabTo(p, "bottomBarItem_0")) << kwFocusName(p).toStdString();
    p.key(Qt::Key_Return);
    ASSERT_NE(p.await("myActivity"), nullptr);
  } else if (!p.shown("activityEntry4")) {
    // Reached only while the entry is hidden: Space on the header flips it, and pressing it on an
    // open header would fold the entries away.
    ASSERT_TRUE(kwTabTo(p, "myActivityHeader")) << kwFocusName(p).toStdString();
    p.key(Qt::Key_Space);
    ASSERT_NE(p.await("activityEntry4"), nullptr);
  }
  ASSERT_TRUE(kwTabTo(p, "activityEntry4")) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  ASSERT_NE(p.await("draftsPage"), nullptr);
  // The page can show before its drafts have loaded, so a card is awaited before the callers look
  // for its buttons.
  EXPECT_TRUE(waitFor([&] { return firstNamed(p.shown("draftsPage"), "draftCard_") != nullptr; }, 5s)) << "no draft";
}

// The edit-status dialog by keys from the personal information page.
void hkStatusDialog(Program& p) {
  if (!kwStep([&] { kwInSettingsPage("personalInfoRow", "profilePersonalInfoPage", "ProfilePersonalInfoPage")(p); })) return;
  ASSERT_TRUE(kwTabTo(p, "editStatusButton")) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  ASSERT_NE(p.await("editStatusDialog"), nullptr);
}

// The chat sorting dialog by keys from the settings.
void hkSortingDialog(Program& p) {
  // Wide, the panel stays open after the dialog.
  if (!p.shown("profileSettingsView") && !kwStep([&] { kwOpenSettings(p); })) return;
  // The keys may still be anywhere in the open settings here, so the row is searched for by Tab
  // each time the dialog is opened again.
  ASSERT_TRUE(kwTabTo(p, "chatSortingRow")) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  ASSERT_NE(p.await("chatSortingDialog"), nullptr);
}

// Kept as a ready function because it serves both as a start by itself, for shareLogs, and as the
// first step of longer ones.
const auto hkConnectionsPage = kwInSettingsPage("connectionsRow", "logsView", "Logs");

// Get connections by keys on the connections page: the first connection listed.
void hkConnections(Program& p) {
  if (!kwStep([&] { hkConnectionsPage(p); })) return;
  ASSERT_TRUE(kwTabTo(p, "getConnections")) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  ASSERT_NE(p.await("connection_0"), nullptr);
}

// A connection's button by keys stops the event connection; the program registers a new one.
KwTwin hkStopConnection(const char* button) {
  // The start and the effect are separate functions that run one after the other. Both capture the
  // same pointer, so the mark written by the first is the one read by the second.
  auto since = std::make_shared<qsizetype>(0);
  return {button, both,
          [=](Program& p) {
            // The mark follows this call, so requests made while the page was opening are not
            // taken for the effect of the button.
            hkConnections(p);
            *since = p.mark();
          },
          Qt::Key_Return,
          [=](Program& p) {
            // The connection's removal and the new registration are looked for from the same mark.
            // The second has a longer limit, as the program has to notice the loss before it
            // registers again.
            EXPECT_TRUE(waitFor([&] { return p.requested(*since, "DELETE", "/events"); }, 5s));
            EXPECT_TRUE(waitFor([&] { return p.requested(*since, "POST", "/register"); }, 15s)) << "not connected again";
          }};
}

// A drop-down by keys: Space opens it, `move` walks its list, Enter takes the choice; `chosen` holds after.
void hkChoose(Program& p, const QString& name, int move, const std::function<bool()>& chosen) {
  ASSERT_TRUE(kwTabTo(p, name)) << kwFocusName(p).toStdString();
  QQuickItem* box = p.shown(name);
  ASSERT_NE(box, nullptr);
  p.key(Qt::Key_Space);
  auto* popup = box->property("popup").value<QObject*>();
  ASSERT_NE(popup, nullptr);
  // opened turns true only when the enter transition has finished. Sending the arrow and Enter
  // after that leaves no doubt that the list receives them.
  ASSERT_TRUE(waitFor([&] { return popup->property("opened").toBool(); }, 3s)) << "Space did not open " << name.toStdString();
  p.key(move);
  p.key(Qt::Key_Return);
  // The choice is checked first and the closing after it, since the list may still be fading out
  // when the new value is in place.
  EXPECT_TRUE(waitFor(chosen, 3s)) << name.toStdString();
  EXPECT_TRUE(waitFor([&] { return !popup->property("visible").toBool(); }, 3s));
}

}  // namespace

std::vector<KwTwin> kwHomeTwins() {
  // Share profile (wide: the page's entry; narrow: its top button) copies the profile's link.
  const auto shareStart = [](Program& p) {
    kwInSettingsPage("personalInfoRow", "profilePersonalInfoPage", "ProfilePersonalInfoPage")(p);
    // A known text goes on the clipboard first; without it a link left from an earlier copy would
    // pass the check.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  };
  const auto shareCopied = [](Program& p) {
    EXPECT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text().startsWith(p.link()); }, 3s))
        << QGuiApplication::clipboard()->text().toStdString();
  };
  // The palette's sixth and third colours, as the server keeps them (ARGB).
  const QColor red = QColor::fromRgba(0xFFDC2626);
  // Requests are searched for the colour as an unsigned decimal number: QString::number gives
  // 4279080072 for this 0xFF0D9488, and 4292617766 for the red 0xFFDC2626.
  const QColor teal = QColor::fromRgba(0xFF0D9488);

  // A new folder made by keys; Enter on it, then its menu by keys: Edit with another colour, Pin order with
  // Save, Delete with the question's Delete.
  const auto folderWalk = [=](Program& p) {
    EXPECT_NE(p.await("folderIsEmpty"), nullptr) << "Enter did not choose the folder";
    // When the menu fails to open the walk cannot go on, so the folder is removed by the pointer
    // and the effect ends. The same is done at the two later uses of the menu.
    if (!kwStep([&] { hkFolderMenu(p); })) return hkDropFolder(p);
    p.key(Qt::Key_Return);
    ASSERT_NE(p.await("updateFolderDialog"), nullptr);
    auto since = p.mark();
    ASSERT_TRUE(kwTabTo(p, "folderColor_2")) << kwFocusName(p).toStdString();
    EXPECT_TRUE(kwRingShown(p));
    p.key(Qt::Key_Space);
    // The colour has to be marked before the form is sent, or Save could still carry the old one.
    EXPECT_TRUE(waitFor([&] { return p.shown("folderColor_2")->property("marked").toBool(); }, 2s));
    kwThen(p, "folderSubmitButton", [&] { return p.shown("updateFolderDialog") == nullptr; });
    EXPECT_TRUE(waitFor([&] { return p.requested(since, "PUT", "", QString::number(teal.rgba())); }, 5s));
    // The dialog gone, the keys are back on the folder.
    EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, folderItem(p)); }, 3s)) << kwFocusName(p).toStdString();

    if (!kwStep([&] { hkFolderMenu(p); })) return hkDropFolder(p);
    hkMenuEntry(p, "orderPinningButton");
    ASSERT_NE(p.await("pinnedChatsReorderList"), nullptr);
    kwThen(p, "savePinOrder", [&] { return p.shown("pinnedChatsReorderList") == nullptr; });

    if (!kwStep([&] { hkFolderMenu(p); })) return hkDropFolder(p);
    hkMenuEntry(p, "deleteFolderButton");
    ASSERT_NE(p.await("deleteFolderDialog"), nullptr);
    // The folder's disappearance is the proof that the question's Delete worked. The call after it
    // then finds no folder and merely goes home, or cleans up if this failed.
    kwThen(p, "deleteButton", [&] { return p.shown(folderItem(p)) == nullptr; });
    hkDropFolder(p);
  };

  // The selected organization's tile (its name holds the organization's id).
  static qint64 selected = -1;
  // Static, because the table keeps a bare pointer to these bytes as the control's name and must
  // still find them after this function has returned. The tile's effect, which captures nothing,
  // reads both variables too.
  static QByteArray tile;
  // Read when the table is built, so an organization must be selected by then. With id 3 the name
  // becomes organizationItem_3; with no cubit the id is -1.
  selected = holder<OrganizationsCubit>() ? holder<OrganizationsCubit>()->selectedOrganizationIdOrNone() : -1;
  tile = "organizationItem_" + QByteArray::number(selected);

  // Shared by several twins below. Those that compare requests write the mark in their own start
  // or effect before reading it, so a value left by an earlier twin does no harm.
  auto since = std::make_shared<qsizetype>(0);
  auto english = std::make_shared<QString>();
  const QString draft = QStringLiteral("kw draft 9090");

  return {
      // Folders.
      {"folderColor_5", both, [](Program& p) { hkFolderDialog(p, "kw colours"); }, Qt::Key_Space,
       [=](Program& p) {
         EXPECT_TRUE(waitFor([&] { return p.shown("folderColor_5")->property("marked").toBool(); }, 2s));
         *since = p.mark();
         kwThen(p, "folderSubmitButton", [&] { return p.shown("createFolderDialog") == nullptr; });
         // Looks for the colour's decimal number in the request, so a folder created with some
         // other colour does not pass.
         EXPECT_TRUE(waitFor([&] { return p.requested(*since, "POST", "/folders/", QString::number(red.rgba())); }, 5s));
         QQuickItem* folder = p.await(folderItem(p));
         ASSERT_NE(folder, nullptr);
         // The folder may first be drawn before its data has settled, so its colour is awaited
         // rather than read once.
         EXPECT_TRUE(waitFor([&] { return folder->property("folderColor").value<QColor>() == red; }, 5s));
         hkDropFolder(p);
       }},
      {"folderItem_1", wideOnly, [](Program& p) { hkMakeFolder(p, "kw folder"); }, Qt::Key_Return, folderWalk},
      {"folderTab_1", narrowOnly, [](Program& p) { hkMakeFolder(p, "kw folder"); }, Qt::Key_Return, folderWalk},
      {"savePinOrder", both,
       [=](Program& p) {
         // Two chats pinned in a folder, as the pointer walk's drag starts.
         hkNoFolders(p);
         makeFolder(p, "kw pins", {"general", "engineering"});
         ASSERT_NE(p.shown(folderItem(p)), nullptr);
         ASSERT_TRUE(kwTabTo(p, folderItem(p))) << "Tab never reached the folder; at " << kwFocusName(p).toStdString();
         // Enter chooses the folder, so the two chats are then pinned from their rows inside it
         // and its own pin order has two entries to swap.
         p.key(Qt::Key_Return);
         for (const char* chat : {"general", "engineering"}) {
           if (!kwStep([&] { hkRowMenu(chat)(p); })) return;
           hkMenuEntry(p, "chatMenuPin");
           // Waits until this pin shows before the next chat's menu is opened, so the walk down
           // the list does not run while the row is still changing.
           ASSERT_TRUE(waitFor([&] { return hkRowValue(p, chat, "isPinned").toBool(); }, 5s)) << chat;
         }
         // By keys: Pin order from the folder's menu, the first handle by Tab, Alt+Down.
         if (!kwStep([&] { hkFolderMenu(p); })) return;
         hkMenuEntry(p, "orderPinningButton");
         QQuickItem* list = p.await("pinnedChatsReorderList");
         ASSERT_NE(list, nullptr);
         ASSERT_TRUE(waitFor([&] { return hkReorderTitles(p).size() == 2; }, 5s)) << hkReorderTitles(p).join(", ").toStdString();
         // The starting order is read and not assumed. If it is A, B, then Alt+Down on the first
         // handle must give B, A.
         const QStringList before = hkReorderTitles(p);
         ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return kwFocusIs(p, "dragHandle"); }, 40)) << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p)) << "no ring on the handle";
         p.key(Qt::Key_Down, Qt::AltModifier);
         // The swap has to show before the mark is taken and Save pressed; otherwise the order
         // sent might still be the old one.
         ASSERT_TRUE(waitFor([&] { return hkReorderTitles(p) == QStringList{before.last(), before.first()}; }, 3s))
             << hkReorderTitles(p).join(", ").toStdString();
         *since = p.mark();
       },
       Qt::Key_Return,
       [=](Program& p) {
         EXPECT_TRUE(p.gone("pinnedChatsReorderList"));
         EXPECT_TRUE(waitFor([&] { return p.requested(*since, "PUT", "", "order_index"); }, 5s));
         hkDropFolder(p);
       }},
      {"cancelButton", both,
       [=](Program& p) {
         hkSelectFolders(p, "kw picks");
         *since = p.mark();
       },
       Qt::Key_Return,
       [=](Program& p) {
         EXPECT_TRUE(p.gone("selectFoldersDialog"));
         // Checked once the dialog has gone, as a request is expected not to come. The mark was
         // taken with the dialog already open, so making the folder does not count.
         EXPECT_FALSE(p.requested(*since, "POST", "/items/"));
         hkDropFolder(p);
       }},
      {"saveButton", both,
       [=](Program& p) {
         if (!kwStep([&] { hkSelectFolders(p, "kw picks"); })) return;
         QString check;
         // The box's number does not say which folder it stands for, so up to eight boxes are
         // compared by their text. If the name is on folderCheck_1, that is the box ticked below.
         for (int i = 0; i < 8 && check.isEmpty(); ++i) {
           const QString name = QStringLiteral("folderCheck_%1").arg(i);
           if (QQuickItem* item = p.shown(name); item && text(item) == "kw picks") check = name;
         }
         ASSERT_FALSE(check.isEmpty()) << "the folder is not offered";
         ASSERT_TRUE(kwTabTo(p, check)) << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p)) << "no ring on the folder's box";
         p.key(Qt::Key_Space);
         ASSERT_TRUE(waitFor([&] { return p.shown(check)->property("checked").toBool(); }, 2s));
         *since = p.mark();
       },
       Qt::Key_Return,
       [=](Program& p) {
         EXPECT_TRUE(waitFor([&] { return p.requested(*since, "POST", "/items/"); }, 5s));
         EXPECT_TRUE(p.gone("selectFoldersDialog"));
         // The folder, chosen by keys, lists the chat.
         ASSERT_TRUE(kwTabTo(p, folderItem(p))) << kwFocusName(p).toStdString();
         p.key(Qt::Key_Return);
         // Both halves are needed: general alone would also be listed under all chats, while the
         // absence of Othello shows that the folder's own list is displayed.
         EXPECT_TRUE(waitFor([&] { return chatRow(p, "general") != nullptr && chatRow(p, "Othello") == nullptr; }, 5s))
             << "the folder does not list the chat";
         hkDropFolder(p);
       }},

      // Pins.
      {"chatMenuPin", both, hkRowMenu("engineering"), Qt::Key_Return,
       [](Program& p) {
         EXPECT_TRUE(p.gone("chatContextMenu"));
         EXPECT_TRUE(waitFor([&] { return hkRowValue(p, "engineering", "isPinned").toBool(); }, 5s)) << "not pinned";
         if (!kwStep([&] { hkRowMenu("engineering")(p); })) return;
         // The same entry unpins a pinned chat, so the second pass tests that and leaves
         // engineering as it was found.
         kwThen(p, "chatMenuPin", [&] { return !hkRowValue(p, "engineering", "isPinned").toBool(); });
       }},

      // Drafts.
      {"draftOpen", both,
       [=](Program& p) {
         openDirect(p, "Othello");
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         // Text left in the composer would be joined to what is typed, and the saved draft would
         // then not match the expected words.
         field->setProperty("text", QString());
         ASSERT_TRUE(p.typeInto(field, draft));
         // Leaving the chat keeps what was typed as a draft (wide: another chat in the pane).
         const auto mark = p.mark();
         if (p.narrow()) {
           p.home();
         } else {
           openChat(p, "general", "general");
         }
         // The drafts page is opened only after the server has received the text, so the card is
         // there to be found.
         ASSERT_TRUE(waitFor([&] { return p.requested(mark, "POST", "/drafts", draft); }, 5s)) << "the draft was not saved";
         hkOpenDrafts(p);
       },
       Qt::Key_Return,
       [=](Program& p) {
         QQuickItem* opened = p.await("messageField");
         ASSERT_NE(opened, nullptr);
         EXPECT_TRUE(waitFor([&] { return text(opened) == draft; }, 5s)) << text(opened).toStdString();
         // Opening the draft led into the chat, so the walk returns home and opens the list again
         // to reach the card's Edit and Delete.
         p.home();
         if (!kwStep([&] { hkOpenDrafts(p); })) return;
         // Edit: the field by Tab, new words, Save by Tab and Enter.
         kwThen(p, "draftEdit", [&] { return p.shown("editDraftDialog") != nullptr; });
         QQuickItem* edit = p.await("editDraftField");
         ASSERT_NE(edit, nullptr);
         ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return edit->hasActiveFocus(); }, 6)) << kwFocusName(p).toStdString();
         // Selects the old words so that typing replaces them. Without this the new text would be
         // added to the old draft.
         p.key(Qt::Key_A, Qt::ControlModifier);
         p.type("kw draft edited");
         ASSERT_TRUE(waitFor([&] { return text(edit) == "kw draft edited"; }, 2s)) << text(edit).toStdString();
         auto mark = p.mark();
         kwThen(p, "editDraftSave", [&] { return p.shown("editDraftDialog") == nullptr; });
         EXPECT_TRUE(waitFor([&] { return p.requested(mark, "PATCH", "", "kw draft edited"); }, 5s));
         // Delete.
         mark = p.mark();
         // The mark was renewed after the edit, so the deletion looked for belongs to this press.
         kwThen(p, "draftDelete", [&] { return deleted(p, mark, "/api/v1/drafts/"); });
         EXPECT_TRUE(waitFor([&] { return firstNamed(p.shown("draftsPage"), "draftCard_") == nullptr; }, 5s));
         // In the wide layout opening the drafts unfolded the header; Space folds it again so that
         // later twins find the list as before.
         if (!p.narrow() && kwTabTo(p, "myActivityHeader")) {
           p.key(Qt::Key_Space);
           EXPECT_TRUE(p.gone("activityEntry4"));
         }
       }},

      // The drawer (narrow) and the organization tile (wide).
      {"drawerServices", narrowOnly,
       [=](Program& p) {
         kwOpenDrawer(p);
         *since = p.mark();
       },
       Qt::Key_Return,
       [=](Program& p) {
         EXPECT_TRUE(kwDrawerClosed(p));
         ASSERT_NE(p.await("allServicesPage"), nullptr);
         // Asks for the request as well as the page, since the page alone could show without
         // having loaded its services.
         EXPECT_TRUE(waitFor([&] { return p.requested(*since, "GET", "/tavrel/v1/services/"); }, 5s));
         EXPECT_TRUE(waitFor([&] { return firstNamed(p.shown("servicesGrid"), "serviceItem") != nullptr; }, 5s))
             << "no service listed";
         kwThen(p, "appBarBack", [&] { return p.shown("allServicesPage") == nullptr; });
       }},
      {tile.constData(), wideOnly, kwAtHome, Qt::Key_Return,
       [](Program& p) {
         EXPECT_NE(p.await("listPane"), nullptr);
         // Enter on the tile already selected must leave the selection alone; the id is compared
         // with the one read when the table was built.
         EXPECT_EQ(holder<OrganizationsCubit>()->selectedOrganizationIdOrNone(), selected) << "Enter chose another";
         ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, QLatin1String(tile)); }, 2s)) << kwFocusName(p).toStdString();
         // Its menu by the menu key: Delete organization has the keys and a ring (pressing it would end the walk).
         p.key(Qt::Key_Menu);
         ASSERT_NE(p.await("deleteOrganizationButton"), nullptr) << "no menu";
         EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, "deleteOrganizationButton"); }, 2s)) << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         // Leaves the menu without choosing, and the focus must then return to the tile that
         // opened it.
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("deleteOrganizationButton"));
         EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, QLatin1String(tile)); }, 2s)) << kwFocusName(p).toStdString();
       }},

      // The settings and their pages.
      {"profileChip", wideOnly, kwAtHome, Qt::Key_Return,
       [](Program& p) {
         ASSERT_NE(p.await("profileSettingsView"), nullptr);
         // The chip works as a switch: the second press closes the panel, which also leaves the
         // home as it was.
         kwThen(p, "profileChip", [&] { return p.shown("profileSettingsView") == nullptr; });
       }},
      {"shareProfileEntry", wideOnly, shareStart, Qt::Key_Return, shareCopied},
      {"shareProfileTop", narrowOnly, shareStart, Qt::Key_Return, shareCopied},
      {"personalInfoClose", wideOnly, kwInSettingsPage("personalInfoRow", "profilePersonalInfoPage", "ProfilePersonalInfoPage"),
       Qt::Key_Return, [](Program& p) { EXPECT_TRUE(p.gone("profilePersonalInfoPage")); }},
      {"appBarBack", narrowOnly, kwInSettingsPage("personalInfoRow", "profilePersonalInfoPage", "ProfilePersonalInfoPage"),
       Qt::Key_Return,
       [](Program& p) {
         EXPECT_TRUE(waitFor([&] { return p.top("branch4") == QLatin1String("Profile"); }, 5s)) << p.top("branch4").toStdString();
       }},
      {"statusCancel", both,
       [=](Program& p) {
         hkStatusDialog(p);
         *since = p.mark();
       },
       Qt::Key_Return,
       [=](Program& p) {
         EXPECT_TRUE(p.gone("editStatusDialog"));
         // Looked at after the dialog has closed, so a status sent by Cancel on its way out would
         // be seen.
         EXPECT_FALSE(p.requested(*since, "POST", "/users/me/status"));
       }},
      {"statusPreset_0", both, hkStatusDialog, Qt::Key_Space,
       [](Program& p) {
         QQuickItem* field = p.await("statusField");
         ASSERT_NE(field, nullptr);
         ASSERT_TRUE(waitFor([&] { return !text(field).isEmpty(); }, 2s)) << "the preset's text is not in the field";
         // The preset's words are taken from the field and not written here, so the check holds
         // whatever text the preset carries.
         const QString preset = text(field);
         const auto mark = p.mark();
         kwThen(p, "statusSave", [&] { return p.shown("editStatusDialog") == nullptr; });
         EXPECT_TRUE(waitFor([&] { return p.requested(mark, "POST", "/users/me/status", preset); }, 5s));
       }},
      {"statusEmojiButton", both,
       [](Program& p) {
         if (!kwStep([&] { hkStatusDialog(p); })) return;
         ASSERT_TRUE(kwTabTo(p, "statusPreset_1")) << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         p.key(Qt::Key_Return);
         // The Space of the twin before and this Enter cover the two keys that choose a preset.
         ASSERT_TRUE(waitFor([&] { return !text(p.shown("statusField")).isEmpty(); }, 2s)) << "Enter chose no preset";
       },
       Qt::Key_Return,
       [](Program& p) {
         ASSERT_NE(p.await("statusEmojiSheet"), nullptr);
         QQuickItem* search = p.await("emojiSearch");
         ASSERT_NE(search, nullptr);
         ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return search->hasActiveFocus(); }, 20)) << kwFocusName(p).toStdString();
         // The keys reach the sheet's search and Escape closes it. No pick: a pick joins the recent
         // emoji at the top of the picker, where the pointer walk's search for it would meet it first.
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("statusEmojiSheet"));
         const auto mark = p.mark();
         kwThen(p, "statusCancel", [&] { return p.shown("editStatusDialog") == nullptr; });
         EXPECT_FALSE(p.requested(mark, "POST", "/users/me/status"));
       }},
      {"personalFirstBox", both, hkSortingDialog, Qt::Key_Space,
       [](Program& p) {
         // Space ticks or clears it; Save keeps that; again, Enter changes it back and Save; then Cancel.
         QQuickItem* box = p.await("personalFirstBox");
         ASSERT_NE(box, nullptr);
         // Read after the twin's Space, so it is the new value. A box that began clear is now
         // ticked: true is saved and must show on reopening, then Enter clears it and Save
         // restores the beginning.
         const bool changed = box->property("checked").toBool();
         kwThen(p, "chatSortingSave", [&] { return p.shown("chatSortingDialog") == nullptr; });
         if (!kwStep([&] { hkSortingDialog(p); })) return;
         box = p.await("personalFirstBox");
         ASSERT_NE(box, nullptr);
         // The dialog was opened anew, so the box found here shows what was saved and not the
         // state left in the old dialog.
         EXPECT_EQ(box->property("checked").toBool(), changed) << "the saved choice is not shown";
         ASSERT_TRUE(kwTabTo(p, "personalFirstBox")) << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         p.key(Qt::Key_Return);
         EXPECT_TRUE(waitFor([&] { return box->property("checked").toBool() != changed; }, 2s)) << "Enter did not change it";
         kwThen(p, "chatSortingSave", [&] { return p.shown("chatSortingDialog") == nullptr; });
         if (!kwStep([&] { hkSortingDialog(p); })) return;
         kwThen(p, "chatSortingCancel", [&] { return p.shown("chatSortingDialog") == nullptr; });
       }},
      {"updateRefresh", both,
       [=](Program& p) {
         kwInSettingsPage("browseBuildsRow", "updateView", "UpdateForce")(p);
         *since = p.mark();
       },
       Qt::Key_Return,
       [=](Program& p) {
         EXPECT_TRUE(waitFor([&] { return p.requested(*since, "GET", "tavrel-index.json.sha256"); }, 10s));
         // Leaving looks different in each layout: narrow, another page is on top; wide, the view
         // is gone from the panel.
         kwThen(p, "updateBack", [&] {
           return p.narrow() ? p.top() != QLatin1String("UpdateForce") : p.shown("updateView") == nullptr;
         });
       }},
      {"logConsoleBack", both, kwInSettingsPage("logsRow", "logConsoleView", "LogConsole"), Qt::Key_Return,
       [](Program& p) { EXPECT_TRUE(waitFor([&] { return p.top() != "LogConsole"; }, 5s)) << p.top().toStdString(); }},
      {"downloadLogs", both,
       [](Program& p) {
         hkConnectionsPage(p);
         ASSERT_TRUE(QDir::home().mkpath("Downloads"));
         // The log may be written to either place, and both can be the same folder. Old copies are
         // removed first, so a file found later was written by this press.
         for (const QString& copy :
              {QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).filePath("tavrel_logs"),
               QDir::home().filePath("Downloads/tavrel_logs")})
           QFile::remove(copy);
       },
       Qt::Key_Return,
       [](Program& p) {
         const QStringList copies{
             QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).filePath("tavrel_logs"),
             QDir::home().filePath("Downloads/tavrel_logs")};
         EXPECT_TRUE(waitFor([&] {
           // A size above zero is asked for, since a file that exists but is still empty is not
           // yet the saved log. A missing file has size 0.
           return std::any_of(copies.cbegin(), copies.cend(), [](const QString& copy) { return QFileInfo(copy).size() > 0; });
         }, 5s)) << copies.join(", ").toStdString();
       }},
      {"shareLogs", both, hkConnectionsPage, Qt::Key_Return,
       [](Program& p) {
         QQuickItem* path = p.await("shareSheetPath");
         ASSERT_NE(path, nullptr);
         // The sheet can show before the path is filled in, and the path is needed for both
         // comparisons below.
         ASSERT_TRUE(waitFor([&] { return !text(path).isEmpty(); }, 3s));
         const QString log = text(path);
         // Set up before Share is pressed, so that the file link the program opens is collected
         // and can be compared here.
         OpenedUrls opened(QStringLiteral("file"));
         QGuiApplication::clipboard()->setText(QStringLiteral("before"));
         kwThen(p, "shareSheetShare", [&] { return p.shown("shareSheet") == nullptr; });
         ASSERT_EQ(opened.urls.size(), 1);
         // What opens is the folder holding the log, while the clipboard gets the full path: for
         // /tmp/kw/a.log the folder is /tmp/kw.
         EXPECT_EQ(opened.urls.first(), QUrl::fromLocalFile(QFileInfo(log).absolutePath()));
         EXPECT_EQ(QGuiApplication::clipboard()->text(), log);
       }},
      hkStopConnection("disconnect_0"),
      hkStopConnection("delete_0"),
      {"languageDropDown", both,
       [=](Program& p) {
         kwOpenSettings(p);
         QQuickItem* logout = p.await("logoutRow");
         ASSERT_NE(logout, nullptr);
         *english = text(logout);
         // The twin opens the list itself.
         ASSERT_TRUE(kwTabTo(p, "languageDropDown")) << kwFocusName(p).toStdString();
       },
       0,
       [=](Program& p) {
         // The log-out row's text serves as the sign of the language. It must differ after Down
         // and equal the remembered text after Up, which also gives later twins the first language
         // back.
         hkChoose(p, "languageDropDown", Qt::Key_Down, [&] { return text(p.shown("logoutRow")) != *english; });
         hkChoose(p, "languageDropDown", Qt::Key_Up, [&] { return text(p.shown("logoutRow")) == *english; });
       }},
      {"soundDropDown", wideOnly, kwOpenSettings, 0,
       [](Program& p) {
         QQuickItem* sound = p.await("soundDropDown");
         ASSERT_NE(sound, nullptr);
         const QString before = text(sound, "displayText");
         hkChoose(p, "soundDropDown", Qt::Key_Down, [&] { return text(sound, "displayText") != before; });
         // Up undoes the Down above, so the sound setting ends with the value it had.
         hkChoose(p, "soundDropDown", Qt::Key_Up, [&] { return text(sound, "displayText") == before; });
       }},
  };
}

namespace {

// Before signing in: the link page's Add and the sign-in page's web sign-in, by keys. Their tables
// carry the keyboard walk's name, so that walking only it walks them too.
std::vector<Row> hkLinkEntryRows() {
  return {
      {"link entry", "a link typed, Tab to Add, Enter", "Add is ringed and checks the link: no chat server there", both,
       [](Program& p) {
         QQuickItem* field = p.await("linkField");
         ASSERT_NE(field, nullptr);
         // Used at the start and again at the end. As a function of its own it may hold fatal
         // assertions, which end only this helper; the first use therefore goes through kwStep.
         const auto emptied = [&] {
           ASSERT_TRUE(kwTabTo(p, "linkField")) << "Tab never reached the link field; at " << kwFocusName(p).toStdString();
           p.key(Qt::Key_A, Qt::ControlModifier);
           p.key(Qt::Key_Delete);
           ASSERT_TRUE(waitFor([&] { return text(field).isEmpty(); }, 2s)) << text(field).toStdString();
         };
         if (!kwStep(emptied)) return;
         // The path is put after the running server's own link, so the host answers but no chat
         // server is found under that path.
         p.type(p.link() + "/not-here");
         ASSERT_TRUE(kwTabTo(p, "addButton")) << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         p.key(Qt::Key_Return);
         EXPECT_TRUE(waitFor([&] { return text(field, "errorText") == "There is no chat server at this link"; }, 10s))
             << text(field, "errorText").toStdString();
         // Empties the field again, so the next thing typed there does not follow on from the
         // wrong link.
         emptied();
       }},
  };
}

std::vector<Row> hkSignInRows() {
  return {
      {"sign-in", "Login with (web) by Tab and Enter; Copy link, Enter the code, the code page's back",
       "each is ringed and does what its click does: the link, the clipboard, the code page, the form again", both,
       [](Program& p) {
         ASSERT_TRUE(kwTabTo(p, "externalMethodButton")) << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         p.key(Qt::Key_Return);
         QQuickItem* link = p.await("webSignInLink");
         ASSERT_NE(link, nullptr);
         EXPECT_TRUE(text(link).startsWith(p.link())) << text(link).toStdString();
         QGuiApplication::clipboard()->setText(QStringLiteral("before"));
         // The clipboard was set to another text just before, so equality with the shown link
         // proves that this button copied it.
         kwThen(p, "copyWebSignInLink", [&] { return QGuiApplication::clipboard()->text() == text(link); });
         kwThen(p, "enterWebSignInCode", [&] { return p.top() == "PasteCodeView"; });
         kwThen(p, "pasteCodeBack", [&] { return p.top() != "PasteCodeView" && p.shown("emailField"); });
         // The walk signs in from the form.
         if (p.top() == "PasteCodeView") {
           // A second try for when the step above did not leave the code page; the rest of the
           // walk depends on the form being shown again.
           ASSERT_TRUE(kwTabTo(p, "pasteCodeBack")) << "Tab never reached the code page's back; at " << kwFocusName(p).toStdString();
           p.key(Qt::Key_Return);
         }
       }},
  };
}

// A menu and a popup driven by keys pressed at once with the key that opens them.
std::vector<Row> hkAtOnceRows() {
  return {
      {"home", "a folder: the menu key and Return at once; Escape; its menu again to Delete",
       "the menu took Return on its first entry as it opened: the folder's dialog shows; Escape gives the keys back to "
       "the folder; Delete removes it",
       both,
       [](Program& p) {
         if (!kwStep([&] { hkMakeFolder(p, "kw at once"); })) return;
         ASSERT_TRUE(kwTabTo(p, folderItem(p))) << "Tab never reached the folder; at " << kwFocusName(p).toStdString();
         // No wait stands between the two keys, so Return arrives while the menu may still be
         // opening. It must be kept for the menu's first entry, which edits the folder, and not be
         // lost or act on the folder below.
         kwAtOnce(p, {Qt::Key_Menu, Qt::Key_Return});
         EXPECT_NE(p.await("updateFolderDialog"), nullptr) << "Return was lost; the keys on " << kwFocusName(p).toStdString();
         EXPECT_TRUE(p.gone("folderMenu"));
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("updateFolderDialog"));
         // The dialog was opened from a menu that has itself gone, so the keys have to return past
         // it to the folder.
         EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, folderItem(p)); }, 3s)) << kwFocusName(p).toStdString();
         if (!kwStep([&] { hkFolderMenu(p); })) return;
         hkMenuEntry(p, "deleteFolderButton");
         ASSERT_NE(p.await("deleteFolderDialog"), nullptr);
         kwThen(p, "deleteButton", [&] { return p.shown(folderItem(p)) == nullptr; });
       }},
      {"home", "the menu button: Return and Down at once; Return",
       "the drawer took Down on its first organization as it slid in: the keys are on +, which opens the "
       "add-organization dialog",
       narrowOnly,
       [](Program& p) {
         // Looked up as a plain object in the tree, since its opened property is needed before and
         // while it slides in.
         QObject* drawer = p.view()->rootObject()->findChild<QObject*>("appMobileDrawer");
         ASSERT_NE(drawer, nullptr);
         // The result rests on this count: from the first organization one Down reaches + only
         // when no second one lies between.
         ASSERT_EQ(holder<OrganizationsCubit>()->state().organizations.size(), 1) << "+ follows the one organization";
         ASSERT_TRUE(kwTabTo(p, "leadingButton")) << "Tab never reached the menu button; at " << kwFocusName(p).toStdString();
         kwAtOnce(p, {Qt::Key_Return, Qt::Key_Down});
         ASSERT_TRUE(waitFor([&] { return drawer->property("opened").toBool(); }, 3s)) << "the drawer does not open";
         // Read at once, without waiting: Down was sent before the drawer had opened, so by now it
         // must already have moved the keys.
         ASSERT_TRUE(kwFocusIs(p, "drawerAddOrganization")) << "Down was lost; the keys on " << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         p.key(Qt::Key_Return);
         EXPECT_NE(p.await("addOrganizationDialog"), nullptr);
         EXPECT_TRUE(kwDrawerClosed(p));
         // Closes the dialog without adding anything, so the program still has its one
         // organization afterwards.
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("addOrganizationDialog"));
       }},
  };
}

// These objects are built during static initialisation and are given the row functions by address.
// Two of them carry the same name at different stages, because the link page and the sign-in form
// come up at different points of the run.
const AddTable hkAtOnceTable("keysAtOnce", Stage::signedIn, &hkAtOnceRows);
const AddTable hkLinkEntryTable("keyboardWalk", Stage::linkEntry, &hkLinkEntryRows);
const AddTable hkSignInTable("keyboardWalk", Stage::signInForm, &hkSignInRows);

}  // namespace
}  // namespace e2e
