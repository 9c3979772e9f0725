/*
 * Holds the conversation logic shared by chat cubits: uploads, composing and editing, mention
 * suggestions, read marking, live events, paging and sending. Methods read commonState(), build a
 * changed copy of a list and emit a set of changes in which unset fields stay as they are.
 * Coroutines that touch the state after a wait keep a QPointer to the holder object and check it
 * first, usually together with a counter or cancel token that shows whether their result is still
 * wanted. beginConversation() raises the generation and cancels the uploads, which makes work
 * begun for the previous conversation stale.
 */
#include "core/mixins/chat/chat_cubit_mixin.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/network/cancel_token.h"
#include "core/network/http_exception.h"
#include "core/utils/file_picking.h"
#include "core/utils/utils.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/real_time_connection.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QFileInfo>
#include <QPromise>
#include <QUrl>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// Each newly scheduled id restarts the timer, so ids are sent together once this much time passes
// without another. Ids scheduled at 0, 300 and 700 ms go out in one request at 1200 ms.
constexpr int kReadDelayMs = 500;

// Group 1 is the label and group 2 the target of a link written as [label](target). The target
// ends at the first closing parenthesis. The expression is compiled once and shared by the
// callers.
const QRegularExpression& markdownLink() {
  static const QRegularExpression re(QStringLiteral("\\[([^\\]]+)\\]\\(([^)]+)\\)"));
  return re;
}

// A name from outside reduced to its last component.
QString uploadName(const QString& name) { return ::bareFileName(name).value_or(QStringLiteral("file")); }

// The answer's "msg", then its "message", else the error's own text.
QString uploadErrorText(const std::exception& error) {
  if (const auto* http = dynamic_cast<const HttpException*>(&error)) {
    if (const auto body = http->bodyJsonObject()) {
      for (const char* key : {"msg", "message"}) {
        // toString() returns an empty string for an absent key and for a value that is not a
        // string, so both lead on to the next key.
        const QString text = body->value(QLatin1String(key)).toString();
        if (!text.isEmpty()) return text;
      }
    }
    if (!http->message().isEmpty()) return http->message();
  }
  const QString text = QString::fromUtf8(error.what());
  return text.isEmpty() ? QStringLiteral("Upload failed") : text;
}

// A cancelled token decides the matter whatever exception arrived, since an aborted request may
// fail in several ways. Otherwise only an HTTP error of the cancel kind counts.
bool isCancel(const std::exception& error, const CancelToken& token) {
  if (token.isCancelled()) return true;
  const auto* http = dynamic_cast<const HttpException*>(&error);
  return http && http->kind() == HttpException::Kind::cancel;
}

// Scans from the start and needs no order in the list; -1 means the message is not listed.
qsizetype indexOfMessage(const QList<MessageEntity>& messages, qint64 id) {
  for (qsizetype i = 0; i < messages.size(); ++i) {
    if (messages[i].id == id) return i;
  }
  return -1;
}

// Where the message goes in a list sorted by id; -1 when the id is listed.
qsizetype sortedInsertIndex(const QList<MessageEntity>& messages, qint64 id) {
  // The binary search needs the list in ascending id order. With ids 10, 20, 30 the id 25 gives
  // index 2, 40 gives 3, which is the end, and 20 gives -1.
  const auto it = std::lower_bound(messages.cbegin(), messages.cend(), id,
                                   [](const MessageEntity& m, qint64 value) { return m.id < value; });
  if (it != messages.cend() && it->id == id) return -1;
  return it - messages.cbegin();
}

}  // namespace

ChatCubitMixin::ChatCubitMixin(std::shared_ptr<UploadFileUseCase> uploadFile,
                               std::shared_ptr<UpdateMessageUseCase> updateMessage,
                               std::shared_ptr<GetUsersUseCase> getUsers,
                               std::shared_ptr<UpdateMessagesFlagsUseCase> updateFlags)
    : getUsers_(std::move(getUsers)),
      uploadFile_(std::move(uploadFile)),
      updateMessage_(std::move(updateMessage)),
      updateFlags_(std::move(updateFlags)) {}

// The timer is created without a parent, so it is deleted here. That also removes the connection
// whose lambda holds this. Ids still waiting in the queue are not sent.
ChatCubitMixin::~ChatCubitMixin() { delete readTimer_; }

const QStringList& ChatCubitMixin::imageExtensions() { return ::imageExtensions(); }

QString ChatCubitMixin::fileExtension(const QString& name) { return extensionOf(name); }

// Accepts a path that starts with the upload folder, or an absolute http or https URL to that
// folder on the server of baseUrl. Scheme, host and port must all match, so an upload path on
// another host is treated as an ordinary link. A baseUrl without a host matches no absolute link.
bool ChatCubitMixin::isUploadLink(const QString& target) {
  static const QString uploads = QStringLiteral("/user_uploads/");
  const QString link = target.trimmed();
  if (link.startsWith(uploads)) return true;
  const QUrl url(link);
  if (!url.isValid() || url.isRelative() || !url.path().startsWith(uploads)) return false;
  const QUrl base(AppConstants::baseUrl);
  // Fills in the default port, so that an https address with an explicit port 443 equals the same
  // address without one.
  const auto effectivePort = [](const QUrl& u) { return u.port(u.scheme() == u"https" ? 443 : 80); };
  const QString scheme = url.scheme().toLower();
  return (scheme == u"http" || scheme == u"https") && scheme == base.scheme().toLower() && !base.host().isEmpty() &&
         url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && effectivePort(url) == effectivePort(base);
}

