// Uploads: one multipart request to "/user_uploads", the resumable tus 1.0.0
// protocol under "/tus", the user's attachment list, and the stored files under
// "/user_uploads/" for signed-in users. Files live in a temporary folder under
// a reduced, safe name; the path ids in URLs are only looked up, never joined
// onto the folder.

#include "router.h"
#include "state.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSize>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <thread>
#include <memory>
#include <optional>

namespace {

// Takes files in through a multipart request or a resumable tus upload, keeps them in a temporary
// folder and serves them back. Both ways in write with createStoredFile and finish in
// addAttachment, which records the file in world.attachments and notifies its owner. Later reads
// go from a path id through that map to the file. Access is checked in readableUpload, or was
// checked earlier when a temporary token was issued, before streamUpload sends the bytes under the
// current uploadFaults. A tus upload is created first and then grows by chunks that must each
// start at its stored offset.
constexpr qint64 kRealmId = 2;
const char* const kTusVersion = "1.0.0";

// The folder is made on the first call, and QTemporaryDir removes it with its contents when the
// process exits normally. Files therefore outlive a reset of the world but not the server.
QTemporaryDir& uploadFolder() {
  static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tavrel-devserver-uploads-XXXXXX"));
  return folder;
}

QString randomToken(int length) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString out;
  // 62 is the number of characters without the closing NUL, so the index runs from 0 to 61. Only
  // letters and digits come out, which is what the route patterns for tokens and tus ids accept.
  for (int i = 0; i < length; ++i) out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
  return out;
}

// The last path segment of the name with only letters, digits, ".", "-" and "_"
// (blanks become "-"), no leading dots; "uploaded-file" when nothing is left.
QString safeFileName(const QString& name) {
  // Normalizing must come before the split: NFKC turns a fullwidth slash into a plain "/", which
  // the next line then treats as a separator.
  const QString normalized = name.normalized(QString::NormalizationForm_KC);
  // Both separators count, whatever the client's system: "a/b\c.txt" gives "c.txt". A name that
  // ends in a separator leaves nothing and falls back to the default below.
  const QString base = normalized.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
  QString out;
  for (const QChar c : base) {
    // Letters of every script in the Basic Multilingual Plane pass, so "é" stays and the name may
    // be non-ASCII. Characters beyond that plane arrive as two surrogates, which are neither
    // letters nor numbers, and are dropped.
    if (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_')) {
      out += c;
    } else if (c.isSpace()) {
      out += QLatin1Char('-');
    }
  }
  while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
  out = out.left(128);
  return out.isEmpty() ? QStringLiteral("uploaded-file") : out;
}

// Encodes each segment by itself so that the slashes between them survive: "2/ab/x/é.png" becomes
// "2/ab/x/%C3%A9.png". readableUpload searches messages for exactly this form, so links handed out
// and links looked for must both come from here.
QString encodedPath(const QString& pathId) {
  QStringList segments;
  for (const QString& segment : pathId.split(QLatin1Char('/'))) {
    segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
  }
  return segments.join(QLatin1Char('/'));
}

QString uploadUrl(const Attachment& attachment) { return QStringLiteral("/user_uploads/") + encodedPath(attachment.pathId); }

// A new empty file in a folder of its own; gives its path.
QString createStoredFile(const QString& safeName, const QByteArray& content = {}) {
  QTemporaryDir& folder = uploadFolder();
  if (!folder.isValid()) throw ApiError(500, QStringLiteral("BAD_REQUEST"), QStringLiteral("No upload folder"));
  // A random folder for each file lets two uploads of the same name live side by side without
  // renaming either.
  const QString directory = folder.filePath(randomToken(24));
  if (!QDir().mkpath(directory)) throw ApiError(500, QStringLiteral("BAD_REQUEST"), QStringLiteral("Cannot store the upload"));
  const QString path = directory + QLatin1Char('/') + safeName;
  QFile file(path);
  // A short write counts as a failure too. With the default empty content the write returns 0,
  // which equals the size, and an empty file is left for a tus upload to fill.
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
    throw ApiError(500, QStringLiteral("BAD_REQUEST"), QStringLiteral("Cannot store the upload"));
  }
  return path;
}

// The JSON form shared by the "attachment" event and the attachment list. "messages" stays empty
// whichever messages link the file, and "create_time" is in milliseconds.
QJsonObject attachmentPayload(const Attachment& attachment) {
  return QJsonObject{{QStringLiteral("id"), attachment.id},
                     {QStringLiteral("name"), attachment.name},
                     {QStringLiteral("path_id"), encodedPath(attachment.pathId)},
                     {QStringLiteral("size"), attachment.size},
                     {QStringLiteral("create_time"), attachment.createTime},
                     {QStringLiteral("messages"), QJsonArray()}};
}

