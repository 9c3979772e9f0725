/*
 * Resizes the running window across the limit between the wide and narrow layouts and checks that
 * what was open comes through. A table row first puts something on screen (the plain home, a
 * topic, the info panel, a dialog), then crosses over with Program::resize and looks at the frame,
 * the list and the opened item. The checks shared by the rows poll with waitFor, because the new
 * layout need not be complete when resize returns. A program can serve several rows in turn, so a
 * row has to cope with what an earlier one left open or selected.
 */
#include "e2e/rows.h"

#include "features/channel_chat/channel_chat_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "support/focus_rings.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// The widths lie on either side of the 768 at which Program::narrow() changes its answer; the
// height stays the same, so only the width can change the layout.
constexpr QSize kWide{1280, 760};
constexpr QSize kNarrow{420, 760};

// The item's opacity times its ancestors'.
qreal shownOpacity(QQuickItem* item) {
  // An item at opacity 1 in a parent at 0.5 gives 0.5, which the item's own value would hide. A
  // null item gives 1, so callers test for null first.
  qreal opacity = 1;
  for (; item; item = item->parentItem()) opacity *= item->opacity();
  return opacity;
}

// Searches depth first, the root included. It does not look at visibility, so a caller that needs
// the item to be seen tests that itself.
QQuickItem* findNamed(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findNamed(child, name)) return found;
  }
  return nullptr;
}

// Every chat row in view shows its title and preview, readable and with room.
void rowsShowTheirText(Program& p) {
  QQuickItem* list = p.await(QStringLiteral("messengerChatList"));
  ASSERT_NE(list, nullptr);
  const QRectF seen = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
  int checked = 0;
  ASSERT_TRUE(waitFor([&] {
    // Starts again on each poll; otherwise rows counted in an earlier, failed try would add up.
    checked = 0;
    for (QQuickItem* row : p.allShown(QStringLiteral("chatRow"))) {
      // A row cut by the edge of the list is left out, since only rows wholly in view are judged.
      if (!seen.contains(row->mapRectToScene(QRectF(0, 0, row->width(), row->height())))) continue;
      for (const char* part : {"chatTitle", "messagePreviewText"}) {
        QQuickItem* item = findNamed(row, QString::fromLatin1(part));
        // One bad part fails the whole try and waitFor looks again, so a row still fading in gets
        // its time.
        if (!item || !item->isVisible() || shownOpacity(item) < 0.99 || item->width() < 20) return false;
      }
      ++checked;
    }
    // Without a minimum of one row, an empty list would pass.
    return checked >= 1;
  }, 5s)) << "rows whose title and preview show: " << checked;
}

// The frame of the layout at this width: the top bar with the rail and the chat list and no page over
// the shell (wide); no top bar, and the bottom bar unless a page lies over the shell (narrow).
void shellIsWhole(Program& p, bool wide) {
  // A lambda, so that the message describes the window after the wait has failed, not before it
  // began.
  const auto bars = [&] {
    return QStringLiteral("top bar %1, bottom bar %2, page \"%3\"")
        .arg(p.shown(QStringLiteral("scaffoldDesktopAppBar")) != nullptr)
        .arg(p.shown(QStringLiteral("appBottomNavBar")) != nullptr)
        .arg(p.top())
        .toStdString();
  };
  if (wide) {
    EXPECT_TRUE(waitFor([&] {
      return p.shown(QStringLiteral("scaffoldDesktopAppBar")) && !p.shown(QStringLiteral("appBottomNavBar")) &&
             p.top().isEmpty() && p.shown(QStringLiteral("listPane")) && p.shown(QStringLiteral("folderRail"));
    }, 5s)) << "wide: " << bars();
  } else {
    EXPECT_TRUE(waitFor([&] {
      // With "ChannelChat" on top the bottom bar may be missing; with an empty top it has to be
      // there.
      return !p.shown(QStringLiteral("scaffoldDesktopAppBar")) &&
             (!p.top().isEmpty() || p.shown(QStringLiteral("appBottomNavBar")));
    }, 5s)) << "narrow: " << bars();
  }
}

// The topic shown: the wide right pane or the narrow page, with its messages.
void topicShows(Program& p, const QString& topic, bool wide) {
  auto* cubit = holder<ChannelChatCubit>();
  ASSERT_NE(cubit, nullptr);
  // The name is checked on the cubit because finding the view below does not tell which topic it
  // holds.
  EXPECT_TRUE(waitFor([&] { return cubit->topicName() == topic; }, 5s)) << cubit->topicName().toStdString();
  if (wide) {
    QQuickItem* pane = p.await(QStringLiteral("rightPane"));
    ASSERT_NE(pane, nullptr);
    // Looks inside the pane only, so a view of that name elsewhere in the window does not count.
    EXPECT_TRUE(waitFor([&] { return findNamed(pane, QStringLiteral("channelChatView")) != nullptr; }, 5s));
  } else {
    EXPECT_TRUE(waitFor([&] { return p.top() == "ChannelChat"; }, 5s)) << "top: " << p.top().toStdString();
  }
  EXPECT_NE(p.await(QStringLiteral("messageItem"), 10s), nullptr);
}

