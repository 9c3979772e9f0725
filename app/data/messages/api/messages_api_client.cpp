/*
 * Turns calls on the message endpoints into HTTP requests and their answers into typed records. A
 * method fills a RequestOptions, hands it to the shared HttpClient, awaits the answer and, where
 * the caller needs it, decodes the JSON object through jsonObjectOf. Parameters travel in the
 * query for most endpoints, as a form for sending and editing, and as multipart for a file. The
 * object keeps no state besides the client, so calls do not depend on one another. Failures are
 * not caught here and reach whoever awaits the task.
 */
#include "data/messages/api/messages_api_client.h"

namespace {

// Message 42 gives "/messages/42"; the reaction and receipt endpoints append their own suffix to
// it.
QString messagePath(qint64 messageId) { return QStringLiteral("/messages/") + QString::number(messageId); }

// Sets just the method, path and body; the other options keep their defaults until the caller
// changes them, which has to happen before the options are moved into request.
RequestOptions requestOf(QByteArray method, QString path, RequestBody body = {}) {
  RequestOptions options;
  options.method = std::move(method);
  options.path = std::move(path);
  options.body = std::move(body);
  return options;
}

}  // namespace

// Every request below is started into a named task before it is awaited: GCC 12 may
// destroy a temporary of a co_await expression twice, so none may appear in one.

JsonReader jsonObjectOf(const HttpResponse& response) {
  // An answer already decoded to an object is used directly. Anything else, such as a body left as
  // text, is parsed from the raw bytes.
  if (response.json.isObject()) return JsonReader(response.json.toObject());
  return JsonReader::parse(response.body);
}

MessagesApiClient::MessagesApiClient(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}

QCoro::Task<HttpResult<MessagesResponseDto>> MessagesApiClient::getMessages(
    std::optional<QString> anchor, std::optional<QString> narrow, std::optional<qint64> numBefore, std::optional<qint64> numAfter,
    bool applyMarkdown, bool clientGravatar, bool includeAnchor, std::optional<QString> messageIds) {
  RequestOptions options = requestOf("GET", QStringLiteral("/messages"));
  auto& query = options.queryParameters;
  // An absent optional adds no parameter at all, which the server can tell from an empty or zero
  // value: a numBefore of 0 is sent as 0.
  if (anchor) query.append({QStringLiteral("anchor"), *anchor});
  if (narrow) query.append({QStringLiteral("narrow"), *narrow});
  if (numBefore) query.append({QStringLiteral("num_before"), *numBefore});
  if (numAfter) query.append({QStringLiteral("num_after"), *numAfter});
  // These three are plain booleans without an absent state, so they are sent even when false.
  query.append({QStringLiteral("apply_markdown"), applyMarkdown});
  query.append({QStringLiteral("client_gravatar"), clientGravatar});
  query.append({QStringLiteral("include_anchor"), includeAnchor});
  if (messageIds) query.append({QStringLiteral("message_ids"), *messageIds});
  auto running = client_->request(std::move(options));
  HttpResponse response = co_await std::move(running);
  // Decoding comes before the next line moves response into the result; afterwards the local
  // response is no longer usable. The caller gets both because it also needs the base URL that the
  // request went to.
  MessagesResponseDto dto = MessagesResponseDto::fromJson(jsonObjectOf(response));
  co_return HttpResult<MessagesResponseDto>{std::move(dto), std::move(response)};
}

// Works like getMessages but drops the exchange and returns the decoded record alone.
QCoro::Task<SingleMessageResponseDto> MessagesApiClient::getMessageById(qint64 messageId, bool applyMarkdown) {
  RequestOptions options = requestOf("GET", messagePath(messageId));
  options.queryParameters.append({QStringLiteral("apply_markdown"), applyMarkdown});
  auto running = client_->request(std::move(options));
  const HttpResponse response = co_await std::move(running);
  co_return SingleMessageResponseDto::fromJson(jsonObjectOf(response));
}