// Adds up the sizes anew on each call, so there is no running total that has to be kept in step
// with world.attachments.
qint64 spaceUsed(const World& world, qint64 ownerId) {
  qint64 used = 0;
  for (const auto& [pathId, attachment] : world.attachments) {
    if (attachment.ownerId == ownerId) used += attachment.size;
  }
  return used;
}

// Records the stored file and tells the owner's queues.
const Attachment& addAttachment(Call& call, const QString& name, const QString& filePath, qint64 size) {
  World& world = call.state.world;
  Attachment attachment;
  attachment.id = world.nextAttachmentId++;
  attachment.ownerId = call.user();
  attachment.name = name;
  // Gives for example "2/ab/<24 characters>/photo.png". The last segment is the reduced name on
  // disk, not the name the client sent, and the tokens are drawn afresh, so the path id does not
  // reveal the storage folder.
  attachment.pathId = QStringLiteral("%1/%2/%3/%4")
                          .arg(kRealmId)
                          .arg(randomToken(2).toLower(), randomToken(24), QFileInfo(filePath).fileName());
  attachment.filePath = filePath;
  attachment.size = size;
  attachment.createTime = QDateTime::currentMSecsSinceEpoch();
  const Attachment& stored = world.attachments.emplace(attachment.pathId, attachment).first->second;
  // Sent after the record is in the map, so the "upload_space_used" in the event already counts
  // the new file.
  call.state.pushToUser(call.user(), QJsonObject{{QStringLiteral("type"), QStringLiteral("attachment")},
                                                 {QStringLiteral("op"), QStringLiteral("add")},
                                                 {QStringLiteral("attachment"), attachmentPayload(stored)},
                                                 {QStringLiteral("upload_space_used"), spaceUsed(world, call.user())}});
  return stored;
}

// Refuses a file above the realm's limit as the chat server does.
void checkUploadSize(const Call& call, qint64 size, int status) {
  const int limitMib = call.state.world.realm.maxFileUploadSizeMib;
  // A file of exactly the limit passes: with 25 MiB, 26214400 bytes are accepted and 26214401
  // refused. The widening to qint64 comes before the multiplication, as a limit of 2048 MiB would
  // overflow an int.
  if (size > qint64(limitMib) * 1024 * 1024) {
    throw ApiError(status, QStringLiteral("BAD_REQUEST"),
                   QStringLiteral("Uploaded file is larger than the allowed limit of %1 MiB").arg(limitMib));
  }
}

// All checks come before createStoredFile, so a refused request leaves no file behind. The
// attachment record keeps the client's own file name for display, while the URL and the "filename"
// in the answer use the reduced one.
void uploadFile(Call& call) {
  if (call.files.isEmpty()) throw ApiError::badRequest(QStringLiteral("You must specify a file to upload"));
  if (call.files.size() > 1) throw ApiError::badRequest(QStringLiteral("You may only upload one file at a time"));
  const UploadedFile& file = call.files.first();
  checkUploadSize(call, file.content.size(), 400);
  const QString safeName = safeFileName(file.filename);
  const QString path = createStoredFile(safeName, file.content);
  const Attachment& attachment = addAttachment(call, file.filename, path, file.content.size());
  const QString url = uploadUrl(attachment);
  // "url" came with feature level 272, "filename" with 285; "uri" stays.
  const int level = call.state.world.realm.featureLevel;
  QJsonObject answer{{QStringLiteral("uri"), url}};
  if (level >= 272) answer.insert(QStringLiteral("url"), url);
  if (level >= 285) answer.insert(QStringLiteral("filename"), safeName);
  call.success(answer);
}

void listAttachments(Call& call) {
  const World& world = call.state.world;
  QList<const Attachment*> own;
  for (const auto& [pathId, attachment] : world.attachments) {
    if (attachment.ownerId == call.user()) own.append(&attachment);
  }
  // The map is keyed by path ids with random parts, which say nothing about age. Ids are given out
  // in rising order, so sorting by id lists the oldest upload first.
  std::sort(own.begin(), own.end(), [](const Attachment* a, const Attachment* b) { return a->id < b->id; });
  QJsonArray attachments;
  for (const Attachment* attachment : own) attachments.append(attachmentPayload(*attachment));
  call.success(QJsonObject{{QStringLiteral("attachments"), attachments},
                           {QStringLiteral("upload_space_used"), spaceUsed(world, call.user())}});
}

