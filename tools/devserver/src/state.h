#pragma once

// The development server's in-memory state: the organization seeded from the
// fixture (`World`) and the live parts (event queues, injected faults, the
// request log). One mutex guards all of it; `changed` wakes waiting long-polls.

#include "extension_state.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

struct ServerOptions {
  QString host = QStringLiteral("127.0.0.1");
  int port = 0;
  QString fixturePath;
  QString tlsCert;
  QString tlsKey;
  double heartbeatSeconds = 50;
  // Served under "/korvane_tavrel/" when set.
  QString updateRoot;
  std::chrono::seconds queueIdleTimeout{600};
  // Answers as a server of this feature level would (the fixture's level when none).
  std::optional<int> featureLevel;

  bool tls() const { return !tlsCert.isEmpty(); }
  // "http://127.0.0.1:PORT": the organization's URL as the server reports it.
  QString origin() const;
};

struct RealmSettings {
  QString stringId;
  QString name;
  QString description;  // HTML
  QString icon;         // path on this server
  QString jitsiServerUrl;
  QString zulipVersion;
  QString zulipMergeBase;
  int featureLevel = 0;
  int maxStreamNameLength = 60;
  int maxStreamDescriptionLength = 1024;
  int maxTopicLength = 60;
  int maxMessageLength = 10000;
  int maxFileUploadSizeMib = 25;
  bool pushNotificationsEnabled = false;
  QJsonArray externalAuthenticationMethods;
};

struct User {
  qint64 id = 0;
  QString email;
  QString fullName;
  QString password;
  QString apiKey;
  QString timezone;
  QString avatarPath;  // path on this server
  QString dateJoined;
  int role = 400;
  bool isBot = false;
  bool isActive = true;
  QJsonObject profileData;

  bool isOwner() const { return role == 100; }
  bool isAdmin() const { return role == 100 || role == 200; }
  bool isGuest() const { return role == 600; }
};

struct Stream {
  qint64 id = 0;
  qint64 recipientId = 0;
  QString name;
  QString description;
  QString color;
  bool inviteOnly = false;
  qint64 dateCreated = 0;
  QList<qint64> subscribers;
};

struct Message {
  qint64 id = 0;
  qint64 senderId = 0;
  qint64 recipientId = 0;
  qint64 timestamp = 0;
  bool isStream = true;
  qint64 streamId = 0;
  QString topic;
  QList<qint64> participants;  // direct messages: every participant's id, ascending
  QString content;             // HTML
  QString rawContent;          // the Markdown source; empty for messages seeded as HTML
  bool isMeMessage = false;
  // The server's rule: one line of text that starts with "/me ".
  static bool isMeContent(const QString& raw) {
    return raw.startsWith(QStringLiteral("/me ")) && !raw.contains(QLatin1Char('\n'));
  }
  std::optional<qint64> lastEditTimestamp;  // the last edit of the content; none if never edited
  QJsonArray reactions;
  std::map<qint64, QStringList> flags;  // every user who received the message → their flags
};

struct UserTopic {
  qint64 userId = 0;
  qint64 streamId = 0;
  QString topicName;
  int visibilityPolicy = 0;
  qint64 lastUpdated = 0;
};

// The status a user set; empty texts are unset.
struct UserStatus {
  QString statusText;
  QString emojiName;
  QString emojiCode;
  QString reactionType;
};

// A user's presence reports (Unix seconds; 0: never) and the update id of the last change.
struct PresenceRecord {
  qint64 lastActive = 0;
  qint64 lastConnected = 0;
  qint64 updateId = 0;
};

struct EmojiEntry {
  QString code;
  QStringList names;
};

// An emoji the organization added; its picture is served under /user_avatars.
struct RealmEmoji {
  QString id;
  QString name;
  qint64 authorId = 0;
  bool deactivated = false;
};

// What a new message is addressed to.
struct MessageTarget {
  bool isStream = true;
  qint64 streamId = 0;
  QString topic;
  QList<qint64> userIds;  // direct recipients (the sender is added)
};

// A stored upload; its file lives in the server's temporary upload folder.
struct Attachment {
  qint64 id = 0;
  qint64 ownerId = 0;
  QString name;      // the file name as uploaded
  QString pathId;    // "<realm>/<random>/<safe name>", unencoded
  QString filePath;  // on disk
  qint64 size = 0;
  qint64 createTime = 0;  // Unix milliseconds
};

// A resumable (tus) upload that has not received all its bytes yet.
struct ResumableUpload {
  QString id;
  qint64 ownerId = 0;
  qint64 length = 0;
  qint64 offset = 0;
  QString fileName;
  QString filePath;  // on disk
};

// A browser session made by the web sign-in.
struct WebSession {
  qint64 userId = 0;
  QString csrfToken;
};

struct World {
  RealmSettings realm;
  std::map<QString, WebSession> webSessions;  // by session id
  std::map<QString, qint64> loginTokens;      // single-use web sign-in tokens → user id
  std::map<qint64, User> users;
  std::map<qint64, Stream> streams;
  std::map<qint64, Message> messages;
  QList<UserTopic> userTopics;
  QList<EmojiEntry> emoji;
  QList<RealmEmoji> realmEmoji;  // in id order
  qint64 nextRealmEmojiId = 1;
  std::map<qint64, UserStatus> userStatuses;
  std::map<qint64, PresenceRecord> presences;
  qint64 lastPresenceUpdateId = 0;
  // (user id, stream id) → the subscription properties the user changed.
  std::map<std::pair<qint64, qint64>, QJsonObject> subscriptionProperties;
  std::map<QList<qint64>, qint64> directRecipients;
  qint64 nextRecipientId = 1;
  qint64 nextMessageId = 1;
  std::map<QString, Attachment> attachments;            // by path id
  std::map<QString, ResumableUpload> resumableUploads;  // by upload id
  qint64 nextAttachmentId = 1;
  std::map<qint64, ExtensionAccount> extensionAccounts;  // by user id
  std::map<qint64, StoredDraft> drafts;                  // by draft id
  qint64 nextDraftId = 1;