// The other width, then back; `check` runs at each (wide or not).
void crossAndBack(Program& p, const std::function<void(bool wide)>& check) {
  // Read once, before the first resize changes the answer of narrow(). A wide start runs
  // check(false) at 420 and then check(true) at 1280; a narrow start runs them the other way
  // round.
  const bool startedWide = !p.narrow();
  p.resize(startedWide ? kNarrow : kWide);
  check(!startedWide);
  p.resize(startedWide ? kWide : kNarrow);
  check(startedWide);
}

E2E_TABLE(resize, Stage::signedIn) {
  return {
      {"home", "narrow ↔ wide", "the frame of each width; rows show their titles and previews; focus rings show whole",
       both,
       [](Program& p) {
         // No conversation open: the one an earlier row left selected is closed.
         holder<MessengerCubit>()->unselectChat();
         crossAndBack(p, [&](bool wide) {
           shellIsWhole(p, wide);
           rowsShowTheirText(p);
           // Joined into one string, so a failure prints the cut rings themselves; an empty list
           // joins to "".
           EXPECT_EQ(testing_support::cutFocusRings(p.view()->contentItem()).join("; ").toStdString(), "");
         });
       }},
      {"topic", "narrow ↔ wide", "the same topic in the layout of each width; Escape in the wide one closes it",
       both,
       [](Program& p) {
         openTopic(p, "general", "welcome");
         const bool startedWide = !p.narrow();
         p.resize(startedWide ? kNarrow : kWide);
         shellIsWhole(p, !startedWide);
         topicShows(p, "welcome", !startedWide);
         // Escape below has to be pressed in the wide layout. A narrow start is already there
         // after the first resize; a wide start has to come back first.
         if (startedWide) {
           p.resize(kWide);
           shellIsWhole(p, true);
           topicShows(p, "welcome", true);
         }
         rowsShowTheirText(p);
         p.key(Qt::Key_Escape);
         EXPECT_NE(p.await(QStringLiteral("selectAnyChat")), nullptr)
             << "Escape left the conversation open; the keys at "
             << testing_support::itemPath(p.view()->activeFocusItem()).toStdString();
         if (!startedWide) {
           p.resize(kNarrow);
           shellIsWhole(p, false);
           // shellIsWhole accepts a page in place of the bottom bar, so the two checks here make
           // sure that the closed topic does not return as a page.
           EXPECT_TRUE(p.top().isEmpty()) << p.top().toStdString();
           EXPECT_NE(p.shown(QStringLiteral("appBottomNavBar")), nullptr);
         }
       }},
      {"channel info panel", "wide → narrow → wide", "the info page over the topic in the narrow layout, the panel again after",
       wideOnly,
       [](Program& p) {
         openTopic(p, "general", "welcome");
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         // The panel has to be open before the resize, or there would be nothing to carry over to
         // the narrow layout.
         ASSERT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::channelInfo; }, 3s));
         p.resize(kNarrow);
         shellIsWhole(p, false);
         EXPECT_TRUE(waitFor([&] { return p.top() == "InfoPage"; }, 5s)) << "top: " << p.top().toStdString();
         p.resize(kWide);
         shellIsWhole(p, true);
         topicShows(p, "welcome", true);
         // The status alone does not prove that the panel is drawn, so the item is awaited as
         // well.
         EXPECT_EQ(panelStatus(), InfoPanelStatus::channelInfo);
         EXPECT_NE(p.await(QStringLiteral("channelInfoPanel")), nullptr);
         rowsShowTheirText(p);
         // The button that opened the panel also closes it, which keeps it from staying open for a
         // later row.
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::closed; }, 3s));
       }},
      {"chat row menu → Create topic dialog", "narrow ↔ wide",
       "the dialog stays open inside the window and keeps the keys; the frame of each width", both,
       [](Program& p) {
         // Wide, over an open topic, which the narrow layout then opens as its page under the dialog.
         if (!p.narrow()) openTopic(p, "general", "welcome");
         openRowMenu(p, "general");
         ASSERT_TRUE(p.click("chatMenuCreateTopic"));
         ASSERT_NE(p.await("createTopicDialog"), nullptr);
         crossAndBack(p, [&](bool wide) {
           shellIsWhole(p, wide);
           // Looked up again at each width rather than kept from before the resize.
           QQuickItem* dialog = p.await("createTopicDialog");
           ASSERT_NE(dialog, nullptr);
           const QRectF at = dialog->mapRectToScene(QRectF(0, 0, dialog->width(), dialog->height()));
           EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(p.view()->size())).contains(at))
               << "dialog at " << at.x() << "," << at.y() << " " << at.width() << "×" << at.height();
           bool keys = false;
           // The focus may be on a field inside the dialog, so the walk goes up through its
           // parents. With no focus item at all, keys stays false.
           for (QQuickItem* item = p.view()->activeFocusItem(); item && !keys; item = item->parentItem()) {
             keys = item == dialog;
           }
           EXPECT_TRUE(keys) << "the keys are not in the dialog but at "
                             << testing_support::itemPath(p.view()->activeFocusItem()).toStdString();
         });
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("createTopicDialog"));
         if (!p.narrow()) rowsShowTheirText(p);
       }},
  };
}

}  // namespace
}  // namespace e2e
