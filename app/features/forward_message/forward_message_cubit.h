#pragma once

#include "core/state/cubit.h"
#include "domain/all_chats/entities/chat_entity.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <variant>

struct MessengerState;

struct ForwardMessageInitial {};
struct ForwardMessageSuccess {
  QList<ChatEntity> chats;
};
// No equality: every filter reaches the dialog.
struct ForwardMessageState {
  std::variant<ForwardMessageInitial, ForwardMessageSuccess> value;
};

// The chat filter of one forward dialog.
class ForwardMessageCubit : public Cubit<ForwardMessageState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")

 public:
  explicit ForwardMessageCubit(QObject* parent = nullptr);

  // The chats, in their order, whose title in lower case contains `query`; the
  // query is taken as given (callers trim and lower-case it).
  void applyChatFilter(const QList<ChatEntity>& chats, const QString& query = QString());

  bool isInitial() const { return std::holds_alternative<ForwardMessageInitial>(state().value); }
  // The filtered chats; empty before the first filter.
  QList<ChatEntity> chats() const;
};

// The chats of the folder tab at `selectedTabIndex`: every chat for the first tab
// or an index outside the folders, else the chats that the folder holds, in the
// order of the whole list.
QList<ChatEntity> folderFilteredChats(const MessengerState& state, int selectedTabIndex);
