#pragma once

// What both conversation states hold: the message list with its paging marks,
// the composer's attachments and upload error, the mention suggestions and the
// read queue.

#include "core/utils/ordered_id_set.h"
#include "domain/messages/entities/message_entity.h"
#include "domain/messages/entities/upload_file_entity.h"
#include "domain/users/entities/user_entity.h"
#include "features/chat/editing_attachment.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

// An attachment of the composer: running, or stored on the server.
using UploadFile = std::variant<UploadingFileEntity, UploadedFileEntity>;

inline const UploadFileEntity& uploadBase(const UploadFile& file) {
  return std::visit([](const auto& f) -> const UploadFileEntity& { return f; }, file);
}

// A copy's argument: absent keeps the field.
template <class T>
using Keep = std::optional<T>;
// A copy's argument for a clearable field: absent keeps it, a held nullopt clears it.
template <class T>
using Clear = std::optional<std::optional<T>>;

struct ChatCommonState {
  QList<MessageEntity> messages;  // oldest first
  // Always the ids of the list's ends (none for an empty list).
  std::optional<qint64> firstMessageId;
  std::optional<qint64> lastMessageId;
  std::optional<qint64> myUserId;
  bool isMessagePending = false;
  bool isLoadingMore = false;
  bool isFoundNewestMessage = false;
  bool isFoundOldestMessage = false;
  // The text of the last failed first-page load; none after a load that worked.
  std::optional<QString> messagesError;
  // One set for the life of the holder, carried into every copy.
  std::shared_ptr<OrderedIdSet> pendingReadMessageIds = std::make_shared<OrderedIdSet>();
  QList<UploadFile> uploadedFiles;
  std::optional<QString> uploadFileError;
  std::optional<QString> uploadFileErrorName;
  QList<EditingAttachment> editingAttachments;
  bool isEdited = false;
  bool showMentionPopup = false;
  QList<UserEntity> suggestedMentions;
  QList<UserEntity> filteredSuggestedMentions;
  bool isSuggestionsPending = false;

  // The fields every copy may change.
  struct Changes {
    Keep<QList<MessageEntity>> messages{};
    Keep<qint64> myUserId{};
    Keep<bool> isMessagePending{};
    Keep<bool> isLoadingMore{};
    Keep<bool> isFoundNewestMessage{};
    Keep<bool> isFoundOldestMessage{};
    Clear<QString> messagesError{};
    Keep<QList<UploadFile>> uploadedFiles{};
    Clear<QString> uploadFileError{};
    Clear<QString> uploadFileErrorName{};
    Keep<QList<EditingAttachment>> editingAttachments{};
    Keep<bool> isEdited{};
    Keep<bool> showMentionPopup{};
    Keep<QList<UserEntity>> suggestedMentions{};
    Keep<QList<UserEntity>> filteredSuggestedMentions{};
    Keep<bool> isSuggestionsPending{};
  };

 protected:
  void applyCommon(const Changes& c) {
    if (c.messages) messages = *c.messages;
    if (c.myUserId) myUserId = *c.myUserId;
    if (c.isMessagePending) isMessagePending = *c.isMessagePending;
    if (c.isLoadingMore) isLoadingMore = *c.isLoadingMore;
    if (c.isFoundNewestMessage) isFoundNewestMessage = *c.isFoundNewestMessage;
    if (c.isFoundOldestMessage) isFoundOldestMessage = *c.isFoundOldestMessage;
    if (c.messagesError) messagesError = *c.messagesError;
    if (c.uploadedFiles) uploadedFiles = *c.uploadedFiles;
    if (c.uploadFileError) uploadFileError = *c.uploadFileError;
    if (c.uploadFileErrorName) uploadFileErrorName = *c.uploadFileErrorName;
    if (c.editingAttachments) editingAttachments = *c.editingAttachments;
    if (c.isEdited) isEdited = *c.isEdited;
    if (c.showMentionPopup) showMentionPopup = *c.showMentionPopup;
    if (c.suggestedMentions) suggestedMentions = *c.suggestedMentions;
    if (c.filteredSuggestedMentions) filteredSuggestedMentions = *c.filteredSuggestedMentions;
    if (c.isSuggestionsPending) isSuggestionsPending = *c.isSuggestionsPending;
    firstMessageId = messages.isEmpty() ? std::nullopt : std::optional<qint64>(messages.first().id);
    lastMessageId = messages.isEmpty() ? std::nullopt : std::optional<qint64>(messages.last().id);
  }
};

// The shared operations' copy: an absent upload error clears it.
struct CommonChanges {
  Keep<QList<UploadFile>> uploadedFiles{};
  std::optional<QString> uploadFileError{};
  std::optional<QString> uploadFileErrorName{};
  Keep<QList<MessageEntity>> messages{};
  Keep<QList<EditingAttachment>> editingAttachments{};
  Keep<bool> isEdited{};
  Keep<bool> showMentionPopup{};
  Keep<QList<UserEntity>> suggestedMentions{};
  Keep<bool> isSuggestionsPending{};
  Keep<QList<UserEntity>> filteredSuggestedMentions{};

  ChatCommonState::Changes toChanges() const {
    ChatCommonState::Changes c;
    c.uploadedFiles = uploadedFiles;
    c.uploadFileError.emplace(uploadFileError);
    c.uploadFileErrorName.emplace(uploadFileErrorName);
    c.messages = messages;
    c.editingAttachments = editingAttachments;
    c.isEdited = isEdited;
    c.showMentionPopup = showMentionPopup;
    c.suggestedMentions = suggestedMentions;
    c.isSuggestionsPending = isSuggestionsPending;
    c.filteredSuggestedMentions = filteredSuggestedMentions;
    return c;
  }
};
