#pragma once

#include "core/state/cubit.h"
#include "features/messages/messages_state.h"

#include <QList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class OrganizationsCubit;

// Select mode of the message list and the selected messages. Once select mode
// is off the list is the forward list: the next message sent in a conversation
// quotes it. One instance lives as long as the application.
class MessagesSelectCubit : public Cubit<MessagesSelectState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(bool isSelectMode READ isSelectMode NOTIFY stateChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY stateChanged)
  Q_PROPERTY(QVariantList selectedIds READ selectedIds NOTIFY stateChanged)

 public:
  // With `organizations`, the list is emptied when another organization is
  // selected, so no organization's messages wait in another's composer.
  explicit MessagesSelectCubit(std::shared_ptr<OrganizationsCubit> organizations = nullptr, QObject* parent = nullptr);
  ~MessagesSelectCubit() override;

  // On: the selection becomes the given message alone. Off: the list stays.
  void setSelectMode(bool isSelectMode, std::optional<MessageEntity> selectedMessage = std::nullopt);
  // Removes every selected message with the message's id, else appends it; select mode on.
  void toggleMessageSelection(const MessageEntity& message);
  // forNextConversation: chosen in the forward dialog for the conversation it
  // opens next; otherwise they belong to the conversation open now.
  void setForwardMessages(QList<MessageEntity> messages, bool forNextConversation = false);
  // A reply's messages, for the conversation named `owner` only.
  void setReplyMessages(QList<MessageEntity> messages, const QString& owner);
  // The conversation a reply waits in; "" for messages any conversation may send.
  const QString& owner() const { return owner_; }
  // The reply's conversation is now named `to` (its topic renamed or resolved).
  void followOwner(const QString& from, const QString& to);
  Q_INVOKABLE void clearForwardMessages();
  // A waiting message was edited: it waits with its new source text. Selected messages stay as they are.
  void followEdit(qint64 messageId, const QString& content);
  // A conversation opened: select mode off; the list stays only when it was
  // chosen for that conversation, so a reply or selection never reaches another.
  void conversationOpened();
  // Select mode off, the list kept.
  Q_INVOKABLE void leaveSelectMode() { setSelectMode(false); }
  Q_INVOKABLE bool isSelected(qint64 messageId) const;

  // The selected organization is now `organizationId`.
  void onOrganizationSelected(std::optional<qint64> organizationId);

  bool isSelectMode() const { return state().isSelectMode; }
  int selectedCount() const { return int(state().selectedMessages.size()); }
  QVariantList selectedIds() const;

  void close() override;

 private:
  std::shared_ptr<OrganizationsCubit> organizations_;
  std::optional<qint64> organizationId_;
  bool organizationKnown_ = false;
  bool forNextConversation_ = false;
  QString owner_;
};
