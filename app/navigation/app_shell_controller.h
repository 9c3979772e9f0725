#pragma once

#include <QObject>

// The shell of the five branches (0 my activity, 1 messenger, 2 calendar, 3 mail, 4 profile).
class NavigationShell {
 public:
  virtual ~NavigationShell() = default;
  virtual int currentIndex() const = 0;
  virtual void goBranch(int index) = 0;
};

// Lets code outside the shell switch its branch. The navigation scaffold sets
// the shell when it starts and clears it when it goes; neither notifies.
class AppShellController : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  NavigationShell* navigationShell() const { return navigationShell_; }
  void setNavigationShell(NavigationShell* shell) { navigationShell_ = shell; }

  // Does nothing while no shell is set.
  void goToBranch(int index) {
    if (navigationShell_) navigationShell_->goBranch(index);
  }

 private:
  NavigationShell* navigationShell_ = nullptr;
};