QCoro::Task<> MessagesApiClient::sendMessage(QString type, QString to, QString content, std::optional<qint64> streamId,
                                             std::optional<QString> topic, bool readBySender,
                                             std::optional<QString> queueId, std::optional<QString> localId,
                                             std::optional<std::chrono::milliseconds> answerLimit) {
  QueryParameters form;
  form.append({QStringLiteral("type"), type});
  form.append({QStringLiteral("to"), to});
  form.append({QStringLiteral("content"), content});
  // The stream id and the topic are independent of each other and of type; the caller has to pass
  // a combination that fits the type.
  if (streamId) form.append({QStringLiteral("stream_id"), *streamId});
  if (topic) form.append({QStringLiteral("topic"), *topic});
  form.append({QStringLiteral("read_by_sender"), readBySender});
  // The two ids go as a pair: when either one is missing, neither is sent.
  if (queueId && localId) {
    form.append({QStringLiteral("queue_id"), *queueId});
    form.append({QStringLiteral("local_id"), *localId});
  }
  RequestOptions options = requestOf("POST", QStringLiteral("/messages"), RequestBody::fromForm(std::move(form)));
  // The same limit goes into both fields, so with 10 s neither the receive time-out nor the
  // deadline stays at a longer default.
  if (answerLimit) {
    options.receiveTimeout = answerLimit;
    options.deadline = answerLimit;
  }
  auto running = client_->request(std::move(options));
  // The answer is ignored, but the await is still needed: a failed request throws here, and this
  // is how the sender learns of it.
  co_await std::move(running);
}

// Content is the one field in the form, so this call edits a message's text and nothing else about
// it.
QCoro::Task<UpdateMessageResponseDto> MessagesApiClient::updateMessage(qint64 messageId, QString content) {
  QueryParameters form{{QStringLiteral("content"), content}};
  auto running = client_->request(requestOf("PATCH", messagePath(messageId), RequestBody::fromForm(std::move(form))));
  const HttpResponse response = co_await std::move(running);
  co_return UpdateMessageResponseDto::fromJson(jsonObjectOf(response));
}

// The request has neither query nor body; the message is named by the path alone.
QCoro::Task<DeleteMessageResponseDto> MessagesApiClient::deleteMessage(qint64 messageId) {
  auto running = client_->request(requestOf("DELETE", messagePath(messageId)));
  const HttpResponse response = co_await std::move(running);
  co_return DeleteMessageResponseDto::fromJson(jsonObjectOf(response));
}

// The messages argument is the finished text of a JSON list such as "[3,5]", not single ids; the
// caller builds it. Both enums are turned into the server's words by their tables.
QCoro::Task<> MessagesApiClient::updateMessagesFlags(QString messages, UpdateMessageFlagsOp op, MessageFlag flag) {
  RequestOptions options = requestOf("POST", QStringLiteral("/messages/flags"));
  // Although this is a POST, the values go in the query and the body stays empty.
  options.queryParameters = {{QStringLiteral("messages"), messages},
                             {QStringLiteral("op"), updateMessageFlagsOpTable().toWire(op)},
                             {QStringLiteral("flag"), messageFlagTable().toWire(flag)}};
  auto running = client_->request(std::move(options));
  co_await std::move(running);
}

// Addresses messages by position instead of by id: up to numBefore before and numAfter after the
// anchor, within the narrow. The caller formats narrow as JSON text beforehand.
QCoro::Task<UpdateMessagesFlagsNarrowResponseDto> MessagesApiClient::updateMessagesFlagsNarrow(
    QString anchor, bool includeAnchor, qint64 numBefore, qint64 numAfter, QString narrow, UpdateMessageFlagsOp op,
    MessageFlag flag) {
  RequestOptions options = requestOf("POST", QStringLiteral("/messages/flags/narrow"));
  options.queryParameters = {{QStringLiteral("anchor"), anchor},
                             {QStringLiteral("include_anchor"), includeAnchor},
                             {QStringLiteral("num_before"), numBefore},
                             {QStringLiteral("num_after"), numAfter},
                             {QStringLiteral("narrow"), narrow},
                             {QStringLiteral("op"), updateMessageFlagsOpTable().toWire(op)},
                             {QStringLiteral("flag"), messageFlagTable().toWire(flag)}};
  auto running = client_->request(std::move(options));
  const HttpResponse response = co_await std::move(running);
  co_return UpdateMessagesFlagsNarrowResponseDto::fromJson(jsonObjectOf(response));
}

