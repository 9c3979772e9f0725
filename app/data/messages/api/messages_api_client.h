#pragma once

#include "core/enums/message_flag.h"
#include "core/enums/update_message_flags_op.h"
#include "core/network/http_client.h"
#include "data/messages/dto/messages_response_dto.h"
#include "data/messages/dto/upload_file_dto.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// An answer record with the exchange that brought it.
template <class T>
struct HttpResult {
  T data;
  HttpResponse response;
};

// The chat server's message endpoints on the main HTTP client. Every method takes the
// final query and body values; absent values are left out.
class MessagesApiClient {
 public:
  explicit MessagesApiClient(std::shared_ptr<HttpClient> client);

  // GET "/messages".
  QCoro::Task<HttpResult<MessagesResponseDto>> getMessages(std::optional<QString> anchor, std::optional<QString> narrow,
                                                           std::optional<qint64> numBefore,
                                                           std::optional<qint64> numAfter, bool applyMarkdown,
                                                           bool clientGravatar, bool includeAnchor,
                                                           std::optional<QString> messageIds);
  // GET "/messages/{id}".
  QCoro::Task<SingleMessageResponseDto> getMessageById(qint64 messageId, bool applyMarkdown);
  // POST "/messages", form-encoded; the answer is not read. With a queue id and a
  // local id, the message's event on that queue carries the local id back.
  // answerLimit: how long the answer may take (the client's time-outs otherwise).
  QCoro::Task<> sendMessage(QString type, QString to, QString content, std::optional<qint64> streamId,
                            std::optional<QString> topic, bool readBySender,
                            std::optional<QString> queueId = std::nullopt, std::optional<QString> localId = std::nullopt,
                            std::optional<std::chrono::milliseconds> answerLimit = std::nullopt);
  // PATCH "/messages/{id}", form-encoded.
  QCoro::Task<UpdateMessageResponseDto> updateMessage(qint64 messageId, QString content);
  // DELETE "/messages/{id}".
  QCoro::Task<DeleteMessageResponseDto> deleteMessage(qint64 messageId);
  // POST "/messages/flags"; the answer is not read.
  QCoro::Task<> updateMessagesFlags(QString messages, UpdateMessageFlagsOp op, MessageFlag flag);
  // POST "/messages/flags/narrow".
  QCoro::Task<UpdateMessagesFlagsNarrowResponseDto> updateMessagesFlagsNarrow(QString anchor, bool includeAnchor,
                                                                             qint64 numBefore, qint64 numAfter,
                                                                             QString narrow, UpdateMessageFlagsOp op,
                                                                             MessageFlag flag);
  // POST and DELETE "/messages/{id}/reactions".
  QCoro::Task<EmojiReactionResponseDto> addEmojiReaction(qint64 messageId, QString emojiName);
  QCoro::Task<EmojiReactionResponseDto> removeEmojiReaction(qint64 messageId, QString emojiName);
  // GET "/messages/{id}/read_receipts".
  QCoro::Task<MessageReadersResponse> getMessageReaders(qint64 messageId);
  // POST "/user_uploads", multipart with the one file part.
  QCoro::Task<UploadFileResponseDto> uploadFile(MultipartFile file, std::shared_ptr<CancelToken> cancelToken,
                                                ProgressCallback onSendProgress, QVariantMap extra = {});
  // POST "/tus" with the given headers and no body; the raw answer.
  QCoro::Task<HttpResponse> createUpload(HttpHeaders headers, QVariantMap extra = {});

 private:
  std::shared_ptr<HttpClient> client_;
};

// The answer's JSON object; throws FormatException when the body is not one.
JsonReader jsonObjectOf(const HttpResponse& response);
