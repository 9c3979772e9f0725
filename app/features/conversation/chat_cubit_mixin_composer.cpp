// The composer side of ChatCubitMixin: attachment links, uploads, editing and mention suggestions.
#include "features/conversation/chat_cubit_mixin.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/network/cancel_token.h"
#include "core/network/http_exception.h"
#include "core/utils/file_picking.h"
#include "core/utils/utils.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QFileInfo>
#include <QPromise>
#include <QUrl>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// Capture 1 is the label and capture 2 the target: "[a.png](/user_uploads/1/a.png)" gives "a.png"
// and "/user_uploads/1/a.png". parseAttachments and extractMessageText share this pattern, so they
// agree on what a link is.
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
      // toString() is empty for a missing key or a value that is not a string, so such a key falls
      // through to the next source.
      for (const char* key : {"msg", "message"}) {
        const QString text = body->value(QLatin1String(key)).toString();
        if (!text.isEmpty()) return text;
      }
    }
    if (!http->message().isEmpty()) return http->message();
  }
  const QString text = QString::fromUtf8(error.what());
  return text.isEmpty() ? QStringLiteral("Upload failed") : text;
}

// Either sign is enough: the upload's own token, or an HTTP error of the cancel kind.
// uploadSingleFileCommon then ends without reporting an upload error.
bool isCancel(const std::exception& error, const CancelToken& token) {
  if (token.isCancelled()) return true;
  const auto* http = dynamic_cast<const HttpException*>(&error);
  return http && http->kind() == HttpException::Kind::cancel;
}

}  // namespace

const QStringList& ChatCubitMixin::imageExtensions() { return ::imageExtensions(); }

QString ChatCubitMixin::fileExtension(const QString& name) { return extensionOf(name); }

// Takes a path under /user_uploads/ as it stands, and an absolute URL only when its scheme, host
// and port all match AppConstants::baseUrl. The same path on another host is an ordinary link and
// stays in the text.
bool ChatCubitMixin::isUploadLink(const QString& target) {
  static const QString uploads = QStringLiteral("/user_uploads/");
  const QString link = target.trimmed();
  if (link.startsWith(uploads)) return true;
  const QUrl url(link);
  if (!url.isValid() || url.isRelative() || !url.path().startsWith(uploads)) return false;
  const QUrl base(AppConstants::baseUrl);
  // port() returns its argument when the URL names no port, so https without a port equals https
  // with 443, and http without one equals http with 80.
  const auto effectivePort = [](const QUrl& u) { return u.port(u.scheme() == u"https" ? 443 : 80); };
  const QString scheme = url.scheme().toLower();
  return (scheme == u"http" || scheme == u"https") && scheme == base.scheme().toLower() && !base.host().isEmpty() &&
         url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && effectivePort(url) == effectivePort(base);
}

// Only links that pass isUploadLink become attachments. extractMessageText drops links by the same
// test, so a link ends up either in this list or in the text; change the test for both or neither.
QList<EditingAttachment> ChatCubitMixin::parseAttachments(const QString& rawMarkdown) {
  QList<EditingAttachment> out;
  auto it = markdownLink().globalMatch(rawMarkdown);
  while (it.hasNext()) {
    const auto match = it.next();
    if (!isUploadLink(match.captured(2))) continue;
    EditingAttachment attachment;
    attachment.fileName = match.captured(1);
    // The part after the last dot: "a.tar.gz" gives "gz". Without a dot section() returns the
    // whole name.
    attachment.extension = attachment.fileName.section(QLatin1Char('.'), -1);
    attachment.url = match.captured(2);
    attachment.type =
        imageExtensions().contains(attachment.extension) ? UploadFileType::image : UploadFileType::file;
    // The link is kept as written, so buildMessageContent can put it back unchanged.
    attachment.rawMarkdown = match.captured(0);
    out.append(attachment);
  }
  return out;
}

// Copies the stretches between upload links and leaves the links out.
// "Hi\n[a.png](/user_uploads/1/a.png)\nthere" first becomes "Hi\n\nthere", and the folding of line
// breaks then makes it "Hi\nthere".
QString ChatCubitMixin::extractMessageText(const QString& rawMarkdown) {
  static const QRegularExpression blankLines(QStringLiteral("\\n{2,}"));
  QString text;
  qsizetype from = 0;
  for (auto it = markdownLink().globalMatch(rawMarkdown); it.hasNext();) {
    const auto match = it.next();
    // from does not move for a link to somewhere else, so that link is copied with the next
    // stretch.
    if (!isUploadLink(match.captured(2))) continue;
    text += QStringView(rawMarkdown).mid(from, match.capturedStart() - from);
    from = match.capturedEnd();
  }
  text += QStringView(rawMarkdown).mid(from);
  text = text.trimmed();
  text.replace(blankLines, QStringLiteral("\n"));
  return text.trimmed();
}

