#pragma once

// The keyboard walk's twins and the helpers they share: the pointer walk's
// controls again, each reached by Tab or the arrows from its screen's start,
// ringed, and pressed with Enter or Space.

#include "e2e/rows.h"

#include <QTest>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QAccessibleInterface;

namespace e2e {

// A control of the pointer walk and its twin by keys: from the screen's start (`start`), Tab until the
// control has the keys, a ring on it, then `key`; `effect` checks what the click would have done.
struct KwTwin {
  const char* control;
  int layouts;
  std::function<void(Program&)> start;
  int key;
  std::function<void(Program&)> effect;
};

QQuickItem* kwFocused(Program& p);
// The focused item's name, or its nearest named ancestor's.
QString kwFocusName(Program& p);
bool kwFocusIs(Program& p, const QString& name);
bool kwFocusStarts(Program& p, const QString& prefix);
// Presses `key` until `reached` holds, at most `presses` times.
bool kwPress(Program& p, int key, const std::function<bool()>& reached, int presses, Qt::KeyboardModifiers mods = {});
bool kwTabTo(Program& p, const QString& name, int presses = 80);
// The ring of the focused control: in the focused item or in its named ancestor.
bool kwRingShown(Program& p);
QAccessibleInterface* kwNode(QQuickItem* item);

// The settings by keys (wide: the panel with the keys on Close; narrow: the profile tab).
void kwOpenSettings(Program& p);
// The chat list with the keys, by Tab; null when Tab never reaches it.
QQuickItem* kwKeysOnChats(Program& p);
QQuickItem* kwCurrent(QQuickItem* list);
// Home, then Down until the current row is a channel with that title; else the rows passed, for the failure.
std::optional<QString> kwDownToChannel(Program& p, QQuickItem* list, const QString& title);
// Narrow: the drawer opened by keys, the keys on its first organization.
void kwOpenDrawer(Program& p);
// The create-chat button by Tab and Enter, `entry` by Down and Enter: the dialog shows.
void kwOpenCreateDialog(Program& p, const QString& entry, const QString& dialog);
bool kwDrawerClosed(Program& p, std::chrono::milliseconds timeout = 5s);

// The screen starts: the home as it is; a settings page opened by keys.
void kwAtHome(Program& p);
std::function<void(Program&)> kwInSettingsPage(const char* row, const char* wideName, const char* narrowTop);
// Runs one step of a row; false when a fatal assertion ended it. Later steps still run.
bool kwStep(const std::function<void()>& step);
void kwInOthello(Program& p);
void kwInChannel(Program& p);
// Escape closes the popup of that name.
std::function<void(Program&)> kwOpensPopup(const char* name);
// Escape closes it, and the keys are back on `opener`, ringed.
std::function<void(Program&)> kwPopupGivesBack(const char* name, const char* opener);
// A chat opened by keys: its row by Tab and Down (a channel's topic in its topics), Enter.
void kwOpenDirect(Program& p, const QString& title);
void kwOpenTopic(Program& p, const QString& channel, const QString& topic);
// The composer's field by Tab.
void kwKeysOnField(Program& p);
// Then Tab to `next` and Enter: `check` holds after.
void kwThen(Program& p, const char* next, const std::function<bool()>& check);

// Empties the composer by keys, so that its draft goes too.
void kwClearField(Program& p, QQuickItem* field);

// The home's, the folders', the drawer's and the settings' twins.
std::vector<KwTwin> kwHomeTwins();
// The chat rows' and topics' menus and the create dialogs.
std::vector<KwTwin> kwHomeMenuTwins(Program& p);
std::vector<KwTwin> kwMessageTwins();
// The builds page's and my activity's.
std::vector<KwTwin> kwSettingsTwins();
// A second organization added, switched to and deleted again: walked last.
std::vector<KwTwin> kwOrganizationTwins();

// Presses `keys` one after another with no pause between them: what the first
// opens is still animating in when the others arrive.
inline void kwAtOnce(Program& p, std::initializer_list<int> keys) {
  for (int key : keys) QTest::keyClick(p.view(), Qt::Key(key));
}

}  // namespace e2e
