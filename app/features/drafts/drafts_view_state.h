#pragma once

#include "features/conversation/open_chat_mixin.h"
#include "domain/all_chats/entities/chat_entity.h"
#include "domain/drafts/entities/draft_entity.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class DraftsCubit;
class MessengerCubit;
class ProfileCubit;

// What the drafts page does that needs more than the drafts: opening a
// draft's conversation from the messenger's chat list.
class DraftsViewState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Changes whenever the names recipientsOf gives may have changed.
  Q_PROPERTY(int namesRevision READ namesRevision NOTIFY namesChanged)

 public:
  explicit DraftsViewState(QObject* parent = nullptr);

  // The holders and the opener it uses; the application's own unless set.
  void setHolders(DraftsCubit* drafts, MessengerCubit* messenger, ProfileCubit* profile);
  void setOpenChat(std::shared_ptr<OpenChatMixin> openChat) { openChat_ = std::move(openChat); }

  // The chat a draft belongs to: for a direct draft the chat whose members are
  // its recipients and the own user, for a channel draft the channel's chat.
  static std::optional<ChatEntity> chatForDraft(const QList<ChatEntity>& chats, const DraftEntity& draft,
                                                qint64 ownUserId);

  // Opens the draft's conversation at its first unread message; false when no chat matches.
  Q_INVOKABLE bool open(QQuickItem* context, qint64 draftId);
  // Whom a draft is for, by name: the channel, or the people of the direct chat;
  // `fallback` (the ids) when no chat of the list matches.
  Q_INVOKABLE QString recipientsOf(qint64 draftId, const QString& fallback);
  int namesRevision() const { return namesRevision_; }

 Q_SIGNALS:
  void namesChanged();

 private:
  OpenChatMixin* openChat();
  void takeAppHolders();
  void useHolders(DraftsCubit* drafts, MessengerCubit* messenger, ProfileCubit* profile);

  QPointer<DraftsCubit> drafts_;
  QPointer<MessengerCubit> messenger_;
  QPointer<ProfileCubit> profile_;
  bool holdersGiven_ = false;
  int namesRevision_ = 0;
  QMetaObject::Connection messengerConnection_;
  std::shared_ptr<OpenChatMixin> openChat_;
};
