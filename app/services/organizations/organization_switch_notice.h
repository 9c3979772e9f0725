#pragma once

#include <QObject>

// Tells, just before the selected organization changes, everyone who keeps
// unsaved work of the current one (an open composer's text).
class OrganizationSwitchNotice : public QObject {
  Q_OBJECT

 public:
  static OrganizationSwitchNotice& instance();

 Q_SIGNALS:
  // The selection is still the old organization while this runs.
  void aboutToSwitch();
};