// Collects the links in a message that point to uploads, in text order; other links are skipped.
// The whole match is kept as rawMarkdown, so buildMessageContent() can write the link back
// unchanged.
QList<EditingAttachment> ChatCubitMixin::parseAttachments(const QString& rawMarkdown) {
  QList<EditingAttachment> out;
  auto it = markdownLink().globalMatch(rawMarkdown);
  while (it.hasNext()) {
    const auto match = it.next();
    if (!isUploadLink(match.captured(2))) continue;
    EditingAttachment attachment;
    attachment.fileName = match.captured(1);
    // Takes the part after the last dot: "a.tar.gz" gives "gz". A name without a dot gives the
    // whole name.
    attachment.extension = attachment.fileName.section(QLatin1Char('.'), -1);
    attachment.url = match.captured(2);
    attachment.type =
        imageExtensions().contains(attachment.extension) ? UploadFileType::image : UploadFileType::file;
    attachment.rawMarkdown = match.captured(0);
    out.append(attachment);
  }
  return out;
}

// Removes upload links and keeps everything else, ordinary links included. Runs of line breaks
// shrink to one, also where no link was cut: "hi", a line with an upload link, an empty line and
// "bye" become "hi" and "bye" on two adjacent lines.
QString ChatCubitMixin::extractMessageText(const QString& rawMarkdown) {
  static const QRegularExpression blankLines(QStringLiteral("\\n{2,}"));
  QString text;
  qsizetype from = 0;
  for (auto it = markdownLink().globalMatch(rawMarkdown); it.hasNext();) {
    const auto match = it.next();
    // Skipping without moving from leaves this link inside the next copied stretch, so it stays in
    // the text.
    if (!isUploadLink(match.captured(2))) continue;
    text += QStringView(rawMarkdown).mid(from, match.capturedStart() - from);
    from = match.capturedEnd();
  }
  text += QStringView(rawMarkdown).mid(from);
  text = text.trimmed();
  text.replace(blankLines, QStringLiteral("\n"));
  return text.trimmed();
}

// For an id in both lists the copy from first wins, so the argument order decides which version
// survives. Ids 3, 5 merged with 4, 5 give 3, 4, 5, with 5 taken from first. If one list is empty
// the other is returned as it is, neither sorted nor checked for duplicates.
QList<MessageEntity> ChatCubitMixin::mergeUniqueMessages(const QList<MessageEntity>& first,
                                                         const QList<MessageEntity>& second) {
  if (first.isEmpty()) return second;
  if (second.isEmpty()) return first;
  QList<MessageEntity> out;
  out.reserve(first.size() + second.size());
  QSet<qint64> seen;
  seen.reserve(first.size() + second.size());
  for (const auto* list : {&first, &second}) {
    for (const MessageEntity& message : *list) {
      if (!seen.contains(message.id)) {
        seen.insert(message.id);
        out.append(message);
      }
    }
  }
  const auto byId = [](const MessageEntity& a, const MessageEntity& b) { return a.id < b.id; };
  // Pages that join end to end are already in order and skip the sort.
  if (!std::is_sorted(out.cbegin(), out.cend(), byId)) std::stable_sort(out.begin(), out.end(), byId);
  return out;
}

// Prefers the organization noted by beginConversation(), so a later switch of the selection does
// not change what this conversation belongs to. The current selection serves only when none was
// noted.
std::optional<qint64> ChatCubitMixin::conversationOrganization() const {
  return organization_ ? organization_ : AppConstants::selectedOrganizationId;
}

// Without any known organization the answer is false, and the event handlers then ignore the
// event.
bool ChatCubitMixin::isOwnOrganization(const EventEntity& event) const {
  const auto own = conversationOrganization();
  return own && event.organizationId == *own;
}

quint64 ChatCubitMixin::beginConversation() {
  organization_ = AppConstants::selectedOrganizationId;
  // The map is emptied before the tokens are cancelled. An upload that reacts to the cancel then
  // finds itself untracked and ends without touching the state or showing an error.
  const auto tokens = std::exchange(cancelTokens_, {});
  for (const auto& token : tokens) token->cancel(QStringLiteral("conversation_changed"));
  firstPageRunning_ = false;
  liveDuringLoad_.clear();
  // Coroutines compare the number they stored with this one after a wait; a difference means their
  // conversation is over. The method emits nothing itself.
  return ++generation_;
}

ChatCommonState::Changes ChatCubitMixin::clearedComposer() {
  ChatCommonState::Changes c;
  c.uploadedFiles = QList<UploadFile>{};
  // The field is an optional inside an optional. The outer one says that the field changes, the
  // inner empty one is the new value, no error. Plainly assigning nullopt would leave the outer
  // one empty and the old error in place.
  c.uploadFileError.emplace(std::nullopt);
  c.uploadFileErrorName.emplace(std::nullopt);
  c.editingAttachments = QList<EditingAttachment>{};
  c.isEdited = false;
  c.showMentionPopup = false;
  c.suggestedMentions = QList<UserEntity>{};
  c.filteredSuggestedMentions = QList<UserEntity>{};
  c.isSuggestionsPending = false;
  return c;
}

// --- uploads

QString ChatCubitMixin::makeLocalId(const QString& fileName) {
  // The id is the key of cancelTokens_ and of the list entries, so it must not repeat.
  // Milliseconds are scaled by 1000 to leave room: two calls in millisecond 5 give 5000 and 5001.
  // The comparison with last also covers a clock that was set back.
  static qint64 last = 0;
  qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
  if (now <= last) now = last + 1;
  last = now;
  return QStringLiteral("upload_%1_%2").arg(now).arg(fileName);
}