// The owner, or anyone who received a message that links the file.
// The upload of a path id the calling user may read (their own, or linked in a
// message they received); 404 otherwise.
const Attachment& readableUpload(Call& call, const QString& pathId) {
  const World& world = call.state.world;
  const auto it = world.attachments.find(pathId);
  // Used both for an unknown path id and for a file the user may not read, so the answer does not
  // tell which of the two it was.
  const ApiError notFound(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("File not found"));
  if (it == world.attachments.end()) throw notFound;
  const Attachment& attachment = it->second;
  bool allowed = attachment.ownerId == call.user();
  const QString linked = QStringLiteral("/user_uploads/") + encodedPath(attachment.pathId);
  for (const auto& [id, message] : world.messages) {
    if (allowed) break;
    // An entry for the user in the message's flags marks them as a recipient. The content must
    // hold the link in its encoded form, as uploadUrl writes it.
    allowed = message.flags.count(call.user()) && message.content.contains(linked);
  }
  if (!allowed) throw notFound;
  return attachment;
}

// Declared ahead because the two handlers below call it before its body. It checks no access
// itself: callers must have done so.
void streamUpload(Call& call, const Attachment& attachment);

void serveUpload(Call& call) {
  streamUpload(call, readableUpload(call, QString::fromStdString(call.req.matches[1].str())));
}

// Signed addresses of uploads that need no credentials for a minute, as the chat
// server hands them out: token → path id and the time it ends.
std::map<QString, std::pair<QString, qint64>>& temporaryTokens() {
  // Holds path ids rather than references to attachments, so an entry stays harmless to look up
  // after the world's attachments have been replaced.
  static std::map<QString, std::pair<QString, qint64>> tokens;
  return tokens;
}

void temporaryUploadUrl(Call& call) {
  // The route captures the realm number and the rest separately, so the slash between them has to
  // be put back: "2" and "ab/x/a.png" give "2/ab/x/a.png".
  const QString pathId = QString::fromStdString(call.req.matches[1].str()) + QLatin1Char('/') +
                         QString::fromStdString(call.req.matches[2].str());
  const Attachment& attachment = readableUpload(call, pathId);
  const QString token = randomToken(48);
  temporaryTokens()[token] = {attachment.pathId, QDateTime::currentSecsSinceEpoch() + 60};
  // The name at the end is only there to give the address a readable ending; serveTemporaryUpload
  // looks at the token alone.
  call.success(QJsonObject{{QStringLiteral("url"), QStringLiteral("/user_uploads/temporary/") + token + QLatin1Char('/') +
                                                       QString::fromLatin1(QUrl::toPercentEncoding(attachment.name))}});
}

// Asks for no user: the right to read was checked by temporaryUploadUrl when it issued the token,
// and holding the token is enough until it ends.
void serveTemporaryUpload(Call& call) {
  const ApiError notFound(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("File not found"));
  const auto it = temporaryTokens().find(QString::fromStdString(call.req.matches[1].str()));
  // The last second still counts: a token issued at second 1000 ends at 1060, is served at 1060
  // and refused from 1061 on.
  if (it == temporaryTokens().end() || it->second.second < QDateTime::currentSecsSinceEpoch()) throw notFound;
  // The attachment is looked up again because it may have gone since the token was issued; that
  // also ends in a 404.
  const auto attachment = call.state.world.attachments.find(it->second.first);
  if (attachment == call.state.world.attachments.end()) throw notFound;
  streamUpload(call, attachment->second);
}

