#pragma once

// Opening a chat in the real program the way a person does from the keyboard.

#include "support/program_process.h"

#include <gtest/gtest.h>

#include <chrono>

namespace testing_support {

// The first node whose name starts with `start`, or null.
inline const ScreenNode* nodeNamedFrom(const Screen& screen, const QString& start) {
  for (const auto& node : screen) {
    if (node.name.startsWith(start)) return &node;
  }
  return nullptr;
}

// Opens the direct chat with `partner` from the chat list: its row takes the keys,
// then Enter; true once its composer shows.
inline bool openDirectChat(ProgramProcess& program, const QString& partner) {
  using namespace std::chrono_literals;
  const QString rowName = partner + QLatin1Char('.');
  Screen screen = program.readUntil([&](const Screen& s) { return nodeNamedFrom(s, rowName) != nullptr; }, 30s);
  const ScreenNode* row = nodeNamedFrom(screen, rowName);
  if (!row) {
    ADD_FAILURE() << "no chat with " << partner.toStdString() << "\n" << describeScreen(screen);
    return false;
  }
  if (!program.type(row->role, row->name, QString(), true)) return false;
  const QString field = englishText(QStringLiteral("input.field"));
  screen = program.readUntil([&](const Screen& s) { return findNode(s, QStringLiteral("text"), field); }, 20s);
  if (!findNode(screen, QStringLiteral("text"), field)) {
    ADD_FAILURE() << "no composer\n" << describeScreen(screen);
    return false;
  }
  return true;
}

}  // namespace testing_support