// Has to run before the upload starts, because progress and the final answer find their entry in
// the list by localId.
void ChatCubitMixin::appendUploading(const UploadingFileEntity& entry) {
  QList<UploadFile> list = commonState().uploadedFiles;
  list.append(entry);
  emitCommon(CommonChanges{.uploadedFiles = std::move(list)});
}

QCoro::Task<> ChatCubitMixin::uploadImagesCommon(QList<PlatformFile> droppedImages,
                                                 QList<PlatformFile> droppedPlatformImages) {
  std::vector<QCoro::Task<>> running;
  // Only one of the two lists is used: droppedImages counts only when droppedPlatformImages is
  // empty.
  if (!droppedPlatformImages.isEmpty()) {
    for (PlatformFile& file : droppedPlatformImages) {
      file.name = uploadName(file.name);
      // The length of bytes already in memory takes precedence over the size the file claims.
      const qint64 size = file.hasBytes() ? file.bytes->size() : file.size;
      file.size = size;
      UploadingFileEntity entry;
      entry.localId = makeLocalId(file.name);
      entry.fileName = file.name;
      entry.size = size;
      entry.type = UploadFileType::image;
      if (file.hasPath()) entry.path = file.path;
      entry.bytes = file.bytes.value_or(QByteArray());
      // A size of 0 is treated as unknown, so the entry carries no total until a progress report
      // supplies one.
      entry.total = size == 0 ? std::nullopt : std::optional<qint64>(size);
      appendUploading(entry);
      // QCoro tasks start when they are called, so the uploads run side by side and the loop at
      // the end merely waits for them.
      running.push_back(uploadSingleFileCommon(entry.localId, file, UploadFileType::image));
    }
  } else {
    for (PlatformFile& file : droppedImages) {
      // With neither a path nor bytes there is nothing to send, so the entry never appears in the
      // list.
      if (!file.hasPath() && !file.hasBytes()) continue;
      file.name = uploadName(file.hasPath() ? *file.path : file.name);
      if (file.hasBytes()) {
        file.size = file.bytes->size();
      } else if (file.size == 0) {
        file.size = QFileInfo(*file.path).size();
      }
      UploadingFileEntity entry;
      entry.localId = makeLocalId(file.name);
      entry.fileName = file.name;
      entry.size = file.size;
      entry.type = UploadFileType::image;
      if (file.hasPath()) entry.path = file.path;
      entry.bytes = file.bytes.value_or(QByteArray());
      entry.total = file.size == 0 ? std::nullopt : std::optional<qint64>(file.size);
      appendUploading(entry);
      running.push_back(uploadSingleFileCommon(entry.localId, file, UploadFileType::image));
    }
  }
  // Failures already show as the upload error; none reaches the caller.
  for (auto& task : running) {
    try {
      co_await std::move(task);
    } catch (const std::exception& e) {
      qDebug() << "image upload failed:" << e.what();
    }
  }
}

QCoro::Task<> ChatCubitMixin::uploadFilesCommon(QList<PlatformFile> droppedFiles) {
  std::vector<QCoro::Task<>> running;
  for (PlatformFile& file : droppedFiles) {
    file.name = uploadName(file.name);
    // Images are left out here; uploadImagesCommon() is the method that lists entries of the image
    // type.
    if (imageExtensions().contains(fileExtension(file.name))) continue;
    if (file.hasBytes() && file.size == 0) file.size = file.bytes->size();
    UploadingFileEntity entry;
    entry.localId = makeLocalId(file.name);
    entry.fileName = file.name;
    entry.size = file.size;
    entry.type = UploadFileType::file;
    entry.path = file.hasPath() ? *file.path : QString();
    entry.bytes = file.bytes.value_or(QByteArray());
    entry.total = file.size == 0 ? std::nullopt : std::optional<qint64>(file.size);
    appendUploading(entry);
    running.push_back(uploadSingleFileCommon(entry.localId, file, UploadFileType::file));
  }
  // Waits in list order. Unlike in uploadImagesCommon(), the first failure met reaches the caller,
  // and the tasks not yet awaited are handed to spawn() so that they can finish.
  for (std::size_t i = 0; i < running.size(); ++i) {
    try {
      co_await std::move(running[i]);
    } catch (...) {
      // The others go on by themselves.
      for (std::size_t j = i + 1; j < running.size(); ++j) spawn(std::move(running[j]), "uploadFilesCommon");
      throw;
    }
  }
}

// Runs one upload from request to final list entry. The arguments are taken by value because the
// coroutine outlives the call that started it. Its token in cancelTokens_ doubles as a sign of
// life: whoever removes it has taken charge of the list entry, and the upload then ends silently.
QCoro::Task<> ChatCubitMixin::uploadSingleFileCommon(QString localId, PlatformFile file, UploadFileType type) {
  QPointer<QObject> alive(holderObject());
  auto token = std::make_shared<CancelToken>();
  cancelTokens_.insert(localId, token);
  // Applies only while this upload is still the tracked one.
  const auto tracked = [this, alive, localId, token] { return alive && cancelTokens_.value(localId) == token; };
  ProgressCallback onProgress = [this, tracked, localId](qint64 sent, qint64 total) {
    if (tracked()) updateProgress(localId, sent, total);
  };
  // The local copy of the shared pointer keeps the use case alive during the wait, even if the
  // mixin is destroyed meanwhile.
  auto useCase = uploadFile_;
  // These values are copied out now because file is moved into the request a few lines below.
  const QString fileName = file.name;
  const std::optional<QString> path = file.hasPath() ? file.path : std::optional<QString>(QString());
  const QByteArray bytes = file.bytes.value_or(QByteArray());
  const qint64 size = file.size;
  UploadFileRequestEntity request{std::move(file)};
  try {
    auto task = useCase->call(std::move(request), token, std::move(onProgress));
    const UploadFileResponseEntity answer = co_await std::move(task);
    if (!tracked()) co_return;
    cancelTokens_.remove(localId);
    replaceWithUploaded(localId, answer.toUploadedFileEntity(bytes, localId, path, size, type));
  } catch (const std::exception& e) {
    // Cancelled, or the conversation changed: the entry is gone already.
    if (!tracked()) co_return;
    // With the token already dropped, removeUploadedFileCommon() only removes the entry and does
    // not cancel a request that has ended.
    cancelTokens_.remove(localId);
    removeUploadedFileCommon(localId);
    // A cancelled upload ends quietly. Any other error is both put into the state with the file
    // name and rethrown to the caller.
    if (isCancel(e, *token)) co_return;
    emitCommon(CommonChanges{.uploadFileError = uploadErrorText(e), .uploadFileErrorName = fileName});
    throw;
  }
}

