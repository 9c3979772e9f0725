/*
 * Walks the app's screens with key presses alone and checks that controls are reached by Tab or
 * arrows, show a visible focus ring and do what they should on Enter or Space. The helpers build
 * on each other: kwFocusName resolves the focus, kwPress repeats a key until a condition holds,
 * and openers such as kwOpenTopic chain these into routes to a screen. A KwTwin pairs a control
 * with a start, a key and an effect, and kwRunTwin plays the three in that order and then resets
 * to the home screen. ASSERT_* ends only the function it stands in, so multi-step walks wrap their
 * parts in kwStep to learn whether to go on. The table at the end feeds the twins and the longer
 * scenarios to the test runner, each marked for the wide layout, the narrow one or both.
 */
#include "e2e/keyboard_walk.h"

#include "core/widgets/accessibility.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/emoji/emoji_keyboard_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "support/focus_rings.h"

#include <QAccessible>
#include <QSet>
#include <QTest>

#include <functional>
#include <iostream>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {

// Null when no item in the window holds active focus, so callers test the result before they use
// it.
QQuickItem* kwFocused(Program& p) { return p.view()->activeFocusItem(); }

// The focused item's name, or its nearest named ancestor's.
QString kwFocusName(Program& p) {
  // The result can be the name of a container and not of the focused item itself. "nothing" stands
  // both for no focus at all and for a focused item without a single named ancestor.
  QQuickItem* item = kwFocused(p);
  while (item && item->objectName().isEmpty()) item = item->parentItem();
  return item ? item->objectName() : QStringLiteral("nothing");
}

// Compares the resolved name, so it also holds while focus is on an unnamed part inside the named
// control.
bool kwFocusIs(Program& p, const QString& name) { return kwFocusName(p) == name; }
// For names that carry an id after a fixed part: "topicItem_" matches "topicItem_welcome"
// whichever topic has the focus.
bool kwFocusStarts(Program& p, const QString& prefix) { return kwFocusName(p).startsWith(prefix); }

// Presses the key at most `presses` times and asks `reached` before each press, so a condition
// that already holds costs no press. It is asked once more at the end, which covers the state
// after the last press; a predicate must therefore bear being called repeatedly, up to presses + 1
// times.
bool kwPress(Program& p, int key, const std::function<bool()>& reached, int presses, Qt::KeyboardModifiers mods) {
  for (int i = 0; i < presses && !reached(); ++i) p.key(key, mods);
  return reached();
}

// Sends no Tab when the focus already resolves to that name. The count is an upper bound that
// keeps a control outside the Tab order from looping forever.
bool kwTabTo(Program& p, const QString& name, int presses) {
  return kwPress(p, Qt::Key_Tab, [&] { return kwFocusIs(p, name); }, presses);
}

// The ring of the focused control, wholly in view: in the window and inside every
// scroll area around it (the view may still be scrolling to it).
bool kwRingShown(Program& p) {
  // Declared outside the wait so that the reason found by the last poll is still there for the
  // message.
  QString problem;
  const bool shown = waitFor([&] {
    QQuickItem* item = kwFocused(p);
    QQuickItem* ring = nullptr;
    // The ring may be drawn by a parent of the item with the focus, so up to three levels are
    // tried. The named item itself is still searched before the climb stops: with focus on an
    // unnamed input inside a named field, level 0 looks under the input, level 1 under the field,
    // and then the loop ends.
    for (int up = 0; item && !ring && up < 3; ++up, item = item->parentItem()) {
      ring = testing_support::shownRingUnder(item);
      if (!item->objectName().isEmpty()) break;
    }
    // An empty text means the ring was found and nothing hides it; anything else is the reason and
    // keeps the poll going.
    problem = ring ? testing_support::ringOutOfView(ring) : QStringLiteral("no ring shows");
    return problem.isEmpty();
  }, 2s);
  // Goes to stderr and not into a test failure, so callers can use the result as a plain condition
  // inside a longer wait or a failure message. A false result takes the whole two seconds.
  if (!shown) std::cerr << "the ring on " << kwFocusName(p).toStdString() << ": " << problem.toStdString() << "\n";
  return shown;
}

// Passes a null item through as a null interface, so a caller can hand over a lookup result and
// assert once.
QAccessibleInterface* kwNode(QQuickItem* item) { return item ? QAccessible::queryAccessibleInterface(item) : nullptr; }

// Runs a step and tells whether it got through without a fatal failure. The ASSERT macros only
// return from the function they are in, so without this check a caller would carry on after a
// failed helper. It needs a running test, since current_test_info() is null outside one.
bool kwStep(const std::function<void()>& step) {
  const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  // Marks where this step's results begin, so failures from earlier steps do not count against it.
  // With 3 parts before and 5 after, only parts 3 and 4 are looked at.
  const int before = result->total_part_count();
  step();
  for (int i = before; i < result->total_part_count(); ++i) {
    // A failed EXPECT is not fatal: it is recorded in the test but leaves the step counted as
    // passed.
    if (result->GetTestPartResult(i).fatally_failed()) return false;
  }
  return true;
}

// A start for controls that are on the home screen already. It can be empty because kwRunTwin goes
// home after each twin.
void kwAtHome(Program&) {}

// The composer's field by Tab.
void kwKeysOnField(Program& p) {
  QQuickItem* field = p.await("messageField");
  ASSERT_NE(field, nullptr);
  // Asks the field itself and not kwFocusName, so it does not matter which inner item of the field
  // gets the name. Sixty is the limit for a whole trip round the Tab stops.
  ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return field->hasActiveFocus(); }, 60))
      << "Tab never reached the composer; at " << kwFocusName(p).toStdString();
}

// A direct chat opened by keys: its row by Tab and Down, Enter.
void kwOpenDirect(Program& p, const QString& title) {
  QQuickItem* list = kwKeysOnChats(p);
  ASSERT_NE(list, nullptr) << "Tab never reached the chats";
  // Starts from the first row, so going only downwards cannot miss a chat above the row that was
  // current.
  p.key(Qt::Key_Home);
  // Reads the current row anew on each call, as it changes with each Down. Channels are excluded
  // because one could share its title with a direct chat, and the title is matched by its
  // beginning only.
  const auto there = [&] {
    QQuickItem* row = kwCurrent(list);
    return row && !row->property("isChannel").toBool() && row->property("displayTitle").toString().startsWith(title);
  };
  ASSERT_TRUE(kwPress(p, Qt::Key_Down, there, 40)) << "Down never reached " << title.toStdString();
  p.key(Qt::Key_Return);
  // The narrow layout puts the chat on top as a page of its own; the wide one shows it beside the
  // list, so there is no page to wait for.
  if (p.narrow()) {
    ASSERT_TRUE(waitFor([&] { return p.top() == "Chat"; }, 5s)) << p.top().toStdString();
  }
  ASSERT_NE(p.await("chatView"), nullptr);
  // Waits for a message too, so that the Tabs that follow start in a conversation that has
  // content.
  ASSERT_NE(p.await("messageItem", 10s), nullptr);
}