// For message 42 this posts to "/messages/42/reactions", with the emoji name in the query.
QCoro::Task<EmojiReactionResponseDto> MessagesApiClient::addEmojiReaction(qint64 messageId, QString emojiName) {
  RequestOptions options = requestOf("POST", messagePath(messageId) + QStringLiteral("/reactions"));
  options.queryParameters = {{QStringLiteral("emoji_name"), emojiName}};
  auto running = client_->request(std::move(options));
  const HttpResponse response = co_await std::move(running);
  co_return EmojiReactionResponseDto::fromJson(jsonObjectOf(response));
}

// Differs from addEmojiReaction in the method alone; the path and the parameter must stay alike so
// that the same reaction is addressed.
QCoro::Task<EmojiReactionResponseDto> MessagesApiClient::removeEmojiReaction(qint64 messageId, QString emojiName) {
  RequestOptions options = requestOf("DELETE", messagePath(messageId) + QStringLiteral("/reactions"));
  options.queryParameters = {{QStringLiteral("emoji_name"), emojiName}};
  auto running = client_->request(std::move(options));
  const HttpResponse response = co_await std::move(running);
  co_return EmojiReactionResponseDto::fromJson(jsonObjectOf(response));
}

QCoro::Task<MessageReadersResponse> MessagesApiClient::getMessageReaders(qint64 messageId) {
  // Message 42 gives "/messages/42/read_receipts".
  auto running = client_->request(requestOf("GET", messagePath(messageId) + QStringLiteral("/read_receipts")));
  const HttpResponse response = co_await std::move(running);
  co_return MessageReadersResponse::fromJson(jsonObjectOf(response));
}

// Sends the whole file in one request. The data source takes this way for small files and for
// servers known to lack resumable uploads; larger files go through createUpload.
QCoro::Task<UploadFileResponseDto> MessagesApiClient::uploadFile(MultipartFile file,
                                                                 std::shared_ptr<CancelToken> cancelToken,
                                                                 ProgressCallback onSendProgress, QVariantMap extra) {
  MultipartBody body;
  body.files.append(std::move(file));
  RequestOptions options = requestOf("POST", QStringLiteral("/user_uploads"), RequestBody::fromMultipart(std::move(body)));
  options.headers.set("Content-Type", "multipart/form-data");
  // The token lets the caller stop the transfer, and the callback hears of the bytes sent. The
  // extra map travels with the request; the data source uses it to tie an upload to one
  // organization.
  options.cancelToken = std::move(cancelToken);
  options.onSendProgress = std::move(onSendProgress);
  options.extra = std::move(extra);
  auto running = client_->request(std::move(options));
  const HttpResponse response = co_await std::move(running);
  co_return UploadFileResponseDto::fromJson(jsonObjectOf(response));
}

// First step of a resumable upload. It returns the raw answer because the result is in the
// headers: the data source takes the upload's address from Location and the base URL from the
// request.
QCoro::Task<HttpResponse> MessagesApiClient::createUpload(HttpHeaders headers, QVariantMap extra) {
  RequestOptions options = requestOf("POST", QStringLiteral("/tus"));
  // Replaces the whole header set of the new options, so the caller must supply all the tus
  // headers.
  options.headers = std::move(headers);
  // Plain, since there is no JSON to decode in this answer.
  options.responseType = ResponseType::plain;
  options.extra = std::move(extra);
  auto running = client_->request(std::move(options));
  co_return co_await std::move(running);
}