// Only an entry that is still uploading is updated; for a finished or removed one nothing is
// emitted. A total of 0 or less means unknown and keeps the earlier figure: 300 sent with total 0
// on an entry of 1000 stays 300 of 1000.
void ChatCubitMixin::updateProgress(const QString& localId, qint64 sent, qint64 total) {
  QList<UploadFile> list = commonState().uploadedFiles;
  for (UploadFile& entry : list) {
    auto* uploading = std::get_if<UploadingFileEntity>(&entry);
    if (uploading && uploading->localId == localId) {
      entry = uploading->copyWith(sent, total > 0 ? std::optional<qint64>(total) : uploading->total);
      emitCommon(CommonChanges{.uploadedFiles = std::move(list)});
      return;
    }
  }
}

// The entry is replaced where it stands, so the order of the files, and with it the order of the
// links in the message, does not change.
void ChatCubitMixin::replaceWithUploaded(const QString& localId, const UploadedFileEntity& uploaded) {
  QList<UploadFile> list = commonState().uploadedFiles;
  for (UploadFile& entry : list) {
    if (uploadBase(entry).localId == localId) entry = uploaded;
  }
  emitCommon(CommonChanges{.uploadedFiles = std::move(list)});
}

void ChatCubitMixin::cancelUploadCommon(const QString& localId) {
  // Taking the token out before cancelling makes the upload untracked first, so its failure shows
  // no error. The call below then finds no token and only removes the entry.
  if (const auto token = cancelTokens_.take(localId)) token->cancel(QStringLiteral("canceled_by_user:") + localId);
  removeUploadedFileCommon(localId);
}

void ChatCubitMixin::removeUploadedFileCommon(const QString& localId) {
  if (const auto token = cancelTokens_.take(localId)) token->cancel(QStringLiteral("canceled_by_user:") + localId);
  emitCommon(CommonChanges{.uploadedFiles = uploadsWithout({localId})});
}

// Returns a filtered copy and emits nothing, so callers can combine it with other changes in one
// emission.
QList<UploadFile> ChatCubitMixin::uploadsWithout(const QStringList& localIds) const {
  QList<UploadFile> list = commonState().uploadedFiles;
  list.removeIf([&](const UploadFile& entry) { return localIds.contains(uploadBase(entry).localId); });
  return list;
}

// Lists finished uploads only, those that buildMessageContent() turns into links. Callers take
// this list before the request goes out, so a file that finishes during the wait stays in the
// composer for the next message.
QStringList ChatCubitMixin::linkedUploadIds() const {
  QStringList ids;
  for (const UploadFile& entry : commonState().uploadedFiles) {
    if (const auto* done = std::get_if<UploadedFileEntity>(&entry)) ids.append(done->localId);
  }
  return ids;
}

// --- text and editing

QString ChatCubitMixin::buildMessageContent(const QString& text, bool stripExistingAttachmentsFromContent) const {
  // When stripping, upload links in the text are cut because the links come from
  // editingAttachments and uploadedFiles instead. The result has one link per line, edited
  // attachments first, then finished uploads, then the text. With no links and an empty text it is
  // an empty string.
  const QString body = stripExistingAttachmentsFromContent ? extractMessageText(text) : text.trimmed();
  QStringList lines;
  const auto add = [&lines](const QString& link) {
    // Skips a link whose text is already listed, so a file present in both lists is written once.
    if (!link.isEmpty() && !lines.contains(link)) lines.append(link);
  };
  const ChatCommonState& s = commonState();
  for (const EditingAttachment& attachment : s.editingAttachments) {
    const QString raw = attachment.rawMarkdown.trimmed();
    add(raw.isEmpty() ? QStringLiteral("[%1](%2)").arg(attachment.fileName, attachment.url) : raw);
  }
  for (const UploadFile& entry : s.uploadedFiles) {
    // Files still uploading have no URL yet and are left out.
    if (const auto* done = std::get_if<UploadedFileEntity>(&entry)) {
      add(QStringLiteral("[%1](%2)").arg(done->fileName, done->url));
    }
  }
  if (!body.isEmpty()) lines.append(body);
  return lines.join(QLatin1Char('\n'));
}

// Fills editingAttachments from the links of an existing message; uploadedFiles, which holds the
// newly added files, is not touched.
void ChatCubitMixin::setUploadedFiles(const QString& rawMarkdown) {
  emitCommon(CommonChanges{.editingAttachments = parseAttachments(rawMarkdown)});
}

void ChatCubitMixin::removeEditingAttachment(const EditingAttachment& attachment) {
  QList<EditingAttachment> list = commonState().editingAttachments;
  list.removeOne(attachment);
  // isEdited is set here because the text may be unchanged when only an attachment goes.
  emitCommon(CommonChanges{.editingAttachments = std::move(list), .isEdited = true});
}