void kwOpenTopic(Program& p, const QString& channel, const QString& topic) {
  QQuickItem* list = kwKeysOnChats(p);
  ASSERT_NE(list, nullptr) << "Tab never reached the chats";
  // An empty optional means the channel was reached; a value is the trail of rows passed, ready to
  // print.
  const auto missed = kwDownToChannel(p, list, channel);
  ASSERT_FALSE(missed) << missed->toStdString();
  if (p.narrow()) {
    // Enter opens the topics sheet with the keys on its first topic.
    p.key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return kwFocusStarts(p, "mobileTopicItem_"); }, 10s)) << kwFocusName(p).toStdString();
    // Needs no press when the wanted topic is the first one, since the keys are already on it.
    ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, "mobileTopicItem_" + topic); }, 30))
        << "Down never reached " << topic.toStdString() << "; at " << kwFocusName(p).toStdString();
  } else {
    // The topics unfold under the row by its toggle; Down walks them.
    QQuickItem* row = kwCurrent(list);
    // The fold state lives in an object behind the row. It is read here directly, because the
    // toggle looks the same to the keys whether the topics are folded or not.
    auto* state = row->property("itemState").value<QObject*>();
    ASSERT_NE(state, nullptr);
    // Space flips the state, so it is pressed only on a folded row; on an unfolded one it would
    // hide the topics about to be walked.
    if (!state->property("isExpanded").toBool()) {
      p.key(Qt::Key_Tab);
      ASSERT_TRUE(kwFocusIs(p, "chatExpandToggle")) << kwFocusName(p).toStdString();
      p.key(Qt::Key_Space);
      ASSERT_TRUE(waitFor([&] { return state->property("isExpanded").toBool(); }, 3s));
      // Goes back from the toggle to the row, because the Down presses below have to start from
      // there. Qt reports Shift+Tab as Key_Backtab, hence the separate key code along with the
      // modifier.
      p.key(Qt::Key_Backtab, Qt::ShiftModifier);
    }
    QQuickItem* topics = firstNamed(row, "chatTopicList");
    ASSERT_NE(topics, nullptr);
    // A count above zero is not enough: while a topicPlaceholder is still under the row the wait
    // goes on, so Down is not pressed into a list that is about to change.
    ASSERT_TRUE(waitFor([&] { return topics->property("count").toInt() > 0 && !firstNamed(row, "topicPlaceholder"); }, 10s));
    ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, "topicItem_" + topic); }, 30))
        << "Down never reached " << topic.toStdString() << "; at " << kwFocusName(p).toStdString();
  }
  p.key(Qt::Key_Return);
  auto* cubit = holder<ChannelChatCubit>();
  // Waits for both the topic's name and its messages, since the name alone could match before
  // there is anything to show.
  ASSERT_TRUE(waitFor([&] { return cubit && cubit->topicName() == topic && !cubit->state().messages.isEmpty(); }, 10s))
      << "the topic did not open";
  ASSERT_NE(p.await("messageItem", 10s), nullptr);
}

void kwInOthello(Program& p) {
  // Without the kwStep check a failed opening would be followed by up to 60 useless Tabs and a
  // second, misleading failure.
  if (!kwStep([&] { kwOpenDirect(p, "Othello"); })) return;
  kwKeysOnField(p);
}
void kwInChannel(Program& p) {
  // Guarded like kwInOthello: the composer is sought only once the topic is open.
  if (!kwStep([&] { kwOpenTopic(p, "general", "welcome"); })) return;
  kwKeysOnField(p);
}
// Builds an effect for the tables: the popup must appear, and Escape must close it. The lambda
// copies the pointer and not the text, so `name` has to outlive it, as the string literals passed
// here do.
std::function<void(Program&)> kwOpensPopup(const char* name) {
  return [=](Program& p) {
    ASSERT_NE(p.await(QLatin1String(name)), nullptr);
    p.key(Qt::Key_Escape);
    EXPECT_TRUE(p.gone(QLatin1String(name)));
  };
}

// Adds to kwOpensPopup the rule that closing hands the focus back to the control that opened the
// popup, with its ring showing. A popup that never came up ends only the inner effect, so the
// focus check below still runs and reports where the keys are.
std::function<void(Program&)> kwPopupGivesBack(const char* name, const char* opener) {
  return [=](Program& p) {
    kwOpensPopup(name)(p);
    // Polled, since the focus may return a little after the popup is gone. The streamed text is
    // evaluated only when the check fails, so the extra kwRingShown there costs nothing on a pass.
    EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, QLatin1String(opener)) && kwRingShown(p); }, 2s))
        << name << " closed: the keys on " << kwFocusName(p).toStdString() << (kwRingShown(p) ? "" : ", no ring");
  };
}

// One further step inside an effect: Tab to the next control, see its ring, press Enter and poll
// `check` for up to five seconds. Only a control that cannot be reached is fatal; a missing ring
// or effect is recorded and the walk goes on.
void kwThen(Program& p, const char* next, const std::function<bool()>& check) {
  ASSERT_TRUE(kwTabTo(p, QLatin1String(next))) << "Tab never reached " << next << "; at " << kwFocusName(p).toStdString();
  EXPECT_TRUE(kwRingShown(p)) << "no ring on " << next;
  p.key(Qt::Key_Return);
  EXPECT_TRUE(waitFor(check, 5s)) << next << " did nothing; at " << kwFocusName(p).toStdString();
}

// The settings by keys: wide, Tab to the profile chip and Enter, then the keys on the
// panel's first control (Close); narrow, Tab to the bottom bar's profile tab and Enter.
void kwOpenSettings(Program& p) {
  const QString opener = p.narrow() ? QStringLiteral("bottomBarItem_4") : QStringLiteral("profileChip");
  ASSERT_TRUE(kwTabTo(p, opener)) << "Tab never reached " << opener.toStdString() << "; at " << kwFocusName(p).toStdString();
  EXPECT_TRUE(kwRingShown(p)) << "no ring on " << opener.toStdString();
  p.key(Qt::Key_Return);
  if (p.narrow()) {
    // The tab keeps the page it was left on; its back goes to the settings.
    if (p.top("branch4") != QLatin1String("Profile")) {
      ASSERT_TRUE(kwTabTo(p, "appBarBack")) << "Tab never reached the back button; at " << kwFocusName(p).toStdString();
      p.key(Qt::Key_Return);
      ASSERT_TRUE(waitFor([&] { return p.top("branch4") == QLatin1String("Profile"); }, 5s));
    }
    ASSERT_NE(p.await("profileSettingsView"), nullptr);
  } else {
    // The panel takes the keys on its first control.
    ASSERT_NE(p.await("profileSettingsView"), nullptr);
    // A separate wait after the view appears, because the view can be up before the focus has
    // moved into it.
    ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, "profileClose"); }, 2s))
        << "the panel opened with the keys on " << kwFocusName(p).toStdString();
    EXPECT_TRUE(kwRingShown(p)) << "no ring on Close";
  }
}

// One settings row: the object name to Tab to, the key to press there and the check that follows.
// With an empty effect the key is not pressed at all, so the row is only reached and its ring
// checked.
struct KwSettingsCase {
  const char* row;
  int key;
  std::function<void(Program&)> effect;
};

// The Tab stops of the home: the chat list by Tab from wherever the keys are.
QQuickItem* kwKeysOnChats(Program& p) {
  // A search an earlier row typed (narrow, the home keeps it) leaves only its matches.
  if (p.shown("clearSearch")) {
    // Failures come back as null and not as assertions, because ASSERT_* cannot be used in a
    // function that returns a value; callers assert on the pointer.
    if (!kwTabTo(p, "clearSearch")) return nullptr;
    p.key(Qt::Key_Return);
    if (!p.gone("clearSearch")) return nullptr;
  }
  QQuickItem* list = p.await("messengerChatList");
  if (!list) return nullptr;
  // Succeeds without a press if the list, or something in its focus scope, already has the focus.
  // The list is returned so that callers can read its current row.
  return kwPress(p, Qt::Key_Tab, [&] { return list->hasActiveFocus(); }, 80) ? list : nullptr;
}