// --- uploads

QString ChatCubitMixin::makeLocalId(const QString& fileName) {
  // Files added in one loop often share a millisecond. The clock is scaled by 1000 and a value not
  // above the last is replaced by last + 1: at 5 ms the ids run 5000, 5001, 5002. They keep rising
  // even if the clock is set back.
  static qint64 last = 0;
  qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
  if (now <= last) now = last + 1;
  last = now;
  // The name goes in last, so a "%1" inside a file name is not taken for a placeholder.
  return QStringLiteral("upload_%1_%2").arg(now).arg(fileName);
}

void ChatCubitMixin::appendUploading(const UploadingFileEntity& entry) {
  QList<UploadFile> list = commonState().uploadedFiles;
  list.append(entry);
  emitCommon(CommonChanges{.uploadedFiles = std::move(list)});
}

// The two lists are alternatives: as soon as droppedPlatformImages holds anything, droppedImages
// is ignored. Each file gets its entry in the state and its own upload, and the end of the method
// waits for them all.
QCoro::Task<> ChatCubitMixin::uploadImagesCommon(QList<PlatformFile> droppedImages,
                                                 QList<PlatformFile> droppedPlatformImages) {
  std::vector<QCoro::Task<>> running;
  if (!droppedPlatformImages.isEmpty()) {
    for (PlatformFile& file : droppedPlatformImages) {
      file.name = uploadName(file.name);
      // Bytes in memory decide the size, whatever size the file came with.
      const qint64 size = file.hasBytes() ? file.bytes->size() : file.size;
      file.size = size;
      UploadingFileEntity entry;
      entry.localId = makeLocalId(file.name);
      entry.fileName = file.name;
      entry.size = size;
      entry.type = UploadFileType::image;
      if (file.hasPath()) entry.path = file.path;
      entry.bytes = file.bytes.value_or(QByteArray());
      // A size of 0 is treated as unknown and leaves total unset; updateProgress fills it in once
      // the transfer reports a total above 0.
      entry.total = size == 0 ? std::nullopt : std::optional<qint64>(size);
      appendUploading(entry);
      // A QCoro task starts running when it is created, so the uploads run side by side and the
      // loop at the end only collects them. The entry must be in the state before this call,
      // because progress and result look it up by local id.
      running.push_back(uploadSingleFileCommon(entry.localId, file, UploadFileType::image));
    }
  } else {
    for (PlatformFile& file : droppedImages) {
      if (!file.hasPath() && !file.hasBytes()) continue;
      file.name = uploadName(file.hasPath() ? *file.path : file.name);
      if (file.hasBytes()) {
        file.size = file.bytes->size();
      } else if (file.size == 0) {
        // The disk is asked only when neither bytes nor a size came along. The path is set here,
        // since a file with neither path nor bytes was skipped above.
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
    // Each task has its own try, so a failed upload does not stop the wait for those after it.
    try {
      co_await std::move(task);
    } catch (const std::exception& e) {
      qDebug() << "image upload failed:" << e.what();
    }
  }
}

// Works like uploadImagesCommon, except that a failure reaches the caller.
QCoro::Task<> ChatCubitMixin::uploadFilesCommon(QList<PlatformFile> droppedFiles) {
  std::vector<QCoro::Task<>> running;
  for (PlatformFile& file : droppedFiles) {
    file.name = uploadName(file.name);
    // Images are passed over without an entry or a notice, so a caller with a mixed list has to
    // hand them to uploadImagesCommon itself.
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
  // Awaited in list order: the error the caller gets is that of the earliest failed file in the
  // list, which need not be the first to fail.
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

// Runs one upload from token to final entry. The token in cancelTokens_ also marks ownership:
// whoever takes it out of the map ends this upload's right to touch the state, and progress,
// answer and error are then all dropped.
QCoro::Task<> ChatCubitMixin::uploadSingleFileCommon(QString localId, PlatformFile file, UploadFileType type) {
  QPointer<QObject> alive(holderObject());
  auto token = std::make_shared<CancelToken>();
  // Registered before the request starts, so that a cancel can reach it from the first moment.
  cancelTokens_.insert(localId, token);
  // Applies only while this upload is still the tracked one.
  const auto tracked = [this, alive, localId, token] { return alive && cancelTokens_.value(localId) == token; };
  ProgressCallback onProgress = [this, tracked, localId](qint64 sent, qint64 total) {
    if (tracked()) updateProgress(localId, sent, total);
  };
  auto useCase = uploadFile_;
  // These copies are taken before file is moved into the request; the answer and the error
  // handling need them afterwards.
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
    // Cancelled, or removed from its list: the entry is gone already.
    if (!tracked()) co_return;
    // The token leaves the map first. Otherwise removeUploadedFileCommon would cancel it, isCancel
    // below would answer true and a real failure would go unreported.
    cancelTokens_.remove(localId);
    // Looked up before the removal, which drops the very entry the key is found by.
    const QString parkedKey = parkedKeyOf(localId);
    removeUploadedFileCommon(localId);
    if (isCancel(e, *token)) co_return;
    // The removal may have erased this parked composer along with its last entry; operator[] then
    // makes a new one to carry the error.
    if (!parkedKey.isEmpty()) {
      // Shown when its conversation opens again, not in the one open now.
      ParkedComposer& parked = parked_[parkedKey];
      parked.error = uploadErrorText(e);
      parked.errorName = fileName;
      co_return;
    }
    // Shown through the state and also thrown on: uploadImagesCommon logs the exception,
    // uploadFilesCommon passes it to its caller.
    emitCommon(CommonChanges{.uploadFileError = uploadErrorText(e), .uploadFileErrorName = fileName});
    throw;
  }
}

// An empty answer means that no parked composer holds the upload: it is in the open list or
// already gone. Files set aside during an edit live in parked_ too and are found here.
QString ChatCubitMixin::parkedKeyOf(const QString& localId) const {
  for (auto it = parked_.cbegin(); it != parked_.cend(); ++it) {
    for (const UploadFile& entry : it->uploads) {
      if (uploadBase(entry).localId == localId) return it.key();
    }
  }
  return {};
}

// Returns false when the upload is not parked, which tells the caller to turn to the open list.
// The loop stops right after change, since change may remove the entry at i. A composer left empty
// is erased, so keep no reference into parked_ across this call.
bool ChatCubitMixin::changeParked(const QString& localId,
                                  const std::function<void(QList<UploadFile>&, qsizetype)>& change) {
  const QString key = parkedKeyOf(localId);
  if (key.isEmpty()) return false;
  ParkedComposer& parked = parked_[key];
  for (qsizetype i = 0; i < parked.uploads.size(); ++i) {
    if (uploadBase(parked.uploads[i]).localId == localId) {
      change(parked.uploads, i);
      break;
    }
  }
  if (parked.isEmpty()) parked_.remove(key);
  return true;
}

// Looks in the open list first and in the parked ones after it, so an upload keeps counting while
// another conversation is open.
void ChatCubitMixin::updateProgress(const QString& localId, qint64 sent, qint64 total) {
  const auto progressed = [&](UploadFile& entry) {
    auto* uploading = std::get_if<UploadingFileEntity>(&entry);
    // An entry that has already turned into an uploaded file is left as it is.
    if (!uploading || uploading->localId != localId) return false;
    // A total of 0 or less means the transfer does not know it, and the earlier total stays.
    entry = uploading->copyWith(sent, total > 0 ? std::optional<qint64>(total) : uploading->total);
    return true;
  };
  QList<UploadFile> list = commonState().uploadedFiles;
  for (UploadFile& entry : list) {
    if (progressed(entry)) {
      // The list is moved away here, so the loop must not go on.
      emitCommon(CommonChanges{.uploadedFiles = std::move(list)});
      return;
    }
  }
  // Parked uploads are not on screen, so they change without an emit.
  changeParked(localId, [&](QList<UploadFile>& uploads, qsizetype i) { progressed(uploads[i]); });
}

// The finished file takes the place of the uploading entry at the same index, so the order of the
// attachments holds.
void ChatCubitMixin::replaceWithUploaded(const QString& localId, const UploadedFileEntity& uploaded) {
  if (changeParked(localId, [&](QList<UploadFile>& uploads, qsizetype i) { uploads[i] = uploaded; })) return;
  QList<UploadFile> list = commonState().uploadedFiles;
  for (UploadFile& entry : list) {
    if (uploadBase(entry).localId == localId) entry = uploaded;
  }
  emitCommon(CommonChanges{.uploadedFiles = std::move(list)});
}

void ChatCubitMixin::cancelUploadCommon(const QString& localId) {
  // take() removes the token before cancelling it, so the error the cancelled request throws finds
  // the upload untracked and ends quietly.
  if (const auto token = cancelTokens_.take(localId)) token->cancel(QStringLiteral("canceled_by_user:") + localId);
  removeUploadedFileCommon(localId);
}

// Serves running and finished uploads alike; a finished one has no token left and only loses its
// entry.
void ChatCubitMixin::removeUploadedFileCommon(const QString& localId) {
  if (const auto token = cancelTokens_.take(localId)) token->cancel(QStringLiteral("canceled_by_user:") + localId);
  if (changeParked(localId, [](QList<UploadFile>& uploads, qsizetype i) { uploads.removeAt(i); })) return;
  emitCommon(CommonChanges{.uploadedFiles = uploadsWithout({localId})});
}

// Starts from the list as it is now, so files added while a request was running stay in it.
QList<UploadFile> ChatCubitMixin::uploadsWithout(const QStringList& localIds) const {
  QList<UploadFile> list = commonState().uploadedFiles;
  list.removeIf([&](const UploadFile& entry) { return localIds.contains(uploadBase(entry).localId); });
  return list;
}

// The ids of the files whose links buildMessageContent writes. Both use the same condition and
// must change together, or a file would be cleared without being sent, or stay after it was.
QStringList ChatCubitMixin::linkedUploadIds() const {
  QStringList ids;
  for (const UploadFile& entry : commonState().uploadedFiles) {
    const auto* done = std::get_if<UploadedFileEntity>(&entry);
    if (done && !sendingUploads_.contains(done->localId)) ids.append(done->localId);
  }
  return ids;
}

// --- text and editing

QString ChatCubitMixin::buildMessageContent(const QString& text, bool stripExistingAttachmentsFromContent) const {
  // The links come first, one per line, and the text last: one attachment and the text "Hi" give
  // the link, a line break and "Hi". Stripping takes the text's own upload links out, so that they
  // are not repeated below the list.
  const QString body = stripExistingAttachmentsFromContent ? extractMessageText(text) : text.trimmed();
  QStringList lines;
  // A link that appears both as an editing attachment and as an uploaded file is written once.
  const auto add = [&lines](const QString& link) {
    if (!link.isEmpty() && !lines.contains(link)) lines.append(link);
  };
  const ChatCommonState& s = commonState();
  for (const EditingAttachment& attachment : s.editingAttachments) {
    const QString raw = attachment.rawMarkdown.trimmed();
    add(raw.isEmpty() ? QStringLiteral("[%1](%2)").arg(attachment.fileName, attachment.url) : raw);
  }
  for (const UploadFile& entry : s.uploadedFiles) {
    // A file a running send carries is that send's.
    const auto* done = std::get_if<UploadedFileEntity>(&entry);
    if (done && !sendingUploads_.contains(done->localId)) add(QStringLiteral("[%1](%2)").arg(done->fileName, done->url));
  }
  if (!body.isEmpty()) lines.append(body);
  return lines.join(QLatin1Char('\n'));
}

// Fills editingAttachments, the links a message already has; uploadedFiles, the files added now,
// is not touched.
void ChatCubitMixin::setUploadedFiles(const QString& rawMarkdown) {
  emitCommon(CommonChanges{.editingAttachments = parseAttachments(rawMarkdown)});
}

void ChatCubitMixin::removeEditingAttachment(const EditingAttachment& attachment) {
  QList<EditingAttachment> list = commonState().editingAttachments;
  list.removeOne(attachment);
  // isEdited makes ChatWidgetMixin::canSubmitEdit true, so removing an attachment is enough to
  // submit, even with no text left.
  emitCommon(CommonChanges{.editingAttachments = std::move(list), .isEdited = true});
}

void ChatCubitMixin::cancelEdit() {
  // The open conversation's uploads only; those set aside for others, and
  // those a running send carries, go on.
  QList<UploadFile> kept;
  for (const UploadFile& entry : commonState().uploadedFiles) {
    const QString& localId = uploadBase(entry).localId;
    if (sendingUploads_.contains(localId)) {
      kept.append(entry);
      continue;
    }
    if (const auto token = cancelTokens_.take(localId)) token->cancel(QStringLiteral("canceled_by_user:") + localId);
  }
  emitCommon(CommonChanges{
      .uploadedFiles = std::move(kept), .editingAttachments = QList<EditingAttachment>{}, .isEdited = false});
}

void ChatCubitMixin::setFilesAside() {
  const QString aside = asideKey(conversationKey_);
  // Files already set aside are not overwritten: when a second edit starts before the first has
  // ended, the first set is the one to bring back. Uploads still running go on, as changeParked
  // finds them under this key.
  if (parked_.contains(aside)) return;
  const ChatCommonState& s = commonState();
  if (s.uploadedFiles.isEmpty()) return;
  ParkedComposer kept;
  kept.uploads = s.uploadedFiles;
  parked_.insert(aside, std::move(kept));
  emitCommon(CommonChanges{.uploadedFiles = QList<UploadFile>{}});
}

// Undoes setFilesAside. The files go ahead of any added since, into the open list if the
// conversation is still open, else into its parked composer. With nothing aside, take() gives an
// empty composer and nothing changes.
void ChatCubitMixin::bringFilesBack(std::optional<qint64> organization, const QString& key) {
  const QString name = fullKey(organization, key);
  const ParkedComposer aside = parked_.take(asideKey(name));
  if (aside.uploads.isEmpty()) return;
  if (name == conversationKey_) {
    emitCommon(CommonChanges{.uploadedFiles = aside.uploads + commonState().uploadedFiles});
    return;
  }
  ParkedComposer& parked = parked_[name];
  parked.uploads = aside.uploads + parked.uploads;
}

void ChatCubitMixin::forgetEdit(std::optional<qint64> organization, const QString& key) {
  // Runs before the parked composer is checked for emptiness below, so the returned files count
  // and keep it from being erased.
  bringFilesBack(organization, key);
  const QString name = fullKey(organization, key);
  if (name == conversationKey_) {
    const ChatCommonState& s = commonState();
    // Emits only when there is something to clear.
    if (!s.editingAttachments.isEmpty() || s.isEdited) {
      emitCommon(CommonChanges{.editingAttachments = QList<EditingAttachment>{}, .isEdited = false});
    }
    return;
  }
  const auto parked = parked_.find(name);
  if (parked == parked_.end()) return;
  parked->editingAttachments.clear();
  parked->isEdited = false;
  if (parked->isEmpty()) parked_.erase(parked);
}

// Drops the entries wherever they are by now, in the open list or in a parked composer, since the
// user may have changed conversations since the ids were taken. Tokens are not touched.
void ChatCubitMixin::forgetUploads(const QStringList& localIds) {
  if (localIds.isEmpty()) return;
  const QList<UploadFile> kept = uploadsWithout(localIds);
  if (kept.size() != commonState().uploadedFiles.size()) {
    ChatCommonState::Changes c;
    c.uploadedFiles = kept;
    emitCommonState(c);
  }
  for (auto it = parked_.begin(); it != parked_.end();) {
    it->uploads.removeIf([&](const UploadFile& entry) { return localIds.contains(uploadBase(entry).localId); });
    // erase() returns the next iterator; stepping an erased one would be undefined.
    it = it->isEmpty() ? parked_.erase(it) : std::next(it);
  }
}

// Moves all that is held under a conversation's old key to its new one: the open key or the parked
// composer, the files set aside, and the owners of running sends and actions.
void ChatCubitMixin::followConversation(const QString& from, const QString& to) {
  const QString oldName = fullKey(organization_, from);
  const QString newName = fullKey(organization_, to);
  if (conversationKey_ == oldName) {
    conversationKey_ = newName;
  } else if (parked_.contains(oldName)) {
    parked_.insert(newName, parked_.take(oldName));
  }
  if (parked_.contains(asideKey(oldName))) parked_.insert(asideKey(newName), parked_.take(asideKey(oldName)));
  for (auto* owners : {&sendsRunning_, &actionsRunning_}) {
    for (const auto& owner : *owners) {
      // Written through the pointer, so whoever shares this owner sees the new key as well.
      if (*owner == oldName) *owner = newName;
    }
  }
}

QCoro::Task<> ChatCubitMixin::updateMessage(QString text, qint64 messageId) {
  QPointer<QObject> alive(holderObject());
  const quint64 gen = generation_;
  UpdateMessageRequestEntity request{messageId, buildMessageContent(text)};
  // Taken together with the content, before the await: a file that finishes uploading during the
  // request is not in the message and must stay in the composer.
  const QStringList linked = linkedUploadIds();
  auto useCase = updateMessage_;
  try {
    auto task = useCase->call(std::move(request));
    co_await std::move(task);
  } catch (const std::exception& e) {
    qDebug() << "updateMessage failed:" << e.what();
    // The attachments are still in the state at this point, so the edit can be submitted again.
    throw;
  }
  // If generation_ has moved on during the request, the state is no longer the one this edit
  // belongs to and is left alone.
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

// Keeps the cached users in step with events, so suggestions need no new request. An organization
// without a cached list is skipped; its first fetch brings the current names.
void ChatCubitMixin::onRealmUserCommon(const RealmUserEventEntity& event) {
  if (!event.changesUser()) return;
  const auto held = mentionUsers_.find(event.organizationId);
  if (held == mentionUsers_.end()) return;
  const QList<UserEntity>& users = held->users();
  const auto listed = std::find_if(users.cbegin(), users.cend(),
                                   [&](const UserEntity& user) { return user.userId == event.userId; });
  if (listed == users.cend()) {
    // Someone who joined the organization.
    if (event.user) held->addUser(*event.user);
    return;
  }
  // applyTo needs a copy, as listed points into the const list that replaceUser is about to
  // change.
  UserEntity user = *listed;
  event.applyTo(user);
  held->replaceUser(user);
}

// Answers from the cache, else joins a fetch already running for the same organization, else
// starts one. A failed fetch gives an empty optional, not an exception.
QCoro::Task<std::optional<MentionCandidates>> ChatCubitMixin::mentionCandidates(std::optional<qint64> organization) {
  if (organization) {
    const auto cached = mentionUsers_.constFind(*organization);
    // An empty cached list counts as no list and is asked for again.
    if (cached != mentionUsers_.cend() && !cached->isEmpty()) co_return *cached;
  }
  if (mentionFetch_ && mentionFetch_->organization == organization) {
    // The future is copied, because mentionFetch_ may be reset while this call waits.
    auto running = mentionFetch_->result;
    co_return co_await running;
  }
  QPointer<QObject> alive(holderObject());
  QPromise<std::optional<MentionCandidates>> promise;
  promise.start();
  const quint64 fetch = ++mentionFetchCount_;
  const quint64 epoch = mentionEpoch_;
  // Set before the first await, so calls that come meanwhile join this fetch.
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
  // Finished after a failure too, so that callers who joined are not left waiting.
  promise.addResult(result);
  promise.finish();
  if (alive) {
    // onQueueRenewedCommon may have dropped this fetch and a later call started another; only its
    // own entry is cleared.
    if (mentionFetch_ && mentionFetch_->id == fetch) mentionFetch_.reset();
    // A changed epoch means events were lost while the request ran. The callers still get the
    // list, but it is not cached, so the next call asks again.
    if (result && !result->isEmpty() && organization && epoch == mentionEpoch_) {
      mentionUsers_.insert(*organization, *result);
    }
  }
  co_return result;
}

QCoro::Task<> ChatCubitMixin::getMentionSuggestions(QString query) {
  const QList<qint64> members = getChannelMembers().toList();
  if (!commonState().showMentionPopup) co_return;
  QPointer<QObject> alive(holderObject());
  // Each call takes a new number, and after the await only the call with the latest number goes
  // on, so a slow answer to an older query cannot replace a newer one.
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
    // The unfiltered list is set once, while it is empty; the filtered one follows each query.
    if (commonState().suggestedMentions.isEmpty()) {
      emitCommon(CommonChanges{.suggestedMentions = candidates->users()});
    }
    QList<UserEntity> filtered = candidates->filter(query, members);
    // A space may go on a name; once no name has it, the text is a sentence.
    if (filtered.isEmpty() && query.contains(QLatin1Char(' '))) {
      emitCommon(CommonChanges{.showMentionPopup = false, .filteredSuggestedMentions = std::move(filtered)});
    } else {
      emitCommon(CommonChanges{.filteredSuggestedMentions = std::move(filtered)});
    }
  }
  // Cleared after a failure too. A run that was overtaken returns earlier and leaves the flag to
  // the newer one.
  emitCommon(CommonChanges{.isSuggestionsPending = false});
}

