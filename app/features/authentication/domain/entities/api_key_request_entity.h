#pragma once

#include <QString>

// The password sign-in: the e-mail address as typed, and the password.
struct ApiKeyRequestEntity {
  QString username;
  QString password;
};