// Stops all tracked uploads and empties both attachment lists. The map is swapped out before
// cancelling, so the stopped uploads find themselves untracked. The generation stays the same, so
// an updateMessage() already running still completes.
void ChatCubitMixin::cancelEdit() {
  const auto tokens = std::exchange(cancelTokens_, {});
  for (auto it = tokens.cbegin(); it != tokens.cend(); ++it) {
    it.value()->cancel(QStringLiteral("canceled_by_user:") + it.key());
  }
  emitCommon(CommonChanges{
      .uploadedFiles = QList<UploadFile>{}, .editingAttachments = QList<EditingAttachment>{}, .isEdited = false});
}

// Content and linked ids are both taken before the wait and so describe the same moment. On
// failure the error is rethrown and the draft stays intact. On success only the uploads that went
// into the message leave the list, and nothing is changed if the conversation has moved on.
QCoro::Task<> ChatCubitMixin::updateMessage(QString text, qint64 messageId) {
  QPointer<QObject> alive(holderObject());
  const quint64 gen = generation_;
  UpdateMessageRequestEntity request{messageId, buildMessageContent(text)};
  const QStringList linked = linkedUploadIds();
  auto useCase = updateMessage_;
  try {
    auto task = useCase->call(std::move(request));
    co_await std::move(task);
  } catch (const std::exception& e) {
    qDebug() << "updateMessage failed:" << e.what();
    throw;
  }
  if (!alive || gen != generation_) co_return;
  emitCommon(CommonChanges{.uploadedFiles = uploadsWithout(linked),
                           .editingAttachments = QList<EditingAttachment>{},
                           .isEdited = false});
}

// --- mention suggestions

void ChatCubitMixin::setShowMentionPopup(bool value) {
  if (commonState().showMentionPopup == value) return;
  emitCommon(CommonChanges{.showMentionPopup = value});
}

// Tries the cached users of the organization, then a fetch already running for it, and only then
// starts its own. A failed fetch is logged and gives nullopt rather than an exception. An empty
// answer is returned but not cached, so the next call asks again.
QCoro::Task<std::optional<MentionCandidates>> ChatCubitMixin::mentionCandidates(std::optional<qint64> organization) {
  if (organization) {
    const auto cached = mentionUsers_.constFind(*organization);
    if (cached != mentionUsers_.cend() && !cached->isEmpty()) co_return *cached;
  }
  if (mentionFetch_ && mentionFetch_->organization == organization) {
    // Waits on a copy of the future, because mentionFetch_ may be reset or replaced during the
    // wait.
    auto running = mentionFetch_->result;
    co_return co_await running;
  }
  QPointer<QObject> alive(holderObject());
  QPromise<std::optional<MentionCandidates>> promise;
  promise.start();
  const quint64 fetch = ++mentionFetchCount_;
  mentionFetch_ = MentionFetch{organization, promise.future(), fetch};
  std::optional<MentionCandidates> result;
  try {
    auto useCase = getUsers_;
    UsersRequestEntity request;
    auto task = useCase->call(std::move(request));
    result = MentionCandidates(co_await std::move(task));
  } catch (const std::exception& e) {
    qDebug() << "mention users failed:" << e.what();
  }
  // The promise is finished even if the holder is gone; otherwise callers sharing this fetch would
  // wait on it without an answer.
  promise.addResult(result);
  promise.finish();
  if (alive) {
    // A fetch for another organization may have replaced mentionFetch_ meanwhile. The id check
    // keeps this older one from clearing it.
    if (mentionFetch_ && mentionFetch_->id == fetch) mentionFetch_.reset();
    if (result && !result->isEmpty() && organization) mentionUsers_.insert(*organization, *result);
  }
  co_return result;
}

QCoro::Task<> ChatCubitMixin::getMentionSuggestions(QString query) {
  // Read before the wait, so the filter below uses the members the channel had when the query was
  // made.
  const QList<qint64> members = getChannelMembers().toList();
  if (!commonState().showMentionPopup) co_return;
  QPointer<QObject> alive(holderObject());
  // Each call makes the earlier ones stale. An outdated run leaves the pending flag alone, since
  // the newest run clears it.
  const quint64 run = ++mentionRun_;
  const auto organization = conversationOrganization();
  emitCommon(CommonChanges{.isSuggestionsPending = true});
  std::optional<MentionCandidates> candidates;
  try {
    auto loading = mentionCandidates(organization);
    candidates = co_await std::move(loading);
  } catch (const std::exception& e) {
    qDebug() << "mention suggestions failed:" << e.what();
  }
  // A newer run, another conversation's organization, or a holder gone: this result is stale.
  if (!alive || run != mentionRun_) co_return;
  if (candidates && conversationOrganization() == organization) {
    // The full list is set only once, while the filtered one follows each query.
    if (commonState().suggestedMentions.isEmpty()) {
      emitCommon(CommonChanges{.suggestedMentions = candidates->users()});
    }
    emitCommon(CommonChanges{.filteredSuggestedMentions = candidates->filter(query, members)});
  }
  // Also reached after a failed fetch or a change of organization, so the pending flag does not
  // stay on.
  emitCommon(CommonChanges{.isSuggestionsPending = false});
}

// --- read marking

