#pragma once

// The code the server's web sign-in page shows, pasted back into the client.

#include <QByteArray>
#include <QString>

#include <stdexcept>

// A pasted sign-in code that is not what the server hands out; what() is the
// text shown to the user.
class LoginCodeFormatException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A pasted sign-in code whose authentication tag does not match the key.
class LoginCodeAuthenticationException : public std::runtime_error {
 public:
  LoginCodeAuthenticationException() : std::runtime_error("The login code does not match the sign-in key") {}
};

// Decrypts a pasted code (hexadecimal nonce, ciphertext and tag) with AES-256-GCM
// under the 32-byte key; the login token as UTF-8 text.
QString decryptLoginCode(const QString& code, const QByteArray& key);
