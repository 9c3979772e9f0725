#pragma once

#include "core/network/cancel_token.h"
#include "core/network/http_client.h"
#include "data/messages/api/messages_api_client.h"
#include "data/messages/dto/messages_request_dto.h"
#include "data/messages/dto/messages_response_dto.h"
#include "data/messages/dto/upload_file_dto.h"

#include <QCoro/QCoroTask>

#include <memory>

// The messages operations on the wire: lists become JSON texts, enumerations
// their names; uploads pick the single request or the resumable protocol.
class MessagesDataSource {
 public:
  virtual ~MessagesDataSource() = default;

  // The page is stamped with the base URL the request went to.
  virtual QCoro::Task<MessagesResponseDto> getMessages(MessagesRequestDto request) = 0;
  virtual QCoro::Task<SingleMessageResponseDto> getMessageById(SingleMessageRequestDto request) = 0;
  virtual QCoro::Task<> sendMessage(SendMessageRequestDto request) = 0;
  virtual QCoro::Task<UpdateMessageResponseDto> updateMessage(UpdateMessageRequestDto request) = 0;
  virtual QCoro::Task<DeleteMessageResponseDto> deleteMessage(DeleteMessageRequestDto request) = 0;
  virtual QCoro::Task<> updateMessagesFlags(UpdateMessagesFlagsRequestDto request) = 0;
  virtual QCoro::Task<UpdateMessagesFlagsNarrowResponseDto> updateMessagesFlagsNarrow(
      UpdateMessagesFlagsNarrowRequestDto request) = 0;
  virtual QCoro::Task<EmojiReactionResponseDto> addEmojiReaction(EmojiReactionRequestDto request) = 0;
  virtual QCoro::Task<EmojiReactionResponseDto> removeEmojiReaction(EmojiReactionRequestDto request) = 0;
  virtual QCoro::Task<MessageReadersResponse> getMessageReaders(qint64 messageId) = 0;
  // onProgress gets (bytes sent, bytes in all).
  virtual QCoro::Task<UploadFileResponseDto> uploadFile(UploadFileRequestDto request,
                                                        std::shared_ptr<CancelToken> cancelToken,
                                                        ProgressCallback onProgress) = 0;
};

class MessagesDataSourceImpl : public MessagesDataSource {
 public:
  // Files up to this size go in one multipart request; larger ones by the resumable upload.
  static constexpr qint64 kMaxSingleUploadBytes = 15'728'640;
  static constexpr qint64 kResumableChunkBytes = 5'242'880;

  // The main HTTP client: the REST client and the resumable upload's own requests run on it.
  explicit MessagesDataSourceImpl(std::shared_ptr<HttpClient> client);

  QCoro::Task<MessagesResponseDto> getMessages(MessagesRequestDto request) override;
  QCoro::Task<SingleMessageResponseDto> getMessageById(SingleMessageRequestDto request) override;
  QCoro::Task<> sendMessage(SendMessageRequestDto request) override;
  QCoro::Task<UpdateMessageResponseDto> updateMessage(UpdateMessageRequestDto request) override;
  QCoro::Task<DeleteMessageResponseDto> deleteMessage(DeleteMessageRequestDto request) override;
  QCoro::Task<> updateMessagesFlags(UpdateMessagesFlagsRequestDto request) override;
  QCoro::Task<UpdateMessagesFlagsNarrowResponseDto> updateMessagesFlagsNarrow(
      UpdateMessagesFlagsNarrowRequestDto request) override;
  QCoro::Task<EmojiReactionResponseDto> addEmojiReaction(EmojiReactionRequestDto request) override;
  QCoro::Task<EmojiReactionResponseDto> removeEmojiReaction(EmojiReactionRequestDto request) override;
  QCoro::Task<MessageReadersResponse> getMessageReaders(qint64 messageId) override;
  QCoro::Task<UploadFileResponseDto> uploadFile(UploadFileRequestDto request, std::shared_ptr<CancelToken> cancelToken,
                                                ProgressCallback onProgress) override;

  // JSON text of an id list: "[12,34]".
  static QString idsToJsonText(const QList<qint64>& ids);

 private:
  std::shared_ptr<HttpClient> client_;
  std::shared_ptr<MessagesApiClient> api_;
};