void ChatCubitMixin::scheduleMarkAsReadCommon(qint64 messageId) {
  const ChatCommonState& s = commonState();
  // The queue is shared through a pointer in the state and changed in place, so adding an id emits
  // nothing.
  OrderedIdSet& queue = *s.pendingReadMessageIds;
  // Ids of another organization are never sent to this one's server.
  const auto organization = conversationOrganization();
  if (readQueueOrganization_ != organization) {
    queue.clear();
    readQueueOrganization_ = organization;
  }
  // Queued whether or not the message is listed. The part below only updates the local copy, which
  // shows as read before the server has been told.
  queue.insert(messageId);
  const qsizetype index = indexOfMessage(s.messages, messageId);
  if (index >= 0) {
    const MessageEntity& message = s.messages[index];
    QStringList flags = message.flags.value_or(QStringList());
    if (!flags.contains(QStringLiteral("read"))) {
      flags.append(QStringLiteral("read"));
      QList<MessageEntity> messages = s.messages;
      messages[index] = message.copyWith({.flags = flags});
      emitMessages(std::move(messages));
    }
  }
  if (!readTimer_) {
    readTimer_ = new QTimer();
    readTimer_->setSingleShot(true);
    readTimer_->setInterval(kReadDelayMs);
    QObject::connect(readTimer_, &QTimer::timeout, [this] { sendMarkAsReadCommon(); });
  }
  // start() on a running timer begins the interval anew, which is what gathers a burst of ids into
  // one request.
  readTimer_->start();
}

void ChatCubitMixin::sendMarkAsReadCommon() {
  OrderedIdSet& queue = *commonState().pendingReadMessageIds;
  if (queue.isEmpty()) return;
  const QList<qint64> ids = queue.toList();
  // The queue is emptied before the organization check, so ids left over from an organization that
  // is no longer selected are dropped, not kept for later.
  queue.clear();
  if (readQueueOrganization_ != AppConstants::selectedOrganizationId) return;
  // The lambda captures nothing and takes its data as parameters. Those are stored in the
  // coroutine itself, while captures would vanish with the lambda object as soon as this method
  // returns.
  auto send = [](std::shared_ptr<UpdateMessagesFlagsUseCase> useCase, QList<qint64> ids) -> QCoro::Task<> {
    try {
      UpdateMessagesFlagsRequestEntity request{ids, UpdateMessageFlagsOp::add, MessageFlag::read};
      auto task = useCase->call(std::move(request));
      co_await std::move(task);
    } catch (...) {
      // Not queued again.
    }
  };
  spawn(send(updateFlags_, ids), "sendMarkAsReadCommon");
}

// --- live events of listed messages

void ChatCubitMixin::emitMessages(QList<MessageEntity> messages) {
  emitCommon(CommonChanges{.messages = std::move(messages)});
}

// Replaces only the content of a listed message and keeps its other fields. An event without
// rendered content leaves the text as it was.
void ChatCubitMixin::onUpdateMessageEvents(std::shared_ptr<const UpdateMessageEventEntity> event) {
  if (!isOwnOrganization(*event)) return;
  const QList<MessageEntity>& current = commonState().messages;
  const qsizetype index = indexOfMessage(current, event->messageId);
  if (index < 0) return;
  QList<MessageEntity> messages = current;
  if (!event->renderedContent.isEmpty()) messages[index] = current[index].copyWith({.content = event->renderedContent});
  emitMessages(std::move(messages));
}

void ChatCubitMixin::onDeleteMessageEvents(std::shared_ptr<const DeleteMessageEventEntity> event) {
  if (!isOwnOrganization(*event)) return;
  QList<MessageEntity> messages = commonState().messages;
  messages.removeIf([&](const MessageEntity& m) { return m.id == event->messageId; });
  emitMessages(std::move(messages));
}

void ChatCubitMixin::onReactionEvents(std::shared_ptr<const ReactionEventEntity> event) {
  if (!isOwnOrganization(*event)) return;
  const QList<MessageEntity>& current = commonState().messages;
  const qsizetype index = indexOfMessage(current, event->messageId);
  if (index < 0) return;
  QList<ReactionEntity> reactions = current[index].reactions;
  if (event->op == ReactionOp::add) {
    reactions.append(ReactionEntity(event->emojiName, event->emojiCode, event->reactionType, event->userId));
  } else {
    // A removal matches on user and emoji name, so the same emoji from other users stays.
    reactions.removeIf([&](const ReactionEntity& r) {
      return r.userId() == event->userId && r.emojiName() == event->emojiName;
    });
  }
  QList<MessageEntity> messages = current;
  messages[index] = current[index].copyWith({.reactions = std::move(reactions)});
  emitMessages(std::move(messages));
}

void ChatCubitMixin::onMessageFlagsEvents(std::shared_ptr<const UpdateMessageFlagsEventEntity> event) {
  if (!isOwnOrganization(*event)) return;
  const QString read = QStringLiteral("read");
  const QString starred = QStringLiteral("starred");
  // All ids are applied to one copy, so an event covering many messages leads to a single
  // emission, and to none if no listed message was touched.
  QList<MessageEntity> messages = commonState().messages;
  bool changed = false;
  for (qint64 id : event->messages) {
    const qsizetype index = indexOfMessage(messages, id);
    if (index < 0) continue;
    QStringList flags = messages[index].flags.value_or(QStringList());
    const bool add = event->op == UpdateMessageFlagsOp::add;
    if (event->flag == MessageFlag::read) {
      if (add) {
        flags.append(read);
      } else {
        // The flag may be listed twice, once from scheduleMarkAsReadCommon() and once from the
        // server's own event, so all copies are removed.
        flags.removeAll(read);
      }
    } else if (event->flag == MessageFlag::starred) {
      if (add) {
        flags.append(starred);
      } else {
        flags.removeOne(starred);
      }
    } else {
      continue;
    }
    messages[index] = messages[index].copyWith({.flags = std::move(flags)});
    changed = true;
  }
  if (changed) emitMessages(std::move(messages));
}

// --- paging and sending

