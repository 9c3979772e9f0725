#pragma once

#include <QString>

// The server's answer to a password sign-in.
struct ApiKeyEntity {
  QString apiKey;
  QString email;

  friend bool operator==(const ApiKeyEntity&, const ApiKeyEntity&) = default;
};
