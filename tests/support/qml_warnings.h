#pragma once

// Records the warnings that mean a view is broken (a script error, a property
// that could not be assigned, a binding loop, a refused route) and fails the
// running test on each. Installed by the test entry for every test program;
// TAVREL_QML_WARNINGS=warn only records them (for a look at a broken tree).

#include <QString>
#include <QStringList>

namespace testing_support {

class QmlWarnings {
 public:
  // Installs the message handler (once); earlier handlers still print.
  static void install();
  // Whether a recorded fault fails the running test.
  static void setFailing(bool failing);
  // Whether a message is one of those warnings.
  static bool isFault(const QString& message);
  // The faults seen since the last take(); allowed ones included.
  static QStringList take();

  // While one lives, faults containing `fragment` are recorded but do not fail
  // the test (a test that checks a refusal on purpose).
  class Allow {
   public:
    explicit Allow(QString fragment);
    ~Allow();
    Allow(const Allow&) = delete;
    Allow& operator=(const Allow&) = delete;

   private:
    QString fragment_;
  };
};

}  // namespace testing_support
