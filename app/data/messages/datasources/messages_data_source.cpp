/*
 * Serves the app's message operations on top of MessagesApiClient, adapting requests to what the
 * server's feature level understands. Reads with a narrow or ids, sends and marking by narrow
 * first look up the level and choose words or parameters by it, while simpler calls are forwarded
 * directly. Uploads take one of two paths: a single multipart request, or the tus exchange, which
 * creates the upload, sends chunks from the server's offset and then finds the stored file among
 * the attachments. Coroutines copy the shared pointers they need, so these objects outlive each
 * suspension.
 */
#include "data/messages/datasources/messages_data_source.h"

#include "core/config/app_constants.h"
#include "core/network/interceptors/organization_scope.h"
#include "core/network/origin.h"
#include "core/utils/conversions.h"
#include "data/messages/datasources/mime_types.h"
#include "data/messages/datasources/platform_chunk_reader.h"
#include "data/messages/datasources/state_error.h"
#include "data/organizations/datasources/server_feature_level_lookup.h"
#include "domain/organizations/entities/server_feature_level.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

// Goes out with the create, HEAD and PATCH requests alike, since tus expects the protocol version
// on each of them.
const QByteArray kTusVersion = "1.0.0";

// The level at which GET "/messages" took "message_ids".
constexpr int kMessageIdsParameter = 300;

// Levels at which sending took the "direct" and "channel" words; older servers know "private" and "stream".
constexpr int kDirectSendType = 174;
constexpr int kChannelSendType = 248;

// An unknown level counts as a current server. At level 200 a channel message is sent as "stream",
// because 200 is below 248, while a direct one keeps the table's word, because 200 is not below
// 174.
QString sendTypeName(SendMessageType type, std::optional<int> level) {
  if (level && type == SendMessageType::direct && *level < kDirectSendType) return QStringLiteral("private");
  if (level && type == SendMessageType::channel && *level < kChannelSendType) return QStringLiteral("stream");
  return sendMessageTypeTable().toWire(type);
}

// An empty callback is allowed and ignored; calling an empty std::function would throw.
void report(const ProgressCallback& onProgress, qint64 sent, qint64 total) {
  if (onProgress) onProgress(sent, total);
}

// "filename <b64>" and, for a known extension, ",type <b64>".
QByteArray uploadMetadata(const QString& fileName) {
  // Tus metadata separates pairs by commas and keys from values by a space. Base64 keeps a file
  // name with either character from breaking the list.
  QString metadata = QStringLiteral("filename ") + b64(fileName);
  if (const auto type = mimeTypeForFileName(fileName)) metadata += QStringLiteral(",type ") + b64(*type);
  return metadata.toUtf8();
}

