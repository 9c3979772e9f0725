// Every control of the program does what it says: the real program against the
// development server, one start per layout, walking the tables of
// screen → control → expected effect (rows.h; one file per screen).
// TAVREL_E2E_TABLES=name,name walks only those tables.

#include "e2e/rows.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

using namespace std::chrono_literals;
using namespace e2e;

namespace {

// A line of the walk's output saying how long a step took: the walk's time is the sum of these.
void timed(const char* tag, const QElapsedTimer& timer, const std::string& what) {
  std::printf("[ %s %.1fs ] %s\n", tag, timer.elapsed() / 1000.0, what.c_str());
  std::fflush(stdout);
}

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
    QElapsedTimer timer;
    timer.start();
    row.run(p);
    // A failed row leaves a picture of the window when pictures are asked for.
    const QString shots = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
    if (!shots.isEmpty() && failureCount() > before) {
      p.view()->grabWindow().save(QStringLiteral("%1/e2e-%2-%3-%4.png")
                                      .arg(shots, p.narrow() ? "narrow" : "wide", row.screen, row.control)
                                      .replace(' ', '_'));
    }
    // The way back to the home is part of the row's time, and said apart.
    const qint64 ran = timer.elapsed();
    if (signedIn) p.home();
    timed("ROW", timer, name + QStringLiteral(" (home %1s)").arg((timer.elapsed() - ran) / 1000.0, 0, 'f', 1).toStdString());
  }
}

void walkAll(QSize size) {
  QElapsedTimer timer;
  timer.start();
  std::optional<Program> program;
  program.emplace(size);
  timed("STEP", timer, "program start");
  // The program's end is timed too, however the walk ends.
  struct Teardown {
    std::optional<Program>& program;
    ~Teardown() {
      QElapsedTimer timer;
      timer.start();
      program.reset();
      timed("STEP", timer, "program end");
    }
  } teardown{program};
  Program& p = *program;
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
  timer.restart();
  p.signIn();
  timed("STEP", timer, "sign-in");
  if (::testing::Test::HasFatalFailure()) return;
  stage(Stage::signedIn);
  stage(Stage::last);
}

}  // namespace

TEST(Controls, Wide) { walkAll({1280, 760}); }

TEST(Controls, Narrow) { walkAll({420, 760}); }