// Read again at each use and not kept across key presses: a list view moves its current item and
// may destroy rows that scroll away. Null when the list has no current item.
QQuickItem* kwCurrent(QQuickItem* list) { return list->property("currentItem").value<QQuickItem*>(); }

// Home, then Down until the current row is a channel with that title; else the rows passed, for the failure.
std::optional<QString> kwDownToChannel(Program& p, QQuickItem* list, const QString& title) {
  p.key(Qt::Key_Home);
  QStringList passed;
  // Besides testing the row, each call notes it in `passed`, which is how the failure text gets
  // its trail. A channel at index 3 titled design is noted as "3 design#"; a direct chat has no
  // mark at the end.
  const auto there = [&] {
    QQuickItem* row = kwCurrent(list);
    if (!row) return false;
    passed << QStringLiteral("%1 %2%3")
                  .arg(list->property("currentIndex").toInt())
                  .arg(row->property("displayTitle").toString(), row->property("isChannel").toBool() ? "#" : "");
    return row->property("isChannel").toBool() && row->property("displayTitle").toString() == title;
  };
  // The limit counts presses, not rows. Where a channel's topics are unfolded, Down steps through
  // them while the row stays current, so one row can use several of the 40 presses and stand in
  // the trail more than once.
  for (int i = 0; i < 40 && kwCurrent(list) && !there(); ++i) p.key(Qt::Key_Down);
  // Checks again after the loop, which covers the row reached by the 40th Down and the case of a
  // list without a current row.
  if (there()) return std::nullopt;
  return QStringLiteral("no %1 row; the keys on %2; passed: %3").arg(title, kwFocusName(p), passed.join(", "));
}

// The keys into a direct chat's messages: Tab from the composer.
void kwKeysOnMessages(Program& p) {
  // Going through the composer first gives a fixed starting point, so the number of Tabs to the
  // list does not depend on where the keys were.
  if (!kwStep([&] { kwKeysOnField(p); })) return;
  QQuickItem* list = p.await(QStringLiteral("messagesListView"));
  ASSERT_NE(list, nullptr);
  // The list itself, not a button of its current row.
  const auto onList = [&] {
    QQuickItem* focused = kwFocused(p);
    // A list's hasActiveFocus() is also true while something inside it has the focus. Items that
    // are Tab stops of their own are therefore refused, and only the list or a part that is not a
    // stop counts as being on the messages.
    return list->hasActiveFocus() && focused && (focused == list || !focused->activeFocusOnTab());
  };
  ASSERT_TRUE(kwPress(p, Qt::Key_Tab, onList, 40)) << "Tab never reached the messages; at " << kwFocusName(p).toStdString();
}

void kwClearField(Program& p, QQuickItem* field) {
  // The focus has to be in the field first, or the select-all and Delete below would act on
  // whatever else holds the keys.
  ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return field->hasActiveFocus(); }, 60))
      << "Tab never reached the field; at " << kwFocusName(p).toStdString();
  p.key(Qt::Key_A, Qt::ControlModifier);
  p.key(Qt::Key_Delete);
  // Waits for the text to be empty, which is true at once for a field that had none.
  EXPECT_TRUE(waitFor([&] { return text(field).isEmpty(); }, 2s)) << text(field).toStdString();
}

// Searches the QObject tree below the root, not the tree of visual items, and gives null when
// there is no such child.
QObject* kwDrawer(Program& p) { return p.view()->rootObject()->findChild<QObject*>("appMobileDrawer"); }

// Narrow: the menu button by Tab, Enter; the drawer is open with the keys on its first organization.
void kwOpenCreateDialog(Program& p, const QString& entry, const QString& dialog) {
  // Goes to the create-chat button of the current layout, walks its menu down to `entry` and waits
  // for `dialog`. The dialog is left open for the caller, who also has to check for a fatal
  // failure, since one in here ends only this function.
  const QString button = p.narrow() ? QStringLiteral("createChatNarrow") : QStringLiteral("createChatWide");
  ASSERT_TRUE(kwTabTo(p, button)) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  ASSERT_NE(p.await("createChatMenu"), nullptr);
  ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, entry); }, 4)) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  ASSERT_NE(p.await(dialog), nullptr);
}

void kwOpenDrawer(Program& p) {
  QObject* drawer = kwDrawer(p);
  ASSERT_NE(drawer, nullptr);
  ASSERT_TRUE(kwTabTo(p, "leadingButton")) << kwFocusName(p).toStdString();
  EXPECT_TRUE(kwRingShown(p));
  // With a channel's topics sheet open the button closes the sheet first.
  QQuickItem* bar = p.await("messengerAppBar");
  ASSERT_NE(bar, nullptr);
  // In that state the first Enter only closes the sheet. The button is then sought again, because
  // the focus may have moved meanwhile, and the Enter after this block is the one that opens the
  // drawer.
  if (bar->property("isTopicsOpen").toBool()) {
    p.key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !bar->property("isTopicsOpen").toBool(); }, 3s));
    ASSERT_TRUE(kwTabTo(p, "leadingButton"));
  }
  p.key(Qt::Key_Return);
  // A position of 1.0 is a fully open drawer, so the focus is checked only after the slide has
  // ended.
  ASSERT_TRUE(waitFor([&] { return drawer->property("position").toReal() >= 1.0; }, 3s)) << "the drawer does not open";
  ASSERT_TRUE(waitFor([&] { return kwFocusStarts(p, "organizationRow_"); }, 2s)) << kwFocusName(p).toStdString();
}

// A choice of organization closes the drawer once the switch is over, which takes longer.
bool kwDrawerClosed(Program& p, std::chrono::milliseconds timeout) {
  QObject* drawer = kwDrawer(p);
  // A drawer that cannot be found counts as not closed: the wait runs out and gives false.
  return waitFor([&] { return drawer && !drawer->property("visible").toBool(); }, timeout);
}

// A settings page opened by keys: its row by Tab, Enter; the page is on top when `screen` shows.
std::function<void(Program&)> kwInSettingsPage(const char* row, const char* wideName, const char* narrowTop) {
  // Builds a start for twins whose control is on a settings page: opens the settings, goes to
  // `row`, presses Enter and waits for the page.
  return [=](Program& p) {
    kwOpenSettings(p);
    // An ASSERT that fails inside kwOpenSettings does not end this lambda. This check does, when
    // the settings are not on screen.
    ASSERT_NE(p.shown("profileSettingsView"), nullptr);
    ASSERT_TRUE(kwTabTo(p, QLatin1String(row))) << kwFocusName(p).toStdString();
    p.key(Qt::Key_Return);
    // Any one of three signs will do: the page on top of the app, on top of branch4, or, in the
    // wide layout, the named view being shown. That way one start serves pages that open in
    // different places.
    ASSERT_TRUE(waitFor([&] {
      return p.top() == QLatin1String(narrowTop) || p.top("branch4") == QLatin1String(narrowTop) ||
             (!p.narrow() && p.shown(QLatin1String(wideName)) != nullptr);
    }, 5s)) << p.top().toStdString();
  };
}

// One twin, on its own: a fatal failure ends only this twin, and the screen is reset after.
void kwRunTwin(Program& p, const KwTwin& twin) {
  // Adds the control's name to each failure below, which tells the twins apart as they share one
  // test.
  SCOPED_TRACE(twin.control);
  // The start is a step of its own, so when it fails neither the Tab walk nor the effect is tried
  // from the wrong screen.
  if (kwStep([&] { twin.start(p); })) {
    // Holds back a fatal failure in the walk or the effect, so that the reset below still runs and
    // the next twin starts from home.
    kwStep([&] {
      ASSERT_TRUE(kwTabTo(p, QLatin1String(twin.control))) << "Tab never reached it; at " << kwFocusName(p).toStdString();
      EXPECT_TRUE(kwRingShown(p)) << "no ring";
      // A twin without a key presses in its effect.
      if (twin.key) p.key(twin.key);
      twin.effect(p);
    });
  }
  // Outside both steps on purpose: it runs after a failed start as well as after a finished
  // effect.
  p.home();
}