QCoro::Task<> ChatCubitMixin::loadPageCommon(std::shared_ptr<GetMessagesUseCase> getMessages, bool older) {
  const ChatCommonState& s = commonState();
  // Ends at once when the wanted end of the history is already listed or no conversation is open,
  // so repeated scroll requests cost nothing.
  if ((older ? s.isFoundOldestMessage : s.isFoundNewestMessage) || !hasConversation()) co_return;
  const std::optional<qint64> anchorId = older ? s.firstMessageId : s.lastMessageId;
  if (!anchorId) co_return;
  QPointer<QObject> self(holderObject());
  const quint64 gen = generation();
  const auto organization = conversationOrganization();
  {
    ChatCommonState::Changes c;
    c.isLoadingMore = true;
    emitCommonState(c);
  }
  const auto current = [&] { return self && gen == generation(); };
  try {
    // The anchor is the outermost listed message. Going older asks for kPageSize messages before
    // it and none after; going newer does the reverse.
    MessagesRequestEntity request =
        pageRequest(MessageAnchor::customId(*anchorId), older ? kPageSize : 0, older ? 0 : kPageSize, false);
    auto task = getMessages->call(std::move(request));
    const MessagesResponseEntity answer = co_await std::move(task);
    if (!current()) co_return;
    // An answer for another organization is discarded. If either side has no organization id, the
    // answer is accepted.
    if (!(answer.organizationId && organization && *answer.organizationId != *organization)) {
      ChatCommonState::Changes c;
      // The state is read again because live events may have changed it during the wait. The older
      // part goes first, which keeps the joined list in order. For a message in both lists this
      // keeps the answer's copy when going older and the listed one when going newer.
      c.messages = older ? mergeUniqueMessages(answer.messages, commonState().messages)
                         : mergeUniqueMessages(commonState().messages, answer.messages);
      if (older) {
        c.isFoundOldestMessage = answer.foundOldest;
      } else {
        c.isFoundNewestMessage = answer.foundNewest;
      }
      emitCommonState(c);
    }
  } catch (const std::exception& e) {
    qDebug() << "page failed:" << e.what();
  }
  // Reached after a failure too, so the loading flag is cleared either way. If the conversation
  // has changed, the flag belongs to the new one and is left alone.
  if (!current()) co_return;
  ChatCommonState::Changes c;
  c.isLoadingMore = false;
  emitCommonState(c);
}

QCoro::Task<> ChatCubitMixin::catchUpUnreadCommon(std::shared_ptr<GetMessagesUseCase> getMessages,
                                                  std::shared_ptr<MultiPollingService> polling) {
  const auto organization = conversationOrganization();
  if (polling && organization) {
    const auto connection = polling->connection(*organization);
    // An active connection delivers new messages as live events, so there is nothing to catch up
    // on.
    if (connection && connection->isActive()) co_return;
  }
  if (!hasConversation()) co_return;
  QPointer<QObject> self(holderObject());
  const quint64 gen = generation();
  MessagesRequestEntity request = unreadRequest();
  try {
    auto task = getMessages->call(std::move(request));
    const MessagesResponseEntity answer = co_await std::move(task);
    if (!self || gen != generation()) co_return;
    if (answer.organizationId && organization && *answer.organizationId != *organization) co_return;
    ChatCommonState::Changes c;
    // Messages already listed keep their local copy. The flags for the oldest and newest message
    // are not changed.
    c.messages = mergeUniqueMessages(commonState().messages, answer.messages);
    emitCommonState(c);
  } catch (...) {
    // Dropped: the live events take over again.
  }
}

// Runs a send without making the caller wait. On failure the original text goes to
// reportSendFailure() along with the error. The raw mixin pointer is used only after self shows
// that the holder still exists.
void ChatCubitMixin::spawnSend(QString content, QCoro::Task<> task, const char* where) {
  auto run = [](ChatCubitMixin* mixin, QPointer<QObject> self, QString text, QCoro::Task<> send) -> QCoro::Task<> {
    try {
      co_await std::move(send);
    } catch (const std::exception& e) {
      if (self) mixin->reportSendFailure(text, QString::fromUtf8(e.what()));
    }
  };
  spawn(run(this, holderObject(), std::move(content), std::move(task)), where);
}

// Loads the opening page and returns it without emitting the messages; the caller applies it.
// nullopt means the result is no longer wanted or came from another organization, while a failure
// of the current load is rethrown.
QCoro::Task<std::optional<ChatCubitMixin::FirstPage>> ChatCubitMixin::firstPageCommon(
    std::shared_ptr<GetMessagesUseCase> getMessages, std::optional<qint64> firstMessageId) {
  QPointer<QObject> self(holderObject());
  const quint64 gen = generation();
  // Counts loads within one conversation, so a second load makes the first one stale although the
  // generation is the same.
  const quint64 load = ++pageLoad_;
  const auto organization = conversationOrganization();
  const auto current = [&] { return self && gen == generation() && load == pageLoad_; };
  MessagesResponseEntity answer;
  try {
    const MessageAnchor anchor = firstMessageId ? MessageAnchor::customId(*firstMessageId) : MessageAnchor::newest();
    // With a given message the page reaches kPageSize to both sides of it; without one it ends at
    // the newest message and only looks back.
    MessagesRequestEntity request = pageRequest(anchor, kPageSize, firstMessageId ? kPageSize : 0, true);
    // Set before the request goes out, so that insertLiveMessage() collects messages arriving
    // while the answer is on its way.
    firstPageRunning_ = true;
    auto task = getMessages->call(std::move(request));
    answer = co_await std::move(task);
  } catch (...) {
    // A stale load must not reset the flag or the collected messages, because they now belong to a
    // newer load.
    if (!current()) co_return std::nullopt;
    firstPageRunning_ = false;
    liveDuringLoad_.clear();
    throw;
  }
  if (!current()) co_return std::nullopt;
  if (answer.organizationId && organization && *answer.organizationId != *organization) co_return std::nullopt;
  firstPageRunning_ = false;
  FirstPage page;
  // answered keeps what the server sent, while messages may also contain live ones. If the answer
  // ends at id 50 and 50 and 51 arrived live, only 51 is added.
  page.answered = std::move(answer.messages);
  // Live messages of the load join a page that reaches the newest; otherwise a gap would hide.
  page.messages = answer.foundNewest ? mergeUniqueMessages(page.answered, liveDuringLoad_) : page.answered;
  liveDuringLoad_.clear();
  page.foundOldest = answer.foundOldest;
  page.foundNewest = answer.foundNewest;
  co_return page;
}