void streamUpload(Call& call, const Attachment& attachment) {
  const ApiError notFound(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("File not found"));
  UploadFaults& faults = call.state.uploadFaults;
  // A redirect goes before the other faults: it opens no file and uses up none of the cutCount. It
  // stays in force until uploadFault sets new faults.
  if (!faults.redirectTo.isEmpty()) {
    // As an object store does: a signed address on another origin.
    const QString location = faults.redirectTo + QStringLiteral("/object_store/") + encodedPath(attachment.pathId) +
                             QStringLiteral("?signature=") + randomToken(16);
    call.res.set_header("Location", location.toStdString());
    call.raw(302, QByteArray(), "text/plain");
    return;
  }
  // The content provider below runs after this function has returned, so the open file must be
  // owned by the callback. Shared ownership is needed since a QFile cannot be copied.
  auto file = std::make_shared<QFile>(attachment.filePath);
  if (!file->open(QIODevice::ReadOnly)) throw notFound;
  const QString safeName = QFileInfo(attachment.filePath).fileName();
  // The type comes from the extension alone; the content is not read for it.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(safeName, QMimeDatabase::MatchExtension);
  const bool inlineShown = type.name().startsWith(QLatin1String("image/")) || type.name().startsWith(QLatin1String("video/"));
  // The "filename*" form takes percent-encoded UTF-8, which carries names a plain quoted
  // "filename" could not. Images and videos are shown in place, while something like "report.pdf"
  // is offered as a download.
  const QByteArray disposition = (inlineShown ? QByteArray("inline") : QByteArray("attachment")) +
                                 "; filename*=UTF-8''" + QUrl::toPercentEncoding(safeName);
  call.res.set_header("Content-Disposition", disposition.toStdString());
  call.res.set_header("X-Content-Type-Options", "nosniff");
  // Streamed as stored: never re-encoded for the client.
  call.res.status = 200;
  // The faults are copied into locals here and captured by value, so a transfer keeps the settings
  // it began with even if uploadFault changes them meanwhile. Zero or less means the default of 1
  // MiB.
  const size_t chunkBytes = faults.chunkBytes > 0 ? size_t(faults.chunkBytes) : size_t(1) << 20;
  const int delayMs = faults.chunkDelayMs;
  qint64 cutAfter = -1;
  if (faults.cutCount > 0 && faults.cutAfter >= 0) {
    // One cut is used up by each request that gets this far, even when the file is shorter than
    // cutAfter and so arrives whole.
    --faults.cutCount;
    cutAfter = faults.cutAfter;
  }
  // The full file size is announced even when a cut is planned, so the client can see that the
  // transfer ended early.
  call.res.set_content_provider(size_t(file->size()), type.name().toStdString(),
                                [file, chunkBytes, delayMs, cutAfter](size_t offset, size_t length, httplib::DataSink& sink) {
                                  // With cutAfter at 1500000 and 1 MiB chunks, a larger file sends
                                  // 1048576 bytes, then 451424, and the third call stops here. A
                                  // cutAfter of 0 closes before the first byte of the body.
                                  if (cutAfter >= 0 && qint64(offset) >= cutAfter) return false;  // closes the connection
                                  if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                                  // The position is set from the offset on every call, because
                                  // httplib decides which part it wants next.
                                  if (!file->seek(qint64(offset))) return false;
                                  size_t size = std::min(length, chunkBytes);
                                  if (cutAfter >= 0) size = std::min(size, size_t(cutAfter - qint64(offset)));
                                  const QByteArray chunk = file->read(qint64(size));
                                  // Nothing could be read although bytes are still due, for
                                  // instance because the file shrank. Ending the transfer avoids
                                  // being asked for the same offset again and again.
                                  if (chunk.isEmpty()) return false;
                                  return sink.write(chunk.constData(), size_t(chunk.size()));
                                });
}

// --- tus 1.0.0

void requireTusVersion(Call& call) {
  // Resumable uploads came with feature level 296.
  if (call.state.world.realm.featureLevel < 296) throw ApiError(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("Not Found"));
  // Set before the version check so that the refusal below carries it as well; "Tus-Version" then
  // tells the client which version to use.
  call.res.set_header("Tus-Resumable", kTusVersion);
  if (call.header("Tus-Resumable") != QLatin1String(kTusVersion)) {
    call.res.set_header("Tus-Version", kTusVersion);
    throw ApiError(412, QStringLiteral("BAD_REQUEST"), QStringLiteral("Unsupported version of the tus protocol"));
  }
}

