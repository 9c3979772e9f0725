// Every control of the program does what it says: the real program against the
// development server, one start per layout, walking the tables of
// screen → control → expected effect (rows.h; one file per screen).
// TAVREL_E2E_TABLES=name,name walks only those tables.

#include "e2e/rows.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace e2e;

namespace {

int failureCount() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

void walk(Program& p, const Table& table) {
  const QStringList only = qEnvironmentVariable("TAVREL_E2E_TABLES").split(',', Qt::SkipEmptyParts);
  if (!only.isEmpty() && !only.contains(QLatin1String(table.name))) return;
  const int layout = p.narrow() ? narrowOnly : wideOnly;
  const bool signedIn = table.stage == Stage::signedIn || table.stage == Stage::last;
  for (const Row& row : table.rows()) {
    if (!(row.layouts & layout)) continue;
    const std::string name = std::string(row.screen) + " → " + row.control + " → " + row.effect;
    if (row.pending) {
      std::cout << "[ PENDING  ] " << name << ": " << row.pending << std::endl;
      continue;
    }
    SCOPED_TRACE(name);
    const int before = failureCount();
    row.run(p);
    // A failed row leaves a picture of the window when pictures are asked for.
    const QString shots = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
    if (!shots.isEmpty() && failureCount() > before) {
      p.view()->grabWindow().save(QStringLiteral("%1/e2e-%2-%3-%4.png")
                                      .arg(shots, p.narrow() ? "narrow" : "wide", row.screen, row.control)
                                      .replace(' ', '_'));
    }
    if (signedIn) p.home();
  }
}

void walkAll(QSize size) {
  Program p(size);
  if (::testing::Test::HasFatalFailure()) return;
  const std::vector<Table> all = tables();
  auto stage = [&](Stage s) {
    for (const Table& table : all) {
      if (table.stage == s) walk(p, table);
    }
  };
  stage(Stage::linkEntry);
  // On to the sign-in form.
  QQuickItem* field = p.await("linkField");
  ASSERT_NE(field, nullptr);
  field->setProperty("text", p.link());
  p.click("addButton");
  ASSERT_NE(p.await("emailField", 15s), nullptr);
  ASSERT_NE(p.await("externalMethodButton"), nullptr);
  stage(Stage::signInForm);
  p.signIn();
  if (::testing::Test::HasFatalFailure()) return;
  stage(Stage::signedIn);
  stage(Stage::last);
}

}  // namespace

TEST(Controls, Wide) { walkAll({1280, 760}); }

TEST(Controls, Narrow) { walkAll({420, 760}); }
