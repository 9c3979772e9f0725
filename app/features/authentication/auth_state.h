#pragma once

#include <QString>

#include <optional>

struct AuthState {
  // A sign-in check or action is running.
  bool isPending = false;
  // The selected organization has usable credentials.
  bool isAuthorized = false;
  std::optional<QString> errorMessage;

  friend bool operator==(const AuthState&, const AuthState&) = default;
};
