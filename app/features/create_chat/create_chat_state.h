#pragma once

#include <QString>

#include <variant>

// States never compare equal, so every emission reaches the listeners.

// Idle: the start, and after a channel was created.
struct CreateChatInitial {
  friend bool operator==(const CreateChatInitial&, const CreateChatInitial&) { return false; }
};
// A create request runs.
struct CreateChatPending {
  friend bool operator==(const CreateChatPending&, const CreateChatPending&) { return false; }
};
// The server refused: a channel of that name exists.
struct CreateChatAlreadyExistError {
  friend bool operator==(const CreateChatAlreadyExistError&, const CreateChatAlreadyExistError&) { return false; }
};
// The attempt failed otherwise; `message` is the server's reason or the connection's error.
struct CreateChatError {
  QString message;
  friend bool operator==(const CreateChatError&, const CreateChatError&) { return false; }
};

using CreateChatState = std::variant<CreateChatInitial, CreateChatPending, CreateChatAlreadyExistError, CreateChatError>;