// The location of a created upload, absolute; only the organization's own server is
// trusted with the upload and its credentials.
QUrl resolveUploadLocation(const HttpResponse& created) {
  // Both spellings are looked up, so the result does not depend on how the header's name was
  // stored.
  QByteArray location = created.headers.value("location");
  if (location.isEmpty()) location = created.headers.value("Location");
  if (location.isEmpty()) throw StateError(QStringLiteral("TUS: Location header is missing"));

  const QString text = QString::fromUtf8(location).trimmed();
  // The base comes from the request that created the upload, not from the current selection, which
  // may have changed during the await.
  const QString base = created.request.baseUrl;
  static const QRegularExpression absolute(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
  QUrl target;
  if (absolute.match(text).hasMatch() || base.isEmpty()) {
    target = QUrl(text);
  } else {
    // A relative Location is resolved by the URL rules: "/tus/7" replaces the base's whole path,
    // while "tus/7" replaces only what follows its last slash.
    target = QUrl(base).resolved(QUrl(text));
  }
  // The check runs on the resolved URL, not on the text, because a Location starting with "//" has
  // no scheme and still names another host.
  if (!sameOrigin(target, QUrl(base))) {
    throw StateError(QStringLiteral("TUS: Location is not on the organization's server"));
  }
  return target;
}

// pathId is what follows "/user_uploads/" in the file's final address.
struct AttachmentMatch {
  QString name;
  QString pathId;
  qint64 createTime = 0;
};

// The newest attachment with the file's name and size; the first listed among equals.
QCoro::Task<AttachmentMatch> findInAttachments(std::shared_ptr<HttpClient> client,
                                               std::shared_ptr<CancelToken> cancelToken, QString fileName,
                                               qint64 size, QVariantMap extra) {
  RequestOptions options;
  options.cancelToken = cancelToken;
  options.extra = extra;
  options.path = QStringLiteral("/attachments");
  auto running = client->request(std::move(options));
  const HttpResponse response = co_await std::move(running);
  const JsonReader json = jsonObjectOf(response);
  std::optional<AttachmentMatch> best;
  // An answer without the list is treated like an empty one and ends in the StateError below.
  if (const auto attachments = json.optArray(QStringLiteral("attachments"))) {
    for (qsizetype i = 0; i < attachments->size(); ++i) {
      const JsonReader attachment = attachments->object(i);
      const QString name = attachment.optStr(QStringLiteral("name")).value_or(QString());
      // A missing size becomes -1, which equals no file length, so such an entry is skipped.
      const qint64 attachmentSize = attachment.optInteger(QStringLiteral("size")).value_or(-1);
      if (name != fileName || attachmentSize != size) continue;
      AttachmentMatch match{name, attachment.optStr(QStringLiteral("path_id")).value_or(QString()),
                            attachment.optInteger(QStringLiteral("create_time")).value_or(0)};
      // The strict comparison keeps the earlier entry on a tie: with times 10, 30 and 30 the
      // second one wins. An entry without a time counts as 0.
      if (!best || match.createTime > best->createTime) best = match;
    }
  }
  if (!best) throw StateError(QStringLiteral("TUS: uploaded file not found in attachments"));
  co_return *best;
}

// Tasks are started into named variables before they are awaited: GCC 12 may destroy a
// temporary of a co_await expression twice.

// A failed chunk is resumed from the offset the server reports, this many times in a row at most,
// after waits of 1, 2 and 4 s.
constexpr int kTusChunkRetries = 3;
constexpr std::chrono::milliseconds kTusRetryDelay{1'000};

// HEAD of the upload: the offset the server holds.
QCoro::Task<qint64> askUploadOffset(std::shared_ptr<HttpClient> client, QString location,
                                    std::shared_ptr<CancelToken> cancelToken, QVariantMap extra) {
  RequestOptions head;
  head.method = "HEAD";
  head.path = location;
  head.headers.set("Tus-Resumable", kTusVersion);
  // A HEAD answer has no body to decode; the offset is in a header.
  head.responseType = ResponseType::plain;
  head.cancelToken = cancelToken;
  head.extra = extra;
  auto asking = client->request(std::move(head));
  const HttpResponse status = co_await std::move(asking);
  QByteArray offsetText = status.headers.value("Upload-Offset");
  if (offsetText.isEmpty()) offsetText = status.headers.value("upload-offset");
  // Without the header the offset stays 0, and sending starts at the beginning of the file.
  qint64 offset = 0;
  if (!offsetText.isEmpty()) {
    bool ok = false;
    offset = offsetText.trimmed().toLongLong(&ok);
    // Text that is not a number, a value too large for 64 bits and a negative offset all end the
    // upload, as none of them is a position in the file.
    if (!ok || offset < 0) throw StateError(QStringLiteral("TUS: invalid Upload-Offset ") + QString::fromLatin1(offsetText));
  }
  co_return offset;
}

// The tus 1.0.0 exchange: create, ask for the offset, send 5 MiB chunks (a failed one resumes
// from the server's offset), find the file.
QCoro::Task<UploadFileResponseDto> uploadViaTus(std::shared_ptr<MessagesApiClient> api,
                                                std::shared_ptr<HttpClient> client,
                                                std::shared_ptr<CancelToken> cancelToken, QString fileName,
                                                qint64 totalLength, ProgressCallback onProgress,
                                                std::shared_ptr<PlatformChunkReader> reader, QVariantMap extra) {
  HttpHeaders createHeaders;
  createHeaders.set("Tus-Resumable", kTusVersion);
  // Fixes the size at creation: the server takes the upload as complete once this many bytes have
  // arrived.
  createHeaders.set("Upload-Length", QByteArray::number(totalLength));
  createHeaders.set("Upload-Metadata", uploadMetadata(fileName));
  auto creating = api->createUpload(createHeaders, extra);
  const HttpResponse created = co_await std::move(creating);
  // The encoded text is used as the path of the later requests, so escaped characters in the
  // address must survive the conversion.
  const QString location = resolveUploadLocation(created).toString(QUrl::FullyEncoded);

  auto firstAsk = askUploadOffset(client, location, cancelToken, extra);
  qint64 offset = co_await std::move(firstAsk);

  int failedInARow = 0;
  // Offset is the count of bytes the server holds. It moves forward after an accepted chunk and is
  // replaced by the server's own figure after a failure.
  while (offset < totalLength) {
    // The last chunk is cut to what is left: 12 MiB goes out as 5, 5 and 2 MiB.
    const qint64 count = std::min(MessagesDataSourceImpl::kResumableChunkBytes, totalLength - offset);
    QByteArray chunk = co_await reader->read(offset, count);
    // A file that shrank while it was sent would never reach its length.
    if (chunk.isEmpty()) {
      throw StateError(QStringLiteral("TUS: the file ended at byte %1 of %2").arg(offset).arg(totalLength));
    }
    // Taken before the chunk is moved into the body. The reader may return fewer bytes than asked
    // for, so the header and the later advance use the real size.
    const qint64 chunkLength = chunk.size();
    RequestOptions patch;
    patch.headers.set("Tus-Resumable", kTusVersion);
    patch.headers.set("Upload-Offset", QByteArray::number(offset));
    patch.headers.set("Content-Type", "application/offset+octet-stream");
    patch.headers.set("Content-Length", QByteArray::number(chunkLength));
    patch.responseType = ResponseType::plain;
    patch.cancelToken = cancelToken;
    patch.extra = extra;
    // Turns progress within the chunk into progress of the file: 1 MiB sent of a chunk at 5 MiB
    // reports 6 MiB. Offset is captured by value, so later changes to it do not shift these
    // reports.
    patch.onSendProgress = [onProgress, offset, totalLength](qint64 sent, qint64) {
      report(onProgress, offset + sent, totalLength);
    };
    patch.method = "PATCH";
    patch.path = location;
    patch.body = RequestBody::fromBytes(std::move(chunk));
    // C++ forbids co_await inside a catch handler, so the handler only leaves this flag false and
    // the waiting happens after it.
    bool sent = false;
    try {
      auto sending = client->request(std::move(patch));
      co_await std::move(sending);
      sent = true;
    } catch (const HttpException& error) {
      // A cancel, a refusal (4xx) or too many failures end the upload; other failures resume it.
      const bool refused = error.statusCode() >= 400 && error.statusCode() < 500;
      // The counter is tested before it grows: the first three failures in a row are retried and
      // the fourth is thrown on.
      if (error.kind() == HttpException::Kind::cancel || refused || failedInARow >= kTusChunkRetries) throw;
      qWarning().noquote() << "TUS: a chunk failed, resuming:" << error.what();
    }
    if (!sent) {
      ++failedInARow;
      // The shift doubles the wait: 1 << 0, 1 << 1 and 1 << 2 give 1, 2 and 4 s.
      co_await QCoro::sleepFor(kTusRetryDelay * (1 << (failedInARow - 1)));
      // The sleep does not watch the token, so a cancel made during the wait is noticed here,
      // before another request starts.
      if (cancelToken && cancelToken->isCancelled()) throw HttpException(HttpException::Kind::cancel, QStringLiteral("Upload cancelled"));
      // The server may have kept part of the failed chunk, so its offset decides where to go on,
      // even in the middle of a chunk. An error of this request is not retried; it ends the
      // upload.
      auto asking = askUploadOffset(client, location, cancelToken, extra);
      offset = co_await std::move(asking);
      continue;
    }
    // A success clears the count, so the limit applies to each run of failures and not to the
    // whole upload.
    failedInARow = 0;
    offset += chunkLength;
    report(onProgress, offset, totalLength);
  }

  // The chunk answers are not read for the file's final path, so the file is looked up by name and
  // total length.
  auto finding = findInAttachments(client, cancelToken, fileName, totalLength, extra);
  const AttachmentMatch match = co_await std::move(finding);
  // Built by hand in the shape of the single-request answer, so callers need not know which way
  // the file went. A path id of "2/ab/a.png" gives the url "/user_uploads/2/ab/a.png".
  UploadFileResponseDto answer;
  answer.msg = QString();
  answer.result = QStringLiteral("success");
  answer.url = QStringLiteral("/user_uploads/") + match.pathId;
  answer.filename = match.name;
  co_return answer;
}

}  // namespace

// The pointer is copied into client_ and then moved into api_. Members are initialised in their
// declaration order, so client_ has to be declared before api_, or it would receive an empty
// pointer.
MessagesDataSourceImpl::MessagesDataSourceImpl(std::shared_ptr<HttpClient> client)
    : client_(client), api_(std::make_shared<MessagesApiClient>(std::move(client))) {}

// The ids 3 and 1 give "[3,1]" and an empty list gives "[]"; order and duplicates are kept.
QString MessagesDataSourceImpl::idsToJsonText(const QList<qint64>& ids) {
  QStringList parts;
  parts.reserve(ids.size());
  for (qint64 id : ids) parts.append(QString::number(id));
  return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

QCoro::Task<MessagesResponseDto> MessagesDataSourceImpl::getMessages(MessagesRequestDto request) {
  auto api = api_;
  // Only a narrow's words and the ids parameter depend on the server's level.
  std::optional<int> level;
  // Plain reads skip the level lookup and go straight to the request.
  if ((request.narrow && !request.narrow->isEmpty()) || request.messageIds) {
    auto levelTask = ServerFeatureLevelLookup::of(AppConstants::baseUrl);
    level = co_await std::move(levelTask);
  }
  // Without a narrow the parameter is left out: servers take every message then, and older ones refuse "null".
  std::optional<QString> narrow;
  if (request.narrow) narrow = MessageNarrowDto::listToJsonText(*request.narrow, level);
  // An unknown level is taken as a current server, so this slower way runs only when the server is
  // known to be older.
  if (request.messageIds && level && *level < kMessageIdsParameter) {
    // Servers before "message_ids": each message by an "id" narrow.
    MessagesResponseDto all;
    // One request per id, awaited in turn. An error in any of them ends the whole call, and an id
    // listed twice is fetched and returned twice.
    for (const qint64 id : *request.messageIds) {
      QList<MessageNarrowDto> terms = request.narrow.value_or(QList<MessageNarrowDto>());
      // The id is added to the caller's own narrow terms, so those still limit the result.
      terms.append(MessageNarrowDto{QStringLiteral("id"), id});
      const QString byId = MessageNarrowDto::listToJsonText(terms, level);
      // Anchored at the id itself with 0 before, 0 after and the anchor included, the window can
      // hold just that message.
      auto fetching = api->getMessages(QString::number(id), byId, 0, 0, request.applyMarkdown, request.clientGravatar,
                                       true, std::nullopt);
      auto result = co_await std::move(fetching);
      all.baseUrl = result.response.request.baseUrl;
      for (auto& message : result.data.messages) {
        // Keeps only the message asked for. One that does not come back is left out without an
        // error.
        if (message.id == id) all.messages.append(std::move(message));
      }
    }
    // The loop followed the order of the requested ids; sorting returns the messages by ascending
    // id whatever that order was.
    std::sort(all.messages.begin(), all.messages.end(),
              [](const MessageDto& a, const MessageDto& b) { return a.id < b.id; });
    co_return all;
  }
  std::optional<QString> messageIds;
  if (request.messageIds) messageIds = idsToJsonText(*request.messageIds);
  auto fetching = api->getMessages(request.anchor, narrow, request.numBefore, request.numAfter, request.applyMarkdown,
                                   request.clientGravatar, request.includeAnchor, messageIds);
  auto result = co_await std::move(fetching);
  // Records the base URL the request really went to, before the data is moved out.
  result.data.baseUrl = result.response.request.baseUrl;
  co_return std::move(result.data);
}

// Not a coroutine itself: the values are copied into the API coroutine's own parameters, so the
// request may end as soon as the task is returned. The other direct forwards work the same way.
QCoro::Task<SingleMessageResponseDto> MessagesDataSourceImpl::getMessageById(SingleMessageRequestDto request) {
  return api_->getMessageById(request.messageId, false);
}

QCoro::Task<> MessagesDataSourceImpl::sendMessage(SendMessageRequestDto request) {
  auto api = api_;
  // Looked up for each send, since the word for the message type depends on it.
  auto levelTask = ServerFeatureLevelLookup::of(AppConstants::baseUrl);
  const std::optional<int> level = co_await std::move(levelTask);
  const QString type = sendTypeName(request.type, level);
  // The ids are passed on only as a pair, matching the condition in the API client.
  const bool echo = request.queueId && request.localId;
  const std::optional<QString> queueId = echo ? request.queueId : std::nullopt;
  const auto localId = echo ? request.localId : std::nullopt;
  // Recipients go as a JSON list even when there is one, and the message is marked as read by its
  // sender.
  auto sending = api->sendMessage(type, idsToJsonText(request.to), request.content, request.channelId,
                                  request.topicName, true, queueId, localId, request.answerLimit);
  co_await std::move(sending);
}

QCoro::Task<UpdateMessageResponseDto> MessagesDataSourceImpl::updateMessage(UpdateMessageRequestDto request) {
  return api_->updateMessage(request.id, request.content);
}

QCoro::Task<DeleteMessageResponseDto> MessagesDataSourceImpl::deleteMessage(DeleteMessageRequestDto request) {
  return api_->deleteMessage(request.id);
}

QCoro::Task<> MessagesDataSourceImpl::updateMessagesFlags(UpdateMessagesFlagsRequestDto request) {
  // The ids become the JSON text that the API method expects; op and flag pass through unchanged.
  return api_->updateMessagesFlags(idsToJsonText(request.messages), request.op, request.flag);
}

QCoro::Task<UpdateMessagesFlagsNarrowResponseDto> MessagesDataSourceImpl::updateMessagesFlagsNarrow(
    UpdateMessagesFlagsNarrowRequestDto request) {
  auto api = api_;
  auto levelTask = ServerFeatureLevelLookup::of(AppConstants::baseUrl);
  const std::optional<int> level = co_await std::move(levelTask);
  const QString narrow = MessageNarrowDto::listToJsonText(request.narrow, level);
  // Always adds the read flag, to at most 1000 messages after the anchor and not to the anchor
  // itself. A longer stretch needs further calls with a later anchor.
  auto marking = api->updateMessagesFlagsNarrow(request.anchor, false, 0, 1000, narrow, UpdateMessageFlagsOp::add,
                                                MessageFlag::read);
  co_return co_await std::move(marking);
}

QCoro::Task<EmojiReactionResponseDto> MessagesDataSourceImpl::addEmojiReaction(EmojiReactionRequestDto request) {
  return api_->addEmojiReaction(request.messageId, request.emojiName);
}

QCoro::Task<EmojiReactionResponseDto> MessagesDataSourceImpl::removeEmojiReaction(EmojiReactionRequestDto request) {
  return api_->removeEmojiReaction(request.messageId, request.emojiName);
}

QCoro::Task<MessageReadersResponse> MessagesDataSourceImpl::getMessageReaders(qint64 messageId) {
  return api_->getMessageReaders(messageId);
}

QCoro::Task<UploadFileResponseDto> MessagesDataSourceImpl::uploadFile(UploadFileRequestDto request,
                                                                      std::shared_ptr<CancelToken> cancelToken,
                                                                      ProgressCallback onProgress) {
  auto api = api_;
  auto client = client_;
  // Every request of this upload goes to the organization selected now.
  QVariantMap extra{{kOrganizationBaseUrlExtra, AppConstants::baseUrl.trimmed()}};
  // The reference stays valid across the awaits because request is a by-value parameter kept in
  // the coroutine frame.
  const PlatformFile& file = request.file;

  MultipartFile part;
  part.field = QStringLiteral("file");
  part.fileName = file.name;
  qint64 length = 0;
  // A path wins over bytes when both are there. Only the path is stored in the part, so the file
  // is not read at this point.
  if (file.hasPath()) {
    part.filePath = *file.path;
    length = QFileInfo(*file.path).size();
  } else if (file.bytes) {
    part.data = *file.bytes;
    length = file.bytes->size();
  } else {
    throw StateError(QStringLiteral("Upload: the picked file has neither a path nor bytes"));
  }

  // Servers before resumable uploads take every file in one request; a small file goes so anyway.
  bool single = length <= kMaxSingleUploadBytes;
  // The level matters only for a file above the limit, so small files skip the lookup.
  if (!single) {
    // Asks about the organization fixed in extra, so a switch made meanwhile cannot mix one
    // server's level with another's upload.
    auto levelTask = ServerFeatureLevelLookup::of(extra.value(kOrganizationBaseUrlExtra).toString());
    const std::optional<int> level = co_await std::move(levelTask);
    // With an unknown level this is false, and the large file takes the resumable way.
    single = level && *level < ServerFeatureLevel::kResumableUploads;
  }
  if (single) {
    auto uploading = api->uploadFile(std::move(part), cancelToken, onProgress, extra);
    UploadFileResponseDto uploaded = co_await std::move(uploading);
    // Fills in the picked name when the server's answer has none, so callers get a name either
    // way.
    if (uploaded.filename.isEmpty()) uploaded.filename = file.name;
    co_return uploaded;
  }

  auto reader = createPlatformChunkReader(request);
  co_await reader->open();
  // The reader must be closed after success and failure alike, but closing is awaited and a catch
  // handler cannot await. The exception is therefore kept here and rethrown after the close.
  std::exception_ptr failure;
  UploadFileResponseDto answer;
  try {
    // The length comes from the opened reader, the same source the chunks are read from, rather
    // than from the size measured above.
    const qint64 total = co_await reader->length();
    auto uploading = uploadViaTus(api, client, cancelToken, file.name, total, onProgress, reader, extra);
    answer = co_await std::move(uploading);
  } catch (...) {
    failure = std::current_exception();
  }
  co_await reader->close();
  if (failure) std::rethrow_exception(failure);
  co_return answer;
}