namespace {

// The controls covered in this part of the walk. Each entry gives the control's name, the layouts
// it exists in, the start that brings it on screen, the key to press and the effect to check.
// Enter and Space are both used across the entries.
std::vector<KwTwin> kwTwins() {
  const auto infoPanel = [](InfoPanelStatus open, const char* close) {
    return [=](Program& p) {
      // In the narrow layout the information opens as a page and the check ends there; the wide
      // layout has a panel, which must also close by its own button.
      if (p.narrow()) {
        EXPECT_TRUE(waitFor([&] { return p.top() == "InfoPage"; }, 5s)) << p.top().toStdString();
        return;
      }
      ASSERT_TRUE(waitFor([&] { return panelStatus() == open; }, 3s));
      kwThen(p, close, [] { return panelStatus() == InfoPanelStatus::closed; });
    };
  };
  // Effect for a button that opens the create-chat menu: Down to the entry, Enter, and the entry's
  // dialog must open and close by Escape.
  const auto createChatEntry = [](const char* entry, const char* dialog) {
    return [=](Program& p) {
      ASSERT_NE(p.await("createChatMenu"), nullptr);
      ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, QLatin1String(entry)); }, 4)) << kwFocusName(p).toStdString();
      p.key(Qt::Key_Return);
      kwOpensPopup(dialog)(p);
    };
  };
  return {
      {"addOrganizationTile", wideOnly, kwAtHome, Qt::Key_Return,
       kwPopupGivesBack("addOrganizationDialog", "addOrganizationTile")},
      {"createFolderButton", wideOnly, kwAtHome, Qt::Key_Space, kwPopupGivesBack("createFolderDialog", "createFolderButton")},
      {"addFolderTab", narrowOnly, kwAtHome, Qt::Key_Return, kwPopupGivesBack("createFolderDialog", "addFolderTab")},
      {"clearSearch", both,
       [](Program& p) {
         // The clear button shows only while there is text in the search, so the start types some
         // before kwRunTwin goes looking for the button.
         QQuickItem* field = p.await("searchField");
         ASSERT_NE(field, nullptr);
         ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return field->hasActiveFocus(); }, 60))
             << "Tab never reached the search; at " << kwFocusName(p).toStdString();
         p.type("othel");
         ASSERT_NE(p.await("clearSearch"), nullptr);
       },
       Qt::Key_Return,
       [](Program& p) {
         QQuickItem* field = p.shown("searchField");
         ASSERT_NE(field, nullptr);
         // An empty field alone would not show that the filter is off. The general channel does
         // not match "othel", so its row coming back proves the whole list is shown again.
         EXPECT_TRUE(waitFor([&] { return text(field).isEmpty() && chatRow(p, "general") != nullptr; }, 5s));
       }},
      {"myActivityHeader", wideOnly, kwAtHome, Qt::Key_Space,
       [](Program& p) {
         // The entries are proof that the header unfolded. After one of them has been used, a
         // second Space on the header must fold them away again, which also leaves the header as
         // it was found.
         ASSERT_NE(p.await("activityEntry1"), nullptr);
         kwThen(p, "activityEntry1", [&] { return p.shown("starredPage") != nullptr; });
         ASSERT_TRUE(kwTabTo(p, "myActivityHeader"));
         p.key(Qt::Key_Space);
         EXPECT_TRUE(p.gone("activityEntry1"));
       }},
      {"bottomBarItem_0", narrowOnly, kwAtHome, Qt::Key_Return,
       [](Program& p) {
         ASSERT_NE(p.await("myActivity"), nullptr);
         kwThen(p, "activityEntry1", [&] { return p.shown("starredPage") != nullptr; });
       }},
      {"createChatWide", wideOnly, kwAtHome, Qt::Key_Return,
       createChatEntry("createChatMenuCreateGroupChat", "createGroupChatDialog")},
      {"createChatNarrow", narrowOnly, kwAtHome, Qt::Key_Return,
       createChatEntry("createChatMenuStartChat", "createDmChatDialog")},
      {"chatTitle", both, kwInOthello, Qt::Key_Return, infoPanel(InfoPanelStatus::dmInfo, "privateInfoClose")},
      {"openInfoPanelButton", wideOnly, kwInOthello, Qt::Key_Return, infoPanel(InfoPanelStatus::dmInfo, "privateInfoClose")},
      {"channelAppBarTitle", both, kwInChannel, Qt::Key_Return, infoPanel(InfoPanelStatus::channelInfo, "channelInfoClose")},
      {"moreButton", wideOnly, kwInChannel, Qt::Key_Space,
       [](Program& p) {
         ASSERT_NE(p.await("chatContextMenu"), nullptr);
         // Down is limited to eight presses, so a menu without this entry fails here and does not
         // cycle on.
         ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, "menuAddToFolder"); }, 8)) << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         p.key(Qt::Key_Return);
         kwOpensPopup("selectFoldersDialog")(p);
       }},
      {"formattingToggle", wideOnly, kwInOthello, Qt::Key_Space,
       [](Program& p) {
         ASSERT_NE(p.await("formattingToolbar"), nullptr);
         // Pressed without another Tab: the focus is expected to have stayed on the toggle when
         // the toolbar came up.
         p.key(Qt::Key_Space);
         EXPECT_TRUE(p.gone("formattingToolbar"));
       }},
      {"attachFilesButton", both, kwInOthello, Qt::Key_Return, kwOpensPopup("attachMenu")},
      {"submitButton", both,
       [](Program& p) {
         kwInOthello(p);
         // kwInOthello leaves the keys in the composer, so the text goes there. The wait below
         // makes sure it has arrived before the Tab to the send button.
         p.type("twin 4242");
         QQuickItem* field = p.shown("messageField");
         ASSERT_NE(field, nullptr);
         ASSERT_TRUE(waitFor([&] { return text(field) == "twin 4242"; }, 2s)) << text(field).toStdString();
       },
       Qt::Key_Return,
       [](Program& p) {
         // Looks for the request that carries the typed text and not for a message on screen, so a
         // button that only cleared the field would not pass.
         EXPECT_TRUE(waitFor([&] { return p.requested(0, "POST", "/messages", "twin 4242"); }, 5s)) << "nothing sent";
       }},
      {"backButton", narrowOnly, kwInOthello, Qt::Key_Return,
       [](Program& p) { EXPECT_TRUE(waitFor([&] { return p.top() != "Chat"; }, 5s)) << p.top().toStdString(); }},
      {"editStatusButton", both, kwInSettingsPage("personalInfoRow", "profilePersonalInfoPage", "ProfilePersonalInfoPage"),
       Qt::Key_Return, kwOpensPopup("editStatusDialog")},
      {"getConnections", both, kwInSettingsPage("connectionsRow", "logsView", "Logs"), Qt::Key_Return,
       [](Program& p) {
         ASSERT_NE(p.await("connection_0"), nullptr);
         kwThen(p, "logsBack", [&] { return p.top() != "Logs"; });
       }},
  };
}

