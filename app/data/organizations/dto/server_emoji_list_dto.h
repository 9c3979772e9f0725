#pragma once

#include "domain/organizations/entities/server_emoji_list_entity.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// An emoji server's answer: {"code_to_names": {code: [names...], ...}}, entries
// in the answer's order.
struct ServerEmojiListDto {
  QList<std::pair<QString, QStringList>> codeToNames;

  // Throws FormatException when the body is not a JSON object, lacks
  // "code_to_names", or holds anything but arrays of strings under it.
  static ServerEmojiListDto fromJson(const QByteArray& body);
  // Written in entry order.
  QByteArray toJson() const;
  ServerEmojiListEntity toEntity() const;

  friend bool operator==(const ServerEmojiListDto&, const ServerEmojiListDto&) = default;
};
