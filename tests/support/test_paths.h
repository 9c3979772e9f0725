#pragma once

// Where tests and benchmarks find the checkout and the programs they start.
// The build writes these into one generated source, so no compile line holds
// the checkout's path and the compiler cache serves any clone of the tree.

#include <QString>

namespace testing_support {

QString sourceDir();
QString devserverPath();
QString devserverFixture();
QString hostProgram();

}  // namespace testing_support