  const User* user(qint64 id) const;
  const User* userByEmail(const QString& email) const;  // ignores letter case
  const Stream* stream(qint64 id) const;
  const Stream* streamByName(const QString& name) const;  // ignores letter case
  qint64 directRecipientId(const QList<qint64>& participants);

  // Stores a message with the flags every recipient starts with (the sender's
  // "read", "mentioned" for mentioned users) and returns it.
  // Throws std::invalid_argument naming what is wrong with sender or target.
  Message& addMessage(qint64 senderId, const MessageTarget& target, const QString& content,
                      qint64 timestamp, std::optional<qint64> id = std::nullopt);
};

// Stores a file for every demo upload the messages link that has none yet.
void seedDemoUploads(World& world);

// The "WxH" size of a stored PNG, GIF or JPEG upload, read from its header; "" otherwise.
QString uploadedImageDimensions(const Attachment& attachment);

// Builds the world from fixture JSON; throws std::runtime_error naming the fault.
World loadWorld(const QJsonObject& fixture, qint64 now);

struct EventQueue {
  QString id;
  qint64 userId = 0;
  std::optional<QSet<QString>> eventTypes;  // none: every type
  // Presence events in the modern shape ("presences" by user id).
  bool simplifiedPresence = false;
  std::deque<QJsonObject> events;
  qint64 lastEventId = -1;
  std::chrono::steady_clock::time_point lastActivity;
  int activePolls = 0;

  bool accepts(const QString& type) const { return !eventTypes || eventTypes->contains(type); }
};

struct PollFaults {
  int failCount = 0;
  int failStatus = 500;
  QString failCode;
  QString failMsg;
  int dropCount = 0;
  int delayMs = 0;
  int badRegistrations = 0;  // "/register" answers with values of the wrong types still to give
};

// How "/user_uploads/" files are served while a test asks for faults.
struct UploadFaults {
  int chunkBytes = 0;      // > 0: sent in chunks of this size
  int chunkDelayMs = 0;    // wait before each chunk
  qint64 cutAfter = -1;    // >= 0: the connection closes after this many bytes
  int cutCount = 0;        // transfers still to cut
  QString redirectTo;      // not empty: 302 to this origin + "/object_store/PATH_ID"
  int failTusChunks = 0;   // tus PATCHes still to fail with 500 after storing half their bytes
};

class State {
 public:
  std::mutex mutex;
  std::condition_variable changed;

  QJsonObject fixture;
  World world;
  std::map<QString, EventQueue> queues;
  PollFaults faults;
  // Request path → how long its answers wait first, in milliseconds.
  std::map<QString, int> pathDelays;
  // Answers of these paths are made at once and held before they go.
  std::map<QString, int> pathHolds;
  // Request path → how many of its next answers fail with status 500.
  std::map<QString, int> pathFailures;
  // Update-host transfers still to stall.
  int updateStalls = 0;
  UploadFaults uploadFaults;
  QJsonArray requests;
  // What the meeting stand-in's pages reported, oldest first.
  QJsonArray meetReports;
  bool stopping = false;
  // This server under the name "localhost" (another origin for the client); fixture
  // contents name it "{{other_origin}}".
  QString otherOrigin;

  // Reloads the fixture and forgets queues, faults and the request log.
  void reset();
  // The --feature-level a reset keeps.
  std::optional<int> featureLevel;

  EventQueue& registerQueue(qint64 userId, std::optional<QSet<QString>> eventTypes);
  bool removeQueue(const QString& id);
  void removeAllQueues();
  // Queues that nobody polled for the idle time-out are dropped.
  void collectIdleQueues(std::chrono::steady_clock::duration idleTimeout);

  // Appends a copy of the event, with the queue's next id, to every queue of the
  // user registered for its type; returns how many queues took it.
  int pushToUser(qint64 userId, const QJsonObject& event);
  int pushToAll(const QJsonObject& event);
  // Sends the "message" event of a stored message to every recipient's queues; the
  // sender's queue `echo.first` gets "local_message_id" `echo.second` in its event.
  void deliverMessage(const Message& message, const QString& origin,
                      const std::optional<std::pair<QString, QString>>& echo = std::nullopt);

  void recordRequest(QJsonObject entry);

 private:
  int push(EventQueue& queue, QJsonObject event);
};

// The message object of the chat server's API, without flags.
QJsonObject messagePayload(const World& world, const Message& message, const QString& origin);
// The channel object of the chat server's API.
QJsonObject streamPayload(const World& world, const Stream& stream);
// The user's subscription object of the chat server's API: the channel with the user's own settings.
QJsonObject subscriptionPayload(const World& world, qint64 userId, const Stream& stream, bool withSubscribers);
// The user object of the chat server's API.
QJsonObject userPayload(const User& user, const QString& origin);
QString absoluteUrl(const QString& origin, const QString& path);