// "key base64,key base64"; values decoded.
QMap<QString, QString> parseMetadata(const QString& text) {
  QMap<QString, QString> out;
  for (const QString& entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList parts = entry.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2) throw ApiError::badRequest(QStringLiteral("Invalid Upload-Metadata"));
    // A key without a value is allowed: value(1) is then empty and decodes to an empty text.
    // "filename cGhvdG8ucG5n" gives "photo.png". A key given twice keeps its last value.
    const auto decoded = QByteArray::fromBase64Encoding(parts.value(1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw ApiError::badRequest(QStringLiteral("Invalid Upload-Metadata"));
    out.insert(parts[0], QString::fromUtf8(decoded.decoded));
  }
  return out;
}

// Finds the upload named in the URL. Another user's upload gets the same 404 as an unknown one.
// The reference points at the stored upload, so what appendToResumableUpload changes through it is
// kept.
ResumableUpload& ownUpload(Call& call) {
  auto& uploads = call.state.world.resumableUploads;
  const auto it = uploads.find(QString::fromStdString(call.req.matches[1].str()));
  if (it == uploads.end() || it->second.ownerId != call.user()) {
    throw ApiError(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("Upload not found"));
  }
  return it->second;
}

void createResumableUpload(Call& call) {
  requireTusVersion(call);
  bool ok = false;
  const qint64 length = call.header("Upload-Length").trimmed().toLongLong(&ok);
  // Text that is empty or no number leaves ok false, so the length has to be stated at creation;
  // zero is allowed.
  if (!ok || length < 0) throw ApiError::badRequest(QStringLiteral("Invalid Upload-Length"));
  // The announced length is checked once here. Later chunks are held to that length, so they need
  // no check against the realm's limit.
  checkUploadSize(call, length, 413);
  const auto metadata = parseMetadata(call.header("Upload-Metadata"));
  const QString fileName = metadata.value(QStringLiteral("filename"));
  if (fileName.isEmpty()) throw ApiError::badRequest(QStringLiteral("Upload-Metadata has no filename"));

  ResumableUpload upload;
  upload.id = randomToken(32);
  upload.ownerId = call.user();
  upload.length = length;
  upload.fileName = fileName;
  upload.filePath = createStoredFile(safeFileName(fileName));
  call.state.world.resumableUploads.emplace(upload.id, upload);
  // An empty upload is complete from the start. appendToResumableUpload records an attachment only
  // on the step from incomplete to complete, which never comes here, so it is recorded now.
  if (length == 0) addAttachment(call, fileName, upload.filePath, 0);
  call.res.set_header("Location", ("/api/v1/tus/" + upload.id).toStdString());
  call.raw(201, QByteArray(), "text/plain");
}

void resumableUploadOffset(Call& call) {
  // httplib passes HEAD requests to the GET handlers, which is why the route is registered as GET
  // and a real GET is turned away here.
  if (call.req.method != "HEAD") throw ApiError(405, QStringLiteral("BAD_REQUEST"), QStringLiteral("Method Not Allowed"));
  requireTusVersion(call);
  const ResumableUpload& upload = ownUpload(call);
  call.res.set_header("Upload-Offset", std::to_string(upload.offset));
  call.res.set_header("Upload-Length", std::to_string(upload.length));
  // The offset changes with every chunk; a cached answer would make the client resume at the wrong
  // place.
  call.res.set_header("Cache-Control", "no-store");
  call.raw(200, QByteArray(), "text/plain");
}

void appendToResumableUpload(Call& call) {
  requireTusVersion(call);
  ResumableUpload& upload = ownUpload(call);
  if (call.header("Content-Type") != QLatin1String("application/offset+octet-stream")) {
    throw ApiError(415, QStringLiteral("BAD_REQUEST"), QStringLiteral("Content-Type must be application/offset+octet-stream"));
  }
  bool ok = false;
  const qint64 offset = call.header("Upload-Offset").trimmed().toLongLong(&ok);
  // A chunk must start where the last one ended. A client that resends from 0 when 500 bytes are
  // stored gets a 409 and has to ask for the offset with HEAD.
  if (!ok || offset != upload.offset) {
    throw ApiError(409, QStringLiteral("BAD_REQUEST"), QStringLiteral("Upload-Offset does not match the upload's offset"));
  }
  // Checked for the whole chunk before a byte is written: at offset 900 of 1000, 100 bytes fit and
  // 101 are refused.
  if (upload.offset + call.body.size() > upload.length) {
    throw ApiError(413, QStringLiteral("BAD_REQUEST"), QStringLiteral("More bytes than the Upload-Length"));
  }
  // An injected failure keeps the first half of the chunk, as a cut transfer would.
  const bool failing = call.state.uploadFaults.failTusChunks > 0;
  const QByteArray body = failing ? call.body.left(call.body.size() / 2) : call.body;
  QFile file(upload.filePath);
  if (!file.open(QIODevice::Append) || file.write(body) != body.size()) {
    throw ApiError(500, QStringLiteral("BAD_REQUEST"), QStringLiteral("Cannot store the upload"));
  }
  // Closing flushes the data, so the file is fully written before addAttachment can announce it.
  file.close();
  if (failing) {
    --call.state.uploadFaults.failTusChunks;
    // The offset counts the half that was kept: a failed chunk of 1000 bytes at offset 0 leaves
    // 500 in the file, and the client can go on from 500. Half a chunk cannot complete the upload,
    // so no attachment is due here.
    upload.offset += body.size();
    throw ApiError(500, QStringLiteral("INTERNAL_SERVER_ERROR"), QStringLiteral("Injected failure"));
  }
  // Without this, an empty chunk sent to a finished upload would record the same file a second
  // time.
  const bool wasComplete = upload.offset == upload.length;
  upload.offset += body.size();
  if (!wasComplete && upload.offset == upload.length) addAttachment(call, upload.fileName, upload.filePath, upload.length);
  call.res.set_header("Upload-Offset", std::to_string(upload.offset));
  call.raw(204, QByteArray(), "text/plain");
}

// POST /devserver/uploads/fault {"chunk_bytes", "chunk_delay_ms", "cut_after", "cut_count" (1),
// "redirect_to"}: how the next "/user_uploads/" files are served; an empty body ends every fault.
void uploadFault(Call& call) {
  // Starts from a fresh set and replaces the old one as a whole, so a field missing from the
  // request goes back to its default instead of keeping its earlier value.
  UploadFaults faults;
  faults.chunkBytes = int(call.params.optInteger(QStringLiteral("chunk_bytes")).value_or(0));
  faults.chunkDelayMs = int(call.params.optInteger(QStringLiteral("chunk_delay_ms")).value_or(0));
  faults.cutAfter = call.params.optInteger(QStringLiteral("cut_after")).value_or(-1);
  // A cut_count without a cut_after has no effect. -1 stands for no cut, since 0 is a valid place
  // to cut.
  faults.cutCount = faults.cutAfter >= 0 ? int(call.params.optInteger(QStringLiteral("cut_count")).value_or(1)) : 0;
  faults.redirectTo = call.params.optStr(QStringLiteral("redirect_to")).value_or(QString());
  // Counts chunks sent to appendToResumableUpload, unlike the other faults, which act on files
  // being served.
  faults.failTusChunks = int(call.params.optInteger(QStringLiteral("fail_tus_chunks")).value_or(0));
  while (faults.redirectTo.endsWith(QLatin1Char('/'))) faults.redirectTo.chop(1);
  call.state.uploadFaults = faults;
  call.success();
}

// A one-page PDF that says `line`.
QByteArray demoPdf(const QString& line) {
  // Backslashes must be doubled first, or those added before the brackets would be doubled too:
  // "a(b)" becomes "a\(b\)".
  const QByteArray text = line.toLatin1().replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
  // The page is 612 by 792 points, at 72 points to the inch, so the text starts one inch from the
  // left edge with its baseline one inch below the top.
  const QByteArray stream = "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
  // The position in this list sets the object number, the first being 1. References such as "4 0
  // R" rely on the order, so an object moved or inserted here means renumbering them.
  const QList<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, since the cross-reference table needs the byte at which
    // each object begins.
    offsets.append(pdf.size());
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  // An entry must be exactly 20 bytes long, hence the padding and the blank before the line end.
  // The first object follows the 9 bytes of the header line and gives "0000000009 00000 n ".
  for (const qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

// The bytes of a demo upload: a picture or clip made at set-up, a generated PDF, or a
// short text; none when the set-up made no such file.
std::optional<QByteArray> demoFileBytes(const QString& name) {
  // A file made at set-up wins over generated content, even for a PDF or a text.
  QFile made(QStringLiteral(TAVREL_DEVSERVER_MEDIA_DIR "/") + name);
  if (made.open(QIODevice::ReadOnly)) return made.readAll();
  const QString extension = name.section(QLatin1Char('.'), -1).toLower();
  if (extension == QLatin1String("pdf")) return demoPdf(name);
  if (extension == QLatin1String("png") || extension == QLatin1String("jpg") || extension == QLatin1String("gif") ||
      extension == QLatin1String("mp4")) {
    return std::nullopt;
  }
  return QByteArray("Demo file ") + name.toUtf8() + '\n';
}

}  // namespace

// Gives every matching upload link in the demo messages an attachment, so the messages must be in
// the world first. It records them directly rather than through addAttachment, as the path ids are
// fixed by the links and no queue is to be told.
void seedDemoUploads(World& world) {
  // Files are written once per process; every reset links them again.
  static std::map<QString, std::pair<QString, qint64>> written;  // path id → file, size
  static const QRegularExpression link(QStringLiteral("/user_uploads/(%1/[A-Za-z0-9]+/[A-Za-z0-9]+/[A-Za-z0-9._-]+)")
                                           .arg(kRealmId));
  for (const auto& [id, message] : world.messages) {
    auto it = link.globalMatch(message.content);
    while (it.hasNext()) {
      const QString pathId = it.next().captured(1);
      // A file linked by several messages becomes one attachment, owned by the sender of the first
      // such message in the loop.
      if (world.attachments.count(pathId)) continue;
      auto file = written.find(pathId);
      if (file == written.end()) {
        const QString name = pathId.section(QLatin1Char('/'), -1);
        const auto bytes = demoFileBytes(name);
        // Without bytes the link gets no attachment, and opening it ends in a 404.
        if (!bytes) continue;
        file = written.emplace(pathId, std::make_pair(createStoredFile(safeFileName(name), *bytes), bytes->size())).first;
      }
      Attachment attachment;
      attachment.id = world.nextAttachmentId++;
      attachment.ownerId = message.senderId;
      attachment.name = pathId.section(QLatin1Char('/'), -1);
      attachment.pathId = pathId;
      attachment.filePath = file->second.first;
      attachment.size = file->second.second;
      // Message timestamps are in seconds and create times in milliseconds, as in addAttachment.
      attachment.createTime = message.timestamp * 1000;
      world.attachments.emplace(pathId, attachment);
    }
  }
}

namespace {

quint32 bigEndian(const QByteArray& bytes, qsizetype at, int length) {
  quint32 value = 0;
  // The cast to quint8 matters where char is signed: 0xff would otherwise widen to a value with
  // all upper bits set. The bytes 01 90 give 400. Callers make sure that the range lies within the
  // data.
  for (int i = 0; i < length; ++i) value = value << 8 | quint8(bytes[at + i]);
  return value;
}

// Width and height from a PNG, GIF or JPEG header.
// A HEIC or HEIF photo (an ISO media file of brand heic, heix, mif1 or heif): the
// size its "ispe" property gives; none for other files.
std::optional<QSize> heifSize(const QByteArray& bytes) {
  if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp") return std::nullopt;
  static const QList<QByteArray> brands{"heic", "heix", "mif1", "heif"};
  if (!brands.contains(bytes.mid(8, 4))) return std::nullopt;
  const qsizetype at = bytes.indexOf("ispe");
  // The property's name is followed by 4 bytes of version and flags, then width and height of 4
  // bytes each, so 16 bytes are needed from its start. An empty size, unlike no value, means a
  // HEIF photo of unknown size.
  if (at < 0 || at + 16 > bytes.size()) return QSize();
  return QSize(int(bigEndian(bytes, at + 8, 4)), int(bigEndian(bytes, at + 12, 4)));
}

QSize imageSize(const QByteArray& bytes) {
  // After the 8-byte signature come the first chunk's length and type, 4 bytes each, so the width
  // is at byte 16 and the height at 20.
  if (bytes.startsWith("\x89PNG\r\n\x1a\n") && bytes.size() >= 24) {
    return QSize(int(bigEndian(bytes, 16, 4)), int(bigEndian(bytes, 20, 4)));
  }
  if ((bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) && bytes.size() >= 10) {
    // GIF stores its numbers with the low byte first: 80 02 is 640.
    return QSize(quint8(bytes[6]) | quint8(bytes[7]) << 8, quint8(bytes[8]) | quint8(bytes[9]) << 8);
  }
  if (const auto heif = heifSize(bytes)) return *heif;
  if (bytes.startsWith("\xff\xd8")) {
    // Segments up to the first start of frame, which holds height, then width.
    qsizetype at = 2;
    while (at + 9 < bytes.size() && quint8(bytes[at]) == 0xff) {
      const int marker = quint8(bytes[at + 1]);
      // The markers c0 to cf are start-of-frame markers except c4, c8 and cc, which have other
      // uses and hold no picture size.
      const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
      if (frame) return QSize(int(bigEndian(bytes, at + 7, 2)), int(bigEndian(bytes, at + 5, 2)));
      // A segment's length counts its own two bytes but not the two of the marker: one of length
      // 16 at position 2 leads to position 20.
      at += 2 + qsizetype(bigEndian(bytes, at + 2, 2));
    }
  }
  return {};
}

}  // namespace

QString uploadedImageDimensions(const Attachment& attachment) {
  QFile file(attachment.filePath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Reads only the first 256 KiB. A JPEG whose frame header comes later counts as unknown, which
  // gives an empty text, as do files that are no known image.
  const QSize size = imageSize(file.read(256 * 1024));
  return size.isEmpty() ? QString() : QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

namespace {

// The thumbnail of an uploaded image, as the chat server serves it from feature
// level 273 ("/user_uploads/thumbnail/<path id>/<W>x<H>.<format>"). A HEIC photo,
// which this server cannot decode, gets a plain picture of its proportions in the
// asked format, as the server's own thumbnail would be; for other images the image
// itself stands in for every format.
void serveThumbnail(Call& call) {
  const Attachment& attachment = readableUpload(call, QString::fromStdString(call.req.matches[1].str()));
  QFile file(attachment.filePath);
  // A file that cannot be opened also ends up without a value, and streamUpload then answers with
  // its own 404.
  const auto heif = file.open(QIODevice::ReadOnly) ? heifSize(file.read(256 * 1024)) : std::nullopt;
  if (!heif) {
    streamUpload(call, attachment);
    return;
  }
  const QSize box(QString::fromStdString(call.req.matches[2].str()).toInt(),
                  QString::fromStdString(call.req.matches[3].str()).toInt());
  const QString format = QString::fromStdString(call.req.matches[4].str());
  // An empty size has no proportions to keep, so 4 by 3 stands in for it.
  const QSize original = heif->isEmpty() ? QSize(4, 3) : *heif;
  // Fits the box without enlarging: 4000x3000 in a 400x400 box becomes 400x300, while 100x75 stays
  // as it is. The lower bound of one pixel keeps a zero box or a very narrow photo from giving a
  // null image, which could not be written.
  QImage picture(original.scaled(box, Qt::KeepAspectRatio).boundedTo(original).expandedTo(QSize(1, 1)),
                 QImage::Format_RGB32);
  picture.fill(QColor(0x5b, 0x8d, 0xbe));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format == u"jpg" ? QByteArray("jpeg") : format.toLatin1());
  // Writing fails when Qt has no image plugin able to write the asked format; the client then sees
  // a missing thumbnail.
  if (!writer.write(picture)) throw ApiError(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("Not Found"));
  call.raw(200, buffer.data(), format == u"jpg" ? "image/jpeg" : QStringLiteral("image/%1").arg(format).toStdString().c_str());
}

// A page with Open Graph tags for link cards, and its picture.
void linkPage(Call& call) {
  const QString name = QString::fromStdString(call.req.matches[1].str());
  // The name goes in twice over: HTML-escaped where it is shown, percent-encoded inside the
  // picture's address.
  const QString page = QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>%1 · Tavrel demo</title>
<meta property="og:title" content="%1">
<meta property="og:description" content="A page of the demo organization with a title, a description and a picture for link cards.">
<meta property="og:image" content="/devserver/pages/%2.png">
<meta property="og:site_name" content="Tavrel demo">
</head><body><h1>%1</h1><p>Demo page.</p></body></html>)")
                           .arg(name.toHtmlEscaped(), QString::fromLatin1(QUrl::toPercentEncoding(name)));
  call.raw(200, page.toUtf8(), "text/html; charset=utf-8");
}

// Every page shares this one picture, so the name in the address is not looked at.
void linkPagePicture(Call& call) {
  QFile file(QStringLiteral(TAVREL_DEVSERVER_MEDIA_DIR "/link-page.png"));
  if (!file.open(QIODevice::ReadOnly)) throw ApiError(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("Not Found"));
  call.raw(200, file.readAll(), "image/png");
}

}  // namespace

void registerUploadRoutes(Router& router) {
  router.api(Method::Post, "/user_uploads", uploadFile);
  router.api(Method::Get, "/attachments", listAttachments);
  router.api(Method::Post, "/tus", createResumableUpload);
  router.api(Method::Get, "/tus/([A-Za-z0-9]+)", resumableUploadOffset);
  router.api(Method::Patch, "/tus/([A-Za-z0-9]+)", appendToResumableUpload);
  router.api(Method::Get, "/user_uploads/([0-9]+)/(.+)", temporaryUploadUrl);
  router.plain(Method::Get, "/user_uploads/temporary/([A-Za-z0-9]+)(/[^/]*)?", serveTemporaryUpload);
  // The general pattern "/user_uploads/(.+)" would match thumbnail and temporary addresses as
  // well, so those routes must stay registered before it.
  router.authorized(Method::Get, "/user_uploads/thumbnail/(.+)/([0-9]+)x([0-9]+)(?:-anim)?\\.(webp|gif|jpg|png)",
                    serveThumbnail);
  router.authorized(Method::Get, "/user_uploads/(.+)", serveUpload);
  router.control(Method::Post, "/uploads/fault", uploadFault);
  router.plain(Method::Get, "/devserver/pages/([A-Za-z0-9-]+)\\.png", linkPagePicture);
  router.plain(Method::Get, "/devserver/pages/([A-Za-z0-9-]+)", linkPage);
}