// Each row holds the area, the action, the expected outcome, the layouts it runs in and the body
// that performs it. The rows start signed in.
E2E_TABLE(keyboardWalk, Stage::signedIn) {
  return {
      {"every screen", "each control the pointer walk clicks, by Tab from its screen's start; Enter or Space",
       "the control is ringed and does what its click does", both,
       [](Program& p) {
         // Layouts are bit flags, so a twin marked `both` passes the test below in either layout,
         // while a wideOnly twin is skipped when the window is narrow.
         const int layout = p.narrow() ? narrowOnly : wideOnly;
         // The twins from the other groups are moved onto the end of this list, so they run after
         // these and under the same rules.
         std::vector<KwTwin> twins = kwTwins();
         for (KwTwin& twin : kwHomeTwins()) twins.push_back(std::move(twin));
         for (KwTwin& twin : kwHomeMenuTwins(p)) twins.push_back(std::move(twin));
         for (KwTwin& twin : kwMessageTwins()) twins.push_back(std::move(twin));
         for (KwTwin& twin : kwSettingsTwins()) twins.push_back(std::move(twin));
         for (KwTwin& twin : kwOrganizationTwins()) twins.push_back(std::move(twin));
         for (const KwTwin& twin : twins) {
           if (twin.layouts & layout) kwRunTwin(p, twin);
         }
       }},
      {"settings", "each row by Tab from the screen's start, Enter or Space",
       "the row is ringed and opens what a click opens; Escape leaves the connections page and the log console",
       both,
       [](Program& p) {
         // Makes the check for a row that opens a page. In the narrow layout only one of the two
         // names is read: narrowBranch, if given, is compared with the top of branch4, otherwise
         // narrowTop with the top of the app. This is why personalInfoRow can pass a null
         // narrowTop.
         const auto page = [](const char* wide, const char* narrowTop, const char* narrowBranch = nullptr) {
           return [=](Program& p) {
             if (p.narrow()) {
               EXPECT_TRUE(waitFor([&] {
                 return narrowBranch ? p.top("branch4") == QLatin1String(narrowBranch) : p.top() == QLatin1String(narrowTop);
               }, 5s)) << p.top().toStdString() << " / " << p.top("branch4").toStdString();
             } else {
               EXPECT_NE(p.await(QLatin1String(wide)), nullptr);
             }
           };
         };
         // For screens that come on top of the app under the same name in both layouts. Escape has
         // to remove the screen and leave the settings showing.
         const auto escapeLeaves = [](const char* screen) {
           return [=](Program& p) {
             ASSERT_TRUE(waitFor([&] { return p.top() == QLatin1String(screen); }, 5s)) << p.top().toStdString();
             p.key(Qt::Key_Escape);
             EXPECT_TRUE(waitFor([&] { return p.top() != QLatin1String(screen); }, 5s)) << "Escape kept " << screen;
             EXPECT_NE(p.await("profileSettingsView"), nullptr);
           };
         };
         const std::vector<KwSettingsCase> cases{
             {"personalInfoRow", Qt::Key_Return, page("profilePersonalInfoPage", nullptr, "ProfilePersonalInfoPage")},
             {"themeSettingsRow", Qt::Key_Space, page("themeSettingsView", "ThemeSettings")},
             {"chatSortingRow", Qt::Key_Return,
              [](Program& p) {
                // The focus on the dialog's first box is checked before kwPopupGivesBack, because
                // that sends Escape and closes the dialog.
                ASSERT_NE(p.await("chatSortingDialog"), nullptr);
                EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, "personalFirstBox") && kwRingShown(p); }, 3s))
                    << "the dialog opened with the keys on " << kwFocusName(p).toStdString();
                kwPopupGivesBack("chatSortingDialog", "chatSortingRow")(p);
              }},
             {"logsRow", Qt::Key_Space, escapeLeaves("LogConsole")},
             {"connectionsRow", Qt::Key_Return, escapeLeaves("Logs")},
             {"browseBuildsRow", Qt::Key_Return, page("updateView", "UpdateForce")},
             // Signing out would end the walk: reached and ringed only.
             {"logoutRow", 0, nullptr},
         };
         for (const KwSettingsCase& c : cases) {
           SCOPED_TRACE(c.row);
           // The outer step keeps a row's fatal failure from ending the loop; the inner one stops
           // this row if the settings did not open. The reset after it runs in both cases.
           kwStep([&] {
             if (!kwStep([&] { kwOpenSettings(p); })) return;
             ASSERT_TRUE(kwTabTo(p, QLatin1String(c.row))) << "Tab never reached it; at " << kwFocusName(p).toStdString();
             EXPECT_TRUE(kwRingShown(p));
             // Empty for logoutRow, where the key must not be sent because it would sign the user
             // out.
             if (c.effect) {
               p.key(c.key);
               c.effect(p);
             }
           });
           p.home();
         }
         // Only in the wide layout does kwOpenSettings end with the keys on the Close button.
         if (!p.narrow()) {
           // Close, by Space: the keys go back to the chip.
           kwOpenSettings(p);
           ASSERT_TRUE(kwFocusIs(p, "profileClose"));
           p.key(Qt::Key_Space);
           EXPECT_TRUE(p.gone("profileSettingsView"));
           EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, "profileChip") && kwRingShown(p); }, 3s))
               << "the panel closed with the keys on " << kwFocusName(p).toStdString();
         }
       }},
      {"settings", "each page's row by Tab, Enter; Tab; the page's back button by Shift+Tab, Enter",
       "the page takes the keys on its first control, ringed, and its name is announced; Tab goes on to another of "
       "its controls; back on the settings the keys are on the row again, ringed",
       both,
       [](Program& p) {
         // The row to press, the page's object name in the wide and in the narrow layout, and the
         // name of its back button. The two page names differ only for browseBuildsRow.
         struct Page {
           const char* row;
           const char* wide;
           const char* narrow;
           const char* back;
         };
         const std::vector<Page> pages{
             {"personalInfoRow", "profilePersonalInfoPage", "profilePersonalInfoPage", "appBarBack"},
             {"themeSettingsRow", "themeSettingsView", "themeSettingsView", "appBarBack"},
             {"logsRow", "logConsolePage", "logConsolePage", "logConsoleBack"},
             {"connectionsRow", "logsPage", "logsPage", "logsBack"},
             {"browseBuildsRow", "updateView", "updateForcePage", "updateBack"},
         };
         for (const Page& c : pages) {
           SCOPED_TRACE(c.row);
           kwStep([&] {
             if (!kwStep([&] { kwOpenSettings(p); })) return;
             ASSERT_TRUE(kwTabTo(p, QLatin1String(c.row))) << "Tab never reached it; at " << kwFocusName(p).toStdString();
             // Empties the last announcement, so that a text found after the page has opened must
             // come from this opening and not from the row before.
             Accessibility::instance()->announce(QString());
             p.key(Qt::Key_Return);
             QQuickItem* page = p.await(QLatin1String(p.narrow() ? c.narrow : c.wide));
             ASSERT_NE(page, nullptr);
             // The focus has to be on something inside the page, not on the page item itself, and
             // that control's ring must be fully visible.
             const auto inPage = [&] {
               QQuickItem* focused = kwFocused(p);
               return focused && focused != page && page->isAncestorOf(focused) && kwRingShown(p);
             };
             ASSERT_TRUE(waitFor(inPage, 3s)) << "the page opened with the keys on " << kwFocusName(p).toStdString()
                                              << (kwRingShown(p) ? "" : ", no ring");
             EXPECT_FALSE(Accessibility::instance()->announcement().isEmpty()) << "the page's name is not announced";
             // Kept for the message only: if the Tab leaves the page, it shows where it started
             // from.
             const QString first = kwFocusName(p);
             p.key(Qt::Key_Tab);
             EXPECT_TRUE(inPage()) << "Tab from " << first.toStdString() << " went to " << kwFocusName(p).toStdString();
             // Up to four steps back are allowed, as the back button need not be the control just
             // before the one Tab reached.
             ASSERT_TRUE(kwPress(p, Qt::Key_Backtab, [&] { return kwFocusIs(p, QLatin1String(c.back)); }, 4,
                                 Qt::ShiftModifier))
                 << "Shift+Tab never reached " << c.back << "; at " << kwFocusName(p).toStdString();
             p.key(Qt::Key_Return);
             EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, QLatin1String(c.row)) && kwRingShown(p); }, 5s))
                 << "back on the settings, the keys on " << kwFocusName(p).toStdString()
                 << (kwRingShown(p) ? "" : ", no ring");
           });
           p.home();
         }
       }},
      {"theme settings", "the mode row by Space; Down to each palette, Enter; Up",
       "the mode changes and back; each palette is chosen, ringed and read as the checked one", both,
       [](Program& p) {
         if (!kwStep([&] { kwOpenSettings(p); })) return;
         ASSERT_TRUE(kwTabTo(p, "themeSettingsRow"));
         p.key(Qt::Key_Return);
         QQuickItem* view = p.await("themeSettingsView");
         ASSERT_NE(view, nullptr);
         ASSERT_TRUE(kwTabTo(p, "darkModeRow")) << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         // Remembered so that the check works from either mode. Space flips it and Enter flips it
         // back, which tries both keys and leaves the mode as it was.
         const bool dark = view->property("dark").toBool();
         p.key(Qt::Key_Space);
         EXPECT_TRUE(waitFor([&] { return view->property("dark").toBool() != dark; }, 3s));
         p.key(Qt::Key_Return);
         EXPECT_TRUE(waitFor([&] { return view->property("dark").toBool() == dark; }, 3s));

         auto* theme = view->property("themeCubit").value<QObject*>();
         ASSERT_NE(theme, nullptr);
         // Kept to be restored at the end, since the loop leaves the last palette chosen.
         const QString before = theme->property("selectedPaletteId").toString();
         const QVariantList palettes = theme->property("palettes").toList();
         // With a single palette the walk could not show that a choice moves from one row to
         // another.
         ASSERT_GE(palettes.size(), 2);
         for (const QVariant& palette : palettes) {
           const QString id = palette.toMap().value("id").toString();
           SCOPED_TRACE(id.toStdString());
           // Exactly one press per palette and no search: the first Down leaves the mode row for
           // the first palette, and the rows must follow in the order of the list.
           p.key(Qt::Key_Down);
           ASSERT_TRUE(kwFocusIs(p, "paletteRow_" + id)) << kwFocusName(p).toStdString();
           EXPECT_TRUE(kwRingShown(p));
           p.key(Qt::Key_Return);
           EXPECT_TRUE(waitFor([&] { return theme->property("selectedPaletteId").toString() == id; }, 3s));
           // The screen reader hears which palette is the chosen one.
           for (const QVariant& other : palettes) {
             const QString otherId = other.toMap().value("id").toString();
             // All the rows are read after each choice, because the old one must lose its mark as
             // well. With three palettes and the second chosen, the expected states are false,
             // true, false.
             QAccessibleInterface* node = kwNode(p.shown("paletteRow_" + otherId));
             ASSERT_NE(node, nullptr);
             EXPECT_TRUE(node->state().checkable) << otherId.toStdString();
             EXPECT_EQ(bool(node->state().checked), otherId == id) << otherId.toStdString();
           }
         }
         // Up walks back to the mode row.
         EXPECT_TRUE(kwPress(p, Qt::Key_Up, [&] { return kwFocusIs(p, "darkModeRow"); }, palettes.size()))
             << kwFocusName(p).toStdString();
         QMetaObject::invokeMethod(theme, "choosePalette", Q_ARG(QString, before));
       }},
      {"home", "a channel's row, Tab to its Topics button, Space; Shift+Tab, Down through the topics, Up, Enter",
       "the topics unfold; Down walks each topic, ringed, before the next chat; Enter opens the topic", wideOnly,
       [](Program& p) {
         QQuickItem* list = kwKeysOnChats(p);
         ASSERT_NE(list, nullptr) << "Tab never reached the chats";
         const auto missed = kwDownToChannel(p, list, "design");
         ASSERT_FALSE(missed) << missed->toStdString();
         QQuickItem* channel = kwCurrent(list);
         // The id is kept to tell later whether the list is still on this channel.
         const QVariant channelId = channel->property("chatId");
         auto* state = channel->property("itemState").value<QObject*>();
         ASSERT_NE(state, nullptr);
         // Folds the topics if they are open, so that the Space below is sure to unfold them and
         // not the reverse.
         if (state->property("isExpanded").toBool()) QMetaObject::invokeMethod(state, "toggleExpanded");
         ASSERT_TRUE(waitFor([&] { return !state->property("isExpanded").toBool(); }, 3s));
         p.key(Qt::Key_Tab);
         // A single Tab must be enough: the toggle is the next stop after its row.
         ASSERT_TRUE(kwFocusIs(p, "chatExpandToggle")) << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         p.key(Qt::Key_Space);
         ASSERT_TRUE(waitFor([&] { return state->property("isExpanded").toBool(); }, 3s));
         p.key(Qt::Key_Backtab, Qt::ShiftModifier);
         ASSERT_TRUE(kwFocusIs(p, "chatRow")) << kwFocusName(p).toStdString();
         QQuickItem* topics = firstNamed(channel, "chatTopicList");
         ASSERT_NE(topics, nullptr);
         // At least two topics are needed, because the walk later opens the last but one. The
         // placeholder has to be gone so that the count taken next is final.
         ASSERT_TRUE(waitFor([&] { return topics->property("count").toInt() >= 2 && !firstNamed(channel, "topicPlaceholder"); }, 10s));
         const int count = topics->property("count").toInt();
         QStringList walked;
         for (int i = 0; i < count; ++i) {
           p.key(Qt::Key_Down);
           ASSERT_TRUE(kwFocusStarts(p, "topicItem_")) << "topic " << i << ": the keys are on " << kwFocusName(p).toStdString();
           EXPECT_TRUE(kwRingShown(p));
           // While the keys go through the topics, the list's current row stays the channel; a
           // change here would mean Down skipped ahead to the next chat.
           EXPECT_EQ(kwCurrent(list)->property("chatId"), channelId) << "Down left the channel";
           walked << kwFocusName(p);
         }
         // A set drops duplicates, so equal sizes mean that no topic was visited twice.
         EXPECT_EQ(walked.size(), QSet<QString>(walked.cbegin(), walked.cend()).size()) << walked.join(", ").toStdString();
         // On past the last topic to the next chat, and Up back to the last topic.
         p.key(Qt::Key_Down);
         EXPECT_TRUE(kwFocusIs(p, "chatRow")) << kwFocusName(p).toStdString();
         EXPECT_NE(kwCurrent(list)->property("chatId"), channelId);
         p.key(Qt::Key_Up);
         EXPECT_EQ(kwFocusName(p), walked.last());
         p.key(Qt::Key_Up);
         const QString topic = kwFocusName(p).mid(QStringLiteral("topicItem_").size());
         // Two Ups from the next chat lead to the last topic and then to the one before it: with 3
         // topics walked, that is index 1.
         ASSERT_EQ("topicItem_" + topic, walked.value(walked.size() - 2));
         p.key(Qt::Key_Return);
         auto* cubit = holder<ChannelChatCubit>();
         EXPECT_TRUE(waitFor([&] { return cubit && cubit->topicName() == topic; }, 10s)) << topic.toStdString();
         // Folds the channel again, so the unfolded topics do not lengthen the walk down the chat
         // list afterwards.
         QMetaObject::invokeMethod(state, "toggleExpanded");
       }},
      {"home", "a channel's row, Enter; Down, Enter in the topics sheet",
       "the sheet opens with the keys on its first topic, ringed; the chat strip beside it shows a whole ring; "
       "Enter opens the topic",
       narrowOnly,
       [](Program& p) {
         QQuickItem* list = kwKeysOnChats(p);
         ASSERT_NE(list, nullptr) << "Tab never reached the chats";
         const auto missed = kwDownToChannel(p, list, "design");
         ASSERT_FALSE(missed) << missed->toStdString();
         p.key(Qt::Key_Return);
         QQuickItem* topics = p.await("topicsListView");
         ASSERT_NE(topics, nullptr);
         // Both conditions are needed: the list holds the focus, and it is on a topic and not on
         // some other part of the sheet.
         ASSERT_TRUE(waitFor([&] { return topics->hasActiveFocus() && kwFocusStarts(p, "mobileTopicItem_"); }, 10s))
             << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         const QString first = kwFocusName(p);
         p.key(Qt::Key_Down);
         ASSERT_TRUE(kwFocusStarts(p, "mobileTopicItem_")) << kwFocusName(p).toStdString();
         EXPECT_NE(kwFocusName(p), first);
         // The second topic's name without its prefix, used to compare with the opened topic and
         // to find the same row again after the trip to the chats.
         const QString topic = kwFocusName(p).mid(QStringLiteral("mobileTopicItem_").size());

         // The strip of the chat list beside the sheet: the keys there show a ring the sheet does not cover.
         QQuickItem* sheet = p.shown("topicsSheet");
         ASSERT_NE(sheet, nullptr);
         // The positions compared below mean something only once the sheet has come to rest.
         ASSERT_TRUE(waitFor([&] { return sheet->property("slide").toReal() == 0; }, 3s));
         ASSERT_TRUE(kwPress(p, Qt::Key_Backtab, [&] { return list->hasActiveFocus(); }, 40, Qt::ShiftModifier))
             << "Shift+Tab never reached the chats beside the sheet; at " << kwFocusName(p).toStdString();
         QQuickItem* ring = firstNamed(kwCurrent(list), "chatRowFocusRing");
         ASSERT_NE(ring, nullptr);
         // Both rectangles are mapped to scene coordinates, because ring and sheet have different
         // parents. A ring whose right edge just touches the sheet's left edge still passes.
         const QRectF ringRect = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
         const QRectF sheetRect = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
         EXPECT_LE(ringRect.right(), sheetRect.left()) << "the sheet covers the ring";
         ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return topics->hasActiveFocus(); }, 40))
             << "Tab never went back to the topics; at " << kwFocusName(p).toStdString();
         // The topics list must have kept its place: coming back by Tab leads to the topic left
         // before, not to the first one.
         ASSERT_TRUE(kwFocusIs(p, "mobileTopicItem_" + topic)) << kwFocusName(p).toStdString();

         p.key(Qt::Key_Return);
         ASSERT_TRUE(waitFor([&] { return p.top() == "ChannelChat"; }, 5s)) << p.top().toStdString();
         auto* cubit = holder<ChannelChatCubit>();
         EXPECT_TRUE(waitFor([&] { return cubit && cubit->topicName() == topic; }, 10s)) << topic.toStdString();
       }},
      {"home", "the drawer by keys: the menu button, Enter; an organization's Enter",
       "the organization is kept and the drawer closes", narrowOnly,
       [](Program& p) {
         // Taken before the drawer opens. The Enter goes to the row that got the focus on opening,
         // and the selection must be the same afterwards.
         const auto before = holder<OrganizationsCubit>()->state().selectedOrganizationId;
         if (!kwStep([&] { kwOpenDrawer(p); })) return;
         p.key(Qt::Key_Return);
         // A longer limit than in the other drawer checks, as the drawer stays open until the
         // switch is over.
         EXPECT_TRUE(kwDrawerClosed(p, 20s)) << "Enter on the organization left the drawer open";
         EXPECT_EQ(holder<OrganizationsCubit>()->state().selectedOrganizationId, before);
       }},
      {"home", "the drawer by keys: the menu button, Enter; Escape; Down to +, Enter",
       "the drawer opens with the keys on its first organization; Escape closes it and gives the keys back; + opens "
       "the add-organization dialog",
       narrowOnly,
       [](Program& p) {
         if (!kwStep([&] { kwOpenDrawer(p); })) return;
         EXPECT_TRUE(kwRingShown(p));
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(kwDrawerClosed(p)) << "Escape left the drawer open";
         EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, "leadingButton"); }, 2s)) << kwFocusName(p).toStdString();

         // Opened a second time because the Escape above closed it; kwOpenDrawer starts over from
         // the menu button.
         if (!kwStep([&] { kwOpenDrawer(p); })) return;
         ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, "drawerAddOrganization"); }, 6))
             << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         p.key(Qt::Key_Return);
         EXPECT_NE(p.await("addOrganizationDialog"), nullptr);
         EXPECT_TRUE(kwDrawerClosed(p));
         // Closed, the dialog gives the keys to the menu button that opened the drawer.
         kwPopupGivesBack("addOrganizationDialog", "leadingButton")(p);
       }},
      {"home", "the drawer: a press outside it; the window widened while it is open",
       "each closes the drawer", narrowOnly,
       [](Program& p) {
         if (!kwStep([&] { kwOpenDrawer(p); })) return;
         QQuickWindow* window = p.view();
         // Sent to the window at half height, 20 pixels in from the right edge, a point that the
         // open drawer has to leave free.
         QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(window->width() - 20, window->height() / 2));
         EXPECT_TRUE(kwDrawerClosed(p)) << "a press outside left the drawer open";

         if (!kwStep([&] { kwOpenDrawer(p); })) return;
         const QSize narrow = window->size();
         // Only the width changes. At 1280 the wide layout takes over, and the drawer must not
         // stay on top of it.
         p.resize({1280, narrow.height()});
         EXPECT_TRUE(kwDrawerClosed(p)) << "the drawer stayed over the wide layout";
         // Puts the old size back and waits for the narrow layout with its bottom bar, which the
         // narrow rows after this one depend on.
         p.resize(narrow);
         EXPECT_TRUE(waitFor([&] { return p.narrow() && p.shown("appBottomNavBar") != nullptr; }, 5s));
       }},
      {"home", "Tab to the create-chat button, Enter, Start chat or New channel by Enter, Escape",
       "the dialog opens; once it closes the keys are back on the create-chat button", wideOnly,
       [](Program& p) {
         const QString button = p.narrow() ? QStringLiteral("createChatNarrow") : QStringLiteral("createChatWide");
         for (const auto& [entry, dialog] : std::vector<std::pair<QString, QString>>{
                  {"createChatMenuStartChat", "createDmChatDialog"}, {"createChatMenuCreateChannel", "createChannelDialog"}}) {
           SCOPED_TRACE(entry.toStdString());
           kwOpenCreateDialog(p, entry, dialog);
           // An ASSERT inside kwOpenCreateDialog ends only that function, so this stops the row.
           // It counts a fatal failure anywhere in the current test, where kwStep counts only
           // those of its own step.
           if (::testing::Test::HasFatalFailure()) return;
           p.key(Qt::Key_Escape);
           ASSERT_TRUE(p.gone(dialog));
           EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, button); }, 2s)) << "the keys went to " << kwFocusName(p).toStdString();
         }
       }},
      {"conversation", "a message's picture by Tab, Enter; Escape",
       "the viewer takes the keys on its first control, ringed; Escape closes it and the keys are on the picture again, "
       "ringed",
       both,
       [](Program& p) {
         if (!kwStep([&] { kwOpenTopic(p, "design", "icon set"); })) return;
         if (!kwStep([&] { kwKeysOnMessages(p); })) return;
         QQuickItem* list = p.shown("messagesListView");
         ASSERT_NE(list, nullptr);
         // Starts from the newest message, so the Ups below search the conversation backwards.
         p.key(Qt::Key_End);
         // The message with the picture, once it has loaded (its picture is a Tab stop then).
         const auto picture = [&]() -> QQuickItem* {
           // Reads the current row at each call, since each Up moves it, and takes an image only
           // if it is a Tab stop.
           QQuickItem* image = kwCurrent(list) ? firstNamed(kwCurrent(list), "authorizedImage") : nullptr;
           return image && image->activeFocusOnTab() ? image : nullptr;
         };
         ASSERT_TRUE(kwPress(p, Qt::Key_Up, [&] { return picture() != nullptr; }, 30)) << "no picture above";
         // The id and not the row item is kept, because the item may be replaced while the viewer
         // is open.
         const QVariant messageId = kwCurrent(list)->property("messageId");
         ASSERT_TRUE(kwTabTo(p, "authorizedImage", 10)) << "Tab never reached the picture; at " << kwFocusName(p).toStdString();
         p.key(Qt::Key_Return);
         ASSERT_TRUE(waitFor([&] { return p.top() == "ImageFullScreen"; }, 5s)) << p.top().toStdString();
         QQuickItem* viewer = p.await("imageFullScreen");
         ASSERT_NE(viewer, nullptr);
         EXPECT_TRUE(waitFor([&] {
           QQuickItem* focused = kwFocused(p);
           return focused && focused != viewer && viewer->isAncestorOf(focused) && kwRingShown(p);
         }, 3s)) << "the viewer opened with the keys on " << kwFocusName(p).toStdString();
         p.key(Qt::Key_Escape);
         ASSERT_TRUE(waitFor([&] { return p.top() != "ImageFullScreen"; }, 5s)) << "Escape kept the viewer";
         // On the picture; or, where the conversation made its rows anew meanwhile (narrow), on its message.
         EXPECT_TRUE(waitFor([&] {
           // Looks the list up again and does not use the earlier pointer, for the same reason.
           // The row must still have the remembered message id, so focus on another message's
           // picture does not pass.
           QQuickItem* shownList = p.shown("messagesListView");
           QQuickItem* message = shownList ? kwCurrent(shownList) : nullptr;
           return (kwFocusIs(p, "authorizedImage") || kwFocusIs(p, "messageItem")) && kwRingShown(p) && message &&
                  message->property("messageId") == messageId;
         }, 3s)) << "the viewer closed with the keys on " << kwFocusName(p).toStdString()
                 << (kwRingShown(p) ? "" : ", no ring");
       }},
      {"conversation", "the keys on a message: the menu key; Shift+F10", "each opens that message's menu, as Enter does",
       both,
       [](Program& p) {
         openDirect(p, "Othello");
         for (const auto& [key, mods] : std::vector<std::pair<int, Qt::KeyboardModifiers>>{
                  {Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}}) {
           SCOPED_TRACE(key);
           // Repeated for each key, since closing the previous menu need not leave the focus on
           // the messages.
           if (!kwStep([&] { kwKeysOnMessages(p); })) return;
           QQuickItem* list = p.shown("messagesListView");
           auto* row = kwCurrent(list);
           ASSERT_NE(row, nullptr);
           p.key(key, mods);
           QQuickItem* menu = p.await("messageContextMenu", 3s);
           ASSERT_NE(menu, nullptr);
           // Compared as numbers, so it does not matter if the two properties store the id in
           // different numeric types.
           EXPECT_EQ(menu->property("messageId").toDouble(), row->property("messageId").toDouble());
           EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, "actionViewedBy"); }, 2s)) << kwFocusName(p).toStdString();
           p.key(Qt::Key_Escape);
           ASSERT_TRUE(p.gone("messageContextMenu"));
         }
       }},
      {"composer → emoji area", "the emoji button by Tab, Space; the category tab by Tab, Right, Enter; Down into the "
       "grid, Space",
       "the area opens; the next category shows; the cell with the keys is ringed and Space puts its emoji in the field",
       wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         // Starts from an empty composer, so text left over from an earlier row cannot get in the
         // way.
         kwClearField(p, field);
         ASSERT_TRUE(kwTabTo(p, "toggleEmojiKeyboardButton", 20)) << kwFocusName(p).toStdString();
         p.key(Qt::Key_Space);
         QQuickItem* area = p.await("emojiArea");
         ASSERT_NE(area, nullptr);
         // The area can be present before it has grown to its height, so the Tabs wait until it
         // has opened up.
         ASSERT_TRUE(waitFor([&] { return area->height() > 50; }, 3s));
         ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return kwFocusStarts(p, "emojiCategory_"); }, 10))
             << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         const QString category = kwFocusName(p);
         p.key(Qt::Key_Right);
         EXPECT_TRUE(kwFocusStarts(p, "emojiCategory_"));
         // Right has to move the focus to another category and not only keep it somewhere among
         // the tabs.
         EXPECT_NE(kwFocusName(p), category) << "Right stayed on the tab";
         QQuickItem* search = p.await("emojiSearch");
         ASSERT_NE(search, nullptr);
         QQuickItem* grid = p.await("emojiGrid");
         ASSERT_NE(grid, nullptr);
         // The search field by Tab (Down there goes into the grid).
         ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return search->hasActiveFocus() || grid->hasActiveFocus(); }, 12))
             << "Tab never reached the emoji search; at " << kwFocusName(p).toStdString();
         // Tab may have ended in the grid itself. There a Down would move to another cell, so it
         // is sent only from the search field.
         if (search->hasActiveFocus()) p.key(Qt::Key_Down);
         ASSERT_TRUE(waitFor([&] { return grid->hasActiveFocus(); }, 2s)) << kwFocusName(p).toStdString();
         QQuickItem* ring = firstNamed(grid, "emojiFocusRing");
         ASSERT_NE(ring, nullptr) << "no ring round the cell";
         const QString before = text(field);
         p.key(Qt::Key_Space);
         // Any change to the text counts; which emoji the first cell holds does not matter.
         EXPECT_TRUE(waitFor([&] { return text(field) != before; }, 2s)) << "Space put nothing in the field";
         // Escape in the grid closes the area (it would stay open for the rows after).
         auto* emoji = holder<EmojiKeyboardCubit>();
         ASSERT_NE(emoji, nullptr);
         // Sent only while the grid still has the focus, as Escape elsewhere could act on
         // something other than the area.
         if (grid->hasActiveFocus()) p.key(Qt::Key_Escape);
         EXPECT_TRUE(waitFor([&] { return !emoji->showEmojiKeyboard(); }, 2s)) << "the keys on " << kwFocusName(p).toStdString();
         // Reached when the check above has failed: the area is closed through its cubit, so that
         // the failure does not carry over to the rows after.
         if (emoji->showEmojiKeyboard()) emoji->setShowEmojiKeyboard(false, true);
         // Takes out the emoji just inserted, so the next user of this composer finds it empty.
         kwClearField(p, field);
       }},
  };
}

}  // namespace
}  // namespace e2e