void ChatCubitMixin::insertLiveMessage(const MessageEntity& message) {
  // Collected even when the list below does not take the message, because firstPageCommon() may
  // need it for the page it is building.
  if (firstPageRunning_) liveDuringLoad_.append(message);
  const ChatCommonState& s = commonState();
  // Without the newest message listed an append would hide the gap before it.
  if (!s.isFoundNewestMessage) return;
  // Events may arrive out of order or repeat a listed message. With ids 10 and 12 listed, 11 goes
  // between them and a second 12 is ignored.
  const qsizetype at = sortedInsertIndex(s.messages, message.id);
  if (at < 0) return;
  QList<MessageEntity> messages = s.messages;
  messages.insert(at, message);
  ChatCommonState::Changes c;
  c.messages = std::move(messages);
  emitCommonState(c);
}

QCoro::Task<> ChatCubitMixin::sendCommon(std::shared_ptr<SendMessageUseCase> send, SendMessageRequestEntity request,
                                         bool withUploads) {
  QPointer<QObject> self(holderObject());
  const quint64 gen = generation();
  setMessagePendingCommon(true);
  // false keeps upload links that are part of the typed text; only finished uploads and edited
  // attachments are added in front.
  if (withUploads) request.content = buildMessageContent(request.content, false);
  const QStringList linked = withUploads ? linkedUploadIds() : QStringList();
  try {
    auto task = send->call(std::move(request));
    co_await std::move(task);
  } catch (...) {
    // The uploads stay in the list after a failure, so the message can be sent again with them.
    if (self) setMessagePendingCommon(false);
    throw;
  }
  if (!self) co_return;
  // After a change of conversation the uploads in the state are no longer those of this message,
  // so only the pending flag is reset below.
  if (gen == generation()) {
    ChatCommonState::Changes c;
    c.uploadedFiles = uploadsWithout(linked);
    emitCommonState(c);
  }
  // Cleared before the reload, so the composer does not stay blocked while the newest page loads.
  setMessagePendingCommon(false);
  // Sent from a list that lacks the newest messages: show the newest page, where the message is.
  if (gen == generation() && !commonState().isFoundNewestMessage) {
    // A failed reload is only logged: the message itself was sent, and rethrowing would make the
    // caller report a failed send.
    try {
      auto reload = loadNewestPage();
      co_await std::move(reload);
    } catch (const std::exception& e) {
      qDebug() << "reload after send failed:" << e.what();
    }
  }
}

void ChatCubitMixin::setMessagePendingCommon(bool value) {
  ChatCommonState::Changes c;
  c.isMessagePending = value;
  emitCommonState(c);
}

void ChatCubitMixin::clearUploadFileErrorCommon() {
  ChatCommonState::Changes c;
  // The nested optional again: the outer value marks a change, the inner empty one clears the
  // error.
  c.uploadFileError.emplace(std::nullopt);
  c.uploadFileErrorName.emplace(std::nullopt);
  emitCommonState(c);
}

// Gives the attachments as maps with string keys, for code that reads them by name. The file type
// is reduced to the boolean isImage.
QVariantList ChatCubitMixin::editingAttachmentsList() const {
  QVariantList out;
  for (const EditingAttachment& a : commonState().editingAttachments) {
    out.append(QVariantMap{{QStringLiteral("fileName"), a.fileName},
                           {QStringLiteral("extension"), a.extension},
                           {QStringLiteral("url"), a.url},
                           {QStringLiteral("isImage"), a.type == UploadFileType::image},
                           {QStringLiteral("rawMarkdown"), a.rawMarkdown}});
  }
  return out;
}

// Compares a hand-picked set of composer fields. Changes in uploadedFiles or in the suggestion
// lists alone give false, so upload progress does not count as a difference. A new composer field
// has to be added here to be noticed.
bool ChatCubitMixin::composerDiffers(const ChatCommonState& a, const ChatCommonState& b) {
  return a.isMessagePending != b.isMessagePending || a.isEdited != b.isEdited ||
         a.uploadFileError != b.uploadFileError || a.uploadFileErrorName != b.uploadFileErrorName ||
         a.editingAttachments != b.editingAttachments || a.showMentionPopup != b.showMentionPopup ||
         a.isSuggestionsPending != b.isSuggestionsPending;
}

// The counterpart for paging flags, the load error and the own user id. The message list itself is
// not compared, so a new message alone gives false.
bool ChatCubitMixin::pagingDiffers(const ChatCommonState& a, const ChatCommonState& b) {
  return a.isLoadingMore != b.isLoadingMore || a.isFoundNewestMessage != b.isFoundNewestMessage ||
         a.isFoundOldestMessage != b.isFoundOldestMessage || a.messagesError != b.messagesError ||
         a.myUserId != b.myUserId;
}
