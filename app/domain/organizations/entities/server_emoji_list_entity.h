#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One emoji of a server's list: its code and its names in answer order.
struct ServerEmojiEntity {
  QString code;
  QStringList names;

  friend bool operator==(const ServerEmojiEntity&, const ServerEmojiEntity&) = default;
};

// A server's emoji list in answer order.
struct ServerEmojiListEntity {
  QList<ServerEmojiEntity> emojis;

  friend bool operator==(const ServerEmojiListEntity&, const ServerEmojiListEntity&) = default;
};
