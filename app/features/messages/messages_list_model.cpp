/*
 * Presents a conversation's messages to a QML list, newest first, so row 0 is the newest.
 * readSource() reads the chat or channel cubit, setMessages() turns the difference into row
 * changes, and refreshDerived() recomputes what depends on neighbours, selection, focus and the
 * unread marker. In the other direction, the view's scroll and visibility reports start page
 * loads, move the floating day label and signal seen messages. The row actions look a message up
 * by id and pass the work to the app's cubits. rows_ and reversed_ must stay in the same order,
 * because derived values are matched to rows by index.
 */
#include "features/messages/messages_list_model.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/widgets/message/media/authorized_image_provider.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/real_time_connection.h"
#include "core/dependency_injection/container.h"
#include "features/conversation/open_chat_mixin.h"
#include "features/emoji/emoji_set.h"
#include "core/network/http_exception.h"
#include "core/widgets/snack_bars.h"
#include "features/app/app_holders.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/messages/messages_cubit.h"
#include "features/messages/messages_select_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "features/profile/profile_cubit.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "core/widgets/message/html/message_html_blocks.h"
#include "core/widgets/message/html/message_spoken_text.h"
#include "core/widgets/accessibility.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QQuickItem>
#include <QSet>

#include <utility>

using message_list::RowDerived;

namespace {

// A reaction as a screen reader says it: the emoji's name in words, then the count.
QString spokenReaction(const ReactionDetails& reaction) {
  // Built on the first call and kept, since the reaction roles ask for names again and again.
  static const QHash<QString, QString> names = [] {
    QHash<QString, QString> byCode;
    for (const EmojiCategory& category : builtInEmojiSet()) {
      for (const EmojiEntry& entry : category.emoji) byCode.insert(entry.code, entry.name);
    }
    return byCode;
  }();
  // The table is asked only for Unicode emoji, because it is keyed by the codes of the built-in
  // set. A "thumbs_up" missing from the table and given three times is said as "thumbs up, 3".
  QString name = reaction.reactionType == ReactionType::unicode ? names.value(reaction.emojiCode, reaction.emojiName)
                                                                : reaction.emojiName;
  return name.replace(QLatin1Char('_'), QLatin1Char(' ')) + QStringLiteral(", ") + QString::number(reaction.count);
}

// Reads an id that QML may leave out. Undefined, null and values that are no number give nullopt,
// which the setters below take as clearing the id.
std::optional<qint64> optionalId(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  bool ok = false;
  const qint64 id = value.toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

// A message without a flag list counts as having no flags, so it is treated as unread and not
// starred.
bool hasFlag(const MessageEntity& m, const char* flag) {
  return m.flags && m.flags->contains(QLatin1String(flag));
}

// The server's own "zulip" emoji.
constexpr char kZulipEmojiPath[] = "/static/generated/emoji/images/emoji/unicode/zulip.png";

// Null when the service is not registered; callers then go on without the organization's emoji.
std::shared_ptr<MultiPollingService> pollingService() {
  auto& container = Container::instance();
  return container.isRegistered<MultiPollingService>() ? container.get<MultiPollingService>() : nullptr;
}

QList<MessageEntity> reversedOf(const QList<MessageEntity>& messages) {
  QList<MessageEntity> out;
  out.reserve(messages.size());
  for (auto it = messages.crbegin(); it != messages.crend(); ++it) out.append(*it);
  return out;
}

}  // namespace

// Sets up the inputs that do not come from the source. Until setSource() is called, organization()
// answers with the application's selected one, and the rows are empty.
MessagesListModel::MessagesListModel(QObject* parent) : QAbstractListModel(parent) {
  // What the list reads once when it is made: the own user and the selected chat's first unread id.
  AppHolders* holders = AppHolders::instance();
  if (auto* profile = holders->get<ProfileCubit>(); profile && profile->state().user) {
    ownUserId_ = profile->state().user->userId;
  }
  if (auto* messenger = holders->get<MessengerCubit>(); messenger && messenger->state().selectedChat) {
    const auto& unread = messenger->state().selectedChat->unreadMessages;
    // A first guess only: initialPosition() replaces it with the conversation's own first unread
    // message when there is a source.
    if (!unread.isEmpty()) unreadMarkerId_ = unread.toList().first();
  }
  setSelectCubit(holders->get<MessagesSelectCubit>());
  // Day labels are in the app's language.
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, [this] { refreshDerived({}); });
  // Chips of custom emoji follow the organization's list.
  if (auto polling = pollingService()) {
    connect(polling.get(), &MultiPollingService::realmEmojiChanged, this, [this](qint64 organizationId) {
      if (rows_.empty() || organizationId != organization().value_or(-1)) return;
      Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1), {ReactionsRole});
    });
  }
}

// A conversation's own organization goes before the selected one, so a chat keeps the right emoji
// even if the application's selection is another organization.
std::optional<qint64> MessagesListModel::organization() const {
  if (auto* chat = qobject_cast<ChatCubit*>(source_)) return chat->conversationOrganization();
  if (auto* channel = qobject_cast<ChannelChatCubit*>(source_)) return channel->conversationOrganization();
  return AppConstants::selectedOrganizationId;
}

// Adds either "emojiImage" or "emojiText" to the chip, never both. The text is the fallback for a
// missing connection, an emoji that is unknown or deactivated, and an address that cannot be
// resolved.
void MessagesListModel::addCustomEmoji(QVariantMap& chip, const ReactionDetails& reaction) const {
  const auto org = organization();
  const auto polling = org ? pollingService() : nullptr;
  const auto connection = polling ? polling->connection(*org) : nullptr;
  // Stays empty without a connection, and the base address below is read only when it is not
  // empty; that keeps the null connection from being dereferenced.
  QString source;
  if (connection && reaction.reactionType == ReactionType::zulip) {
    source = QString::fromLatin1(kZulipEmojiPath);
  } else if (connection) {
    const auto it = connection->realmEmoji().constFind(reaction.emojiCode);
    if (it != connection->realmEmoji().cend() && !it->deactivated) source = it->sourceUrl;
  }
  // The address on the organization; the image provider sends credentials only to its origin.
  const auto url = source.isEmpty() ? std::nullopt : authorized_media::resolveUri(source, connection->baseUrl());
  if (url) {
    // The id is the prefix, the encoded name, a slash and the full address. Encoding turns a slash
    // inside the name into "%2F", so the first slash after the prefix still ends the name.
    const QString id = QLatin1String(authorized_media::kEmojiPrefix) +
                       QString::fromLatin1(QUrl::toPercentEncoding(reaction.emojiName)) + QLatin1Char('/') +
                       url->toString(QUrl::FullyEncoded);
    chip.insert(QStringLiteral("emojiImage"), id);
  } else {
    // Unknown (not yet, or no more): the name.
    chip.insert(QStringLiteral("emojiText"), QLatin1Char(':') + reaction.emojiName + QLatin1Char(':'));
  }
}

// Coroutines that wait hold their own copy of this flag. After the wait it tells them that the
// model is gone and its members must not be touched.
MessagesListModel::~MessagesListModel() { *alive_ = false; }

int MessagesListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QHash<int, QByteArray> MessagesListModel::roleNames() const {
  return {
      {MessageIdRole, "messageId"},
      {SenderIdRole, "senderId"},
      {SenderFullNameRole, "senderFullName"},
      {AvatarUrlRole, "avatarUrl"},
      {ContentRole, "content"},
      {TimestampRole, "timestamp"},
      {TimeRole, "time"},
      {SubjectRole, "subject"},
      {IsReadRole, "isRead"},
      {IsStarredRole, "isStarred"},
      {IsCallRole, "isCall"},
      {CallNameRole, "callName"},
      {ReactionsRole, "reactions"},
      {MessageOrderRole, "messageOrder"},
      {IsNewDayRole, "isNewDay"},
      {IsMyMessageRole, "isMyMessage"},
      {IsSelectedRole, "isSelected"},
      {IsFocusedRole, "isFocused"},
      {ShowUnreadMarkerRole, "showUnreadMarker"},
      {UnreadCountRole, "unreadCount"},
      {TopicChangedRole, "topicChanged"},
      {DayChangedRole, "dayChanged"},
      {DayLabelRole, "dayLabel"},
      {ConversationTitleRole, "conversationTitle"},
      {AccessibleNameRole, "accessibleName"},
      {AccessibleDescriptionRole, "accessibleDescription"},
  };
}

const QString& MessagesListModel::timeOfDay(const Row& row) {
  // The formatted time is cached in the row together with the timestamp it was made from, so it is
  // formatted again only when the row's timestamp differs.
  if (row.timeOf != row.message.timestamp) {
    row.time = QDateTime::fromSecsSinceEpoch(row.message.timestamp).toLocalTime().toString(QStringLiteral("HH:mm"));
    row.timeOf = row.message.timestamp;
  }
  return row.time;
}

QVariant MessagesListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
  const Row& row = rows_[size_t(index.row())];
  const MessageEntity& m = row.message;
  const RowDerived& d = row.derived;
  switch (role) {
    // Ids go to QML as doubles, the number type of JavaScript, which holds whole numbers exactly
    // up to 2^53.
    case MessageIdRole: return double(m.id);
    case SenderIdRole: return double(m.senderId);
    case SenderFullNameRole: return m.senderFullName;
    case AvatarUrlRole: return m.avatarUrl.value_or(QString());
    case ContentRole: return m.shownContent();
    case TimestampRole: return double(m.timestamp);
    case TimeRole: return timeOfDay(row);
    case SubjectRole: return m.subject;
    case IsReadRole: return hasFlag(m, "read");
    case IsStarredRole: return hasFlag(m, "starred");
    case IsCallRole: return m.isCall();
    case CallNameRole: return m.callName().value_or(QString());
    case ReactionsRole: {
      QVariantList out;
      for (const ReactionDetails& r : m.aggregatedReactions()) {
        QVariantList users;
        for (qint64 id : r.userIds) users.append(double(id));
        // "mine" depends on myUserId_, which is why setMyUserId() announces the reactions of all
        // rows as changed.
        QVariantMap chip{{QStringLiteral("emojiName"), r.emojiName},
                         {QStringLiteral("emojiCode"), r.emojiCode},
                         {QStringLiteral("count"), double(r.count)},
                         {QStringLiteral("mine"), r.userIds.contains(myUserId_)},
                         {QStringLiteral("spokenName"), spokenReaction(r)},
                         {QStringLiteral("userIds"), users}};
        if (r.reactionType != ReactionType::unicode) addCustomEmoji(chip, r);
        out.append(chip);
      }
      return out;
    }
    case MessageOrderRole: return int(d.order);
    case IsNewDayRole: return d.isNewDay;
    case IsMyMessageRole: return d.isMyMessage;
    case IsSelectedRole: return d.isSelected;
    case IsFocusedRole: return d.isFocused;
    case ShowUnreadMarkerRole: return d.showUnreadMarker;
    // Zero on every row but the one that shows the unread marker; refreshDerived() sets it.
    case UnreadCountRole: return row.markerCount;
    case TopicChangedRole: return d.topicChanged;
    case DayChangedRole: return d.dayChanged;
    case DayLabelRole: return d.dayLabel;
    case ConversationTitleRole: {
      // A direct message's other people (oneself in the self chat); empty for a channel message.
      if (m.type == MessageType::stream || !m.displayRecipient.isDirect()) return QString();
      const auto& recipients = m.displayRecipient.recipients();
      QStringList names;
      for (const auto& r : recipients) {
        if (r.userId != myUserId_) names.append(r.fullName);
      }
      // In the self chat the loop above has skipped the only recipient, so the title would be
      // empty without this.
      if (names.isEmpty() && !recipients.isEmpty()) names.append(recipients.first().fullName);
      return names.join(QStringLiteral(", "));
    }
    case AccessibleNameRole: {
      const auto& t = LocaleSettings::instance().translations();
      const QString& time = timeOfDay(row);
      // A call is named as a call with its name; its message body is not read out.
      const QString text = m.isCall() ? t.messageBody.call + QLatin1Char(' ') + m.callName().value_or(QString())
                                      : spokenBody(m);
      return t.accessibility.messageRow(m.senderFullName, time, text);
    }
    case AccessibleDescriptionRole: {
      const auto& t = LocaleSettings::instance().translations();
      QStringList parts;
      if (m.lastEditTimestamp) parts.append(t.accessibility.edited);
      if (hasFlag(m, "starred")) parts.append(t.accessibility.starred);
      QStringList reactions;
      for (const ReactionDetails& r : m.aggregatedReactions()) {
        // As its chip says it: the emoji's name in words, then the count.
        reactions.append(spokenReaction(r));
      }
      if (!reactions.isEmpty()) parts.append(t.accessibility.reactions(reactions.join(QStringLiteral(", "))));
      return parts.join(QStringLiteral(", "));
    }
    default: return {};
  }
}

// Returns at once with the best text available. A cached spoken text is used directly; otherwise a
// read is started and plain text returned for now. When the read ends, the accessible name is
// announced as changed, the view asks again and the cache answers.
QString MessagesListModel::spokenBody(const MessageEntity& message) const {
  const QString html = message.shownContent();
  if (auto spoken = message_html::findCachedSpokenText(html)) return *spoken;
  // spokenReads_ holds the HTML being read for each message id. Without this check each call
  // before the read ends would start another one; an edited message has different HTML and does
  // get a new read.
  if (const auto it = spokenReads_.constFind(message.id); it == spokenReads_.cend() || *it != html) {
    // Recorded before the read starts, because the callback compares its text with this entry and
    // ignores the result if they differ.
    spokenReads_.insert(message.id, html);
    auto* self = const_cast<MessagesListModel*>(this);
    message_html::readSpokenText(html, self, [self, id = message.id, html](const QString&, bool standIn) {
      // The row says the plain text until the read ends.
      if (standIn) return;
      // A late read of an edited message's earlier text leaves the row as it is.
      if (self->spokenReads_.value(id) != html) return;
      self->spokenReads_.remove(id);
      const int row = self->rowOf(id);
      // The message may have left the list or changed its content in the meantime, so the row is
      // looked up again instead of remembered.
      if (row < 0 || self->rows_[size_t(row)].message.shownContent() != html) return;
      Q_EMIT self->dataChanged(self->index(row), self->index(row), {AccessibleNameRole});
    });
  }
  // Only the first 65536 characters are parsed, which bounds the work done inside data() for a
  // very long message.
  return message_html::plainText(html.left(64 * 1024), message_html::kSpokenTextLimit);
}

std::optional<MessageEntity> MessagesListModel::messageById(qint64 id) const {
  const int row = rowOf(id);
  if (row < 0) return std::nullopt;
  return rows_[size_t(row)].message;
}

// Searches the rows from the newest on and gives -1 when the message is not in the list; callers
// test for that before they use the index.
int MessagesListModel::rowOf(qint64 messageId) const {
  for (int i = 0; i < int(rows_.size()); ++i) {
    if (rows_[size_t(i)].message.id == messageId) return i;
  }
  return -1;
}

qint64 MessagesListModel::idAt(int row) const {
  return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)].message.id : -1;
}

// Changes the rows step by step instead of resetting the model, so the view can keep its position.
// With rows 5, 4, 3 and a new order of 6, 5, 3, row 4 is removed, 6 is inserted at the front, and
// 5 and 3 stay and are compared. Each id must occur only once in the messages, since rows are
// matched by id.
void MessagesListModel::setMessages(const QList<MessageEntity>& messages) {
  const QList<MessageEntity> next = reversedOf(messages);
  const int oldCount = int(rows_.size());
  QSet<qint64> nextIds;
  nextIds.reserve(next.size());
  for (const MessageEntity& m : next) nextIds.insert(m.id);

  // Removals, as runs from the bottom of the row list up.
  for (int i = int(rows_.size()) - 1; i >= 0; --i) {
    if (nextIds.contains(rows_[size_t(i)].message.id)) continue;
    const int last = i;
    while (i > 0 && !nextIds.contains(rows_[size_t(i - 1)].message.id)) --i;
    // Rows i to last form one run. As the scan goes towards row 0, erasing them does not shift the
    // rows still to be checked.
    beginRemoveRows({}, i, last);
    rows_.erase(rows_.begin() + i, rows_.begin() + last + 1);
    endRemoveRows();
  }

  // Collected after the removals, so it holds exactly the ids found in both the old and the new
  // list.
  QSet<qint64> present;
  present.reserve(qsizetype(rows_.size()));
  for (const Row& row : rows_) present.insert(row.message.id);

  // Inserts and moves; what stays in place is compared.
  QList<int> changed;
  int i = 0;
  // On each pass the rows before i already match the new order. A kept message that is not at i
  // must therefore lie further down, which is what ends the search for it below.
  while (i < int(next.size())) {
    const qint64 id = next[i].id;
    if (i < int(rows_.size()) && rows_[size_t(i)].message.id == id) {
      // The sender's name is compared separately, so a renamed sender updates the row even when
      // the messages compare equal.
      if (!(rows_[size_t(i)].message == next[i]) ||
          rows_[size_t(i)].message.senderFullName != next[i].senderFullName) {
        rows_[size_t(i)].message = next[i];
        changed.append(i);
      }
      ++i;
      continue;
    }
    if (present.contains(id)) {
      int from = i + 1;
      while (rows_[size_t(from)].message.id != id) ++from;
      beginMoveRows({}, from, from, {}, i);
      Row moving = std::move(rows_[size_t(from)]);
      rows_.erase(rows_.begin() + from);
      rows_.insert(rows_.begin() + i, std::move(moving));
      endMoveRows();
      // i stays where it is: the next pass finds the moved row in place and compares its content.
      continue;
    }
    int end = i;
    while (end < int(next.size()) && !present.contains(next[end].id)) ++end;
    beginInsertRows({}, i, end - 1);
    std::vector<Row> added;
    added.reserve(size_t(end - i));
    for (int k = i; k < end; ++k) {
      Row row;
      row.message = next[k];
      added.push_back(std::move(row));
    }
    rows_.insert(rows_.begin() + i, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    endInsertRows();
    i = end;
  }
  // Must come before the refresh, which derives from reversed_ and applies the results to rows_ by
  // index.
  reversed_ = next;
  refreshDerived(changed);
  if (oldCount != int(rows_.size())) Q_EMIT countChanged();
}

message_list::DeriveInputs MessagesListModel::deriveInputs() const {
  message_list::DeriveInputs in;
  in.ownUserId = ownUserId_;
  in.selectedIds = selectedIds_;
  in.focusedMessageId = focusedMessageId_;
  in.unreadMarkerId = unreadMarkerId_;
  // A clock set from outside replaces the current time, on which the "today" and "yesterday"
  // labels depend.
  in.now = clock_ ? clock_() : QDateTime::currentDateTime();
  in.locale = LocaleSettings::instance().qtLocale();
  in.today = t().dateLabels.today;
  in.yesterday = t().dateLabels.yesterday;
  return in;
}

// Derives the values for the whole list, since one message can change its neighbours' grouping,
// but announces only rows that differ or were passed in as changed. Neighbouring rows are joined
// into one signal: changed rows 2, 3, 4 and 7 give one for 2 to 4 and one for 7.
void MessagesListModel::refreshDerived(QList<int> changedRows) {
  const std::vector<RowDerived> derived = message_list::derive(reversed_, deriveInputs());
  const int unread = message_list::unreadCount(reversed_);
  std::vector<bool> dirty(rows_.size(), false);
  for (int row : changedRows) dirty[size_t(row)] = true;
  for (size_t i = 0; i < rows_.size(); ++i) {
    Row& row = rows_[i];
    // The flag is cleared on the first refresh. A row that still had it takes its values without
    // being marked as changed by them.
    const bool fresh = std::exchange(row.fresh, false);
    // The count sits on the marker's row alone, so when only the count changes, a single row is
    // announced.
    const int markerCount = derived[i].showUnreadMarker ? unread : 0;
    if (row.derived == derived[i] && row.markerCount == markerCount) continue;
    row.derived = derived[i];
    row.markerCount = markerCount;
    if (!fresh) dirty[i] = true;
  }
  for (int i = 0; i < int(dirty.size()); ++i) {
    if (!dirty[size_t(i)]) continue;
    int end = i;
    while (end + 1 < int(dirty.size()) && dirty[size_t(end + 1)]) ++end;
    Q_EMIT dataChanged(index(i), index(end));
    i = end;
  }
  // The floating day follows its row's label, as when the language changes.
  const int floatingRow = floatingMessageId_ ? rowOf(*floatingMessageId_) : -1;
  if (floatingRow >= 0 && rows_[size_t(floatingRow)].derived.dayLabel != floatingLabel_) {
    floatingLabel_ = rows_[size_t(floatingRow)].derived.dayLabel;
    Q_EMIT floatingLabelChanged();
  }
}

void MessagesListModel::setSource(QObject* source) {
  if (source_ == source) return;
  // The old conversation is disconnected first; otherwise its later changes would still trigger
  // reads here.
  if (sourceMessages_) disconnect(sourceMessages_);
  if (sourcePaging_) disconnect(sourcePaging_);
  source_ = source;
  if (source) {
    if (auto* chat = qobject_cast<ChatCubit*>(source)) {
      sourceMessages_ = connect(chat, &ChatCubit::messagesChanged, this, [this] { readSource(); });
      sourcePaging_ = connect(chat, &ChatCubit::pagingChanged, this, [this] { readSource(); });
    } else if (auto* channel = qobject_cast<ChannelChatCubit*>(source)) {
      sourceMessages_ = connect(channel, &ChannelChatCubit::messagesChanged, this, [this] { readSource(); });
      sourcePaging_ = connect(channel, &ChannelChatCubit::pagingChanged, this, [this] { readSource(); });
    }
  }
  Q_EMIT sourceChanged();
  // Fills the list at once instead of waiting for the cubit's next signal. With a null source, or
  // one that is neither a chat nor a channel, nothing is read and the previous rows stay.
  readSource();
}

void MessagesListModel::readSource() {
  if (!source_) return;
  const ChatCommonState* state = nullptr;
  if (auto* chat = qobject_cast<ChatCubit*>(source_)) state = &chat->state();
  if (auto* channel = qobject_cast<ChannelChatCubit*>(source_)) state = &channel->state();
  if (!state) return;
  // Compared before the fields are overwritten below; afterwards the difference could no longer be
  // seen.
  const bool pagingDiffers = state->isLoadingMore != isLoadingMore_ || state->isFoundNewestMessage != isFoundNewest_ ||
                             state->isFoundOldestMessage != isFoundOldest_ || !canLoadNext_;
  // With the newest message already in the list, a newer one has just arrived.
  const bool hadNewest = isFoundNewest_ && !rows_.empty();
  // Also taken before setMessages() replaces the rows. It is what the announcement below measures
  // a new arrival against.
  const qint64 newestBefore = rows_.empty() ? 0 : rows_.front().message.id;
  isLoadingMore_ = state->isLoadingMore;
  isFoundNewest_ = state->isFoundNewestMessage;
  isFoundOldest_ = state->isFoundOldestMessage;
  canLoadNext_ = true;
  canLoadPrev_ = true;
  if (state->myUserId && myUserId_ != *state->myUserId) {
    myUserId_ = *state->myUserId;
    Q_EMIT derivedInputsChanged();
  }
  setMessages(state->messages);
  // A page load that has only now reached the newest message is not announced, because the list
  // did not hold the newest before it. Own messages are left out too. If 90 was the newest and 91
  // to 93 arrive together, only 93 is spoken.
  if (hadNewest && !rows_.empty() && rows_.front().message.id > newestBefore &&
      rows_.front().message.senderId != myUserId_ && Accessibility::instance()->active()) {
    const MessageEntity& m = rows_.front().message;
    // Said once the body is read, while the message is still in the list.
    auto said = std::make_shared<bool>(false);
    message_html::readSpokenText(m.shownContent(), this,
                                 [this, id = m.id, sender = m.senderFullName, said](const QString& spoken, bool) {
                                   if (*said || rowOf(id) < 0) return;
                                   *said = true;
                                   Accessibility::instance()->announce(t().accessibility.newMessage(sender, spoken));
                                 });
  }
  // Sent after the rows are in place, so handlers that look at the list see the new messages.
  if (pagingDiffers) Q_EMIT pagingChanged();
}

// An object of another type counts as null, which clears the selection through readSelection().
void MessagesListModel::setSelectCubit(QObject* cubit) {
  auto* select = qobject_cast<MessagesSelectCubit*>(cubit);
  if (selectCubit_ == select) return;
  if (selectState_) disconnect(selectState_);
  selectCubit_ = select;
  if (select) selectState_ = connect(select, &MessagesSelectCubit::stateChanged, this, [this] { readSelection(); });
  readSelection();
}

void MessagesListModel::readSelection() {
  auto* select = qobject_cast<MessagesSelectCubit*>(selectCubit_);
  QList<qint64> ids;
  bool mode = false;
  if (select) {
    for (const MessageEntity& m : select->state().selectedMessages) ids.append(m.id);
    mode = select->state().isSelectMode;
  }
  // The cubit's signal may come without a change that matters here; stopping now avoids deriving
  // the whole list again.
  if (ids == selectedIds_ && mode == isSelectMode_) return;
  selectedIds_ = ids;
  isSelectMode_ = mode;
  refreshDerived({});
  Q_EMIT selectionChanged();
}

void MessagesListModel::setOwnUserId(qint64 id) {
  if (ownUserId_ == id) return;
  ownUserId_ = id;
  refreshDerived({});
  Q_EMIT derivedInputsChanged();
}

// Not the same as ownUserId_: this id decides which reactions are one's own, who is left out of
// the conversation title and where the first unread message is, while ownUserId_ goes into the
// derived values. That is why no refresh of those is needed here.
void MessagesListModel::setMyUserId(qint64 id) {
  if (myUserId_ == id) return;
  myUserId_ = id;
  // The reaction chips mark the own reactions.
  if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1), {ReactionsRole});
  Q_EMIT derivedInputsChanged();
}

// An empty variant reaches QML as undefined, which the setter accepts back as "none".
QVariant MessagesListModel::focusedMessageId() const {
  return focusedMessageId_ ? QVariant(double(*focusedMessageId_)) : QVariant();
}

void MessagesListModel::setFocusedMessageId(const QVariant& id) {
  const auto next = optionalId(id);
  if (next == focusedMessageId_) return;
  focusedMessageId_ = next;
  refreshDerived({});
  Q_EMIT derivedInputsChanged();
}

QVariant MessagesListModel::unreadMarkerId() const {
  return unreadMarkerId_ ? QVariant(double(*unreadMarkerId_)) : QVariant();
}

void MessagesListModel::setUnreadMarkerId(const QVariant& id) {
  const auto next = optionalId(id);
  if (next == unreadMarkerId_) return;
  unreadMarkerId_ = next;
  refreshDerived({});
  Q_EMIT derivedInputsChanged();
}

// With a source set, the next readSource() overwrites this from the cubit's state. One signal
// covers the paging values together.
void MessagesListModel::setIsLoadingMore(bool value) {
  if (isLoadingMore_ == value) return;
  isLoadingMore_ = value;
  Q_EMIT pagingChanged();
}

void MessagesListModel::setIsFoundNewestMessage(bool value) {
  if (isFoundNewest_ == value) return;
  isFoundNewest_ = value;
  Q_EMIT pagingChanged();
}

void MessagesListModel::setIsFoundOldestMessage(bool value) {
  if (isFoundOldest_ == value) return;
  isFoundOldest_ = value;
  Q_EMIT pagingChanged();
}

// Lets a view hold back loading of newer messages; readSource() sets it to true again.
void MessagesListModel::setCanLoadNext(bool value) {
  if (canLoadNext_ == value) return;
  canLoadNext_ = value;
  Q_EMIT pagingChanged();
}

void MessagesListModel::setCanLoadPrev(bool value) {
  if (canLoadPrev_ == value) return;
  canLoadPrev_ = value;
  Q_EMIT pagingChanged();
}

void MessagesListModel::setLoading(bool value) {
  if (loading_ == value) return;
  loading_ = value;
  Q_EMIT loadingChanged();
}

// Gives the start position once; later calls return an empty map. The order of choice is the
// focused message, then the first unread one, then row 0, the newest. A focused message found at
// row 12 gives index 12 with alignment 0.5.
QVariantMap MessagesListModel::initialPosition() {
  if (initialTaken_) return {};
  initialTaken_ = true;
  // A conversation's marker sits above its own first unread message as it opens: the
  // selected chat may be another conversation (a direct chat opened on a narrow window)
  // or hold the whole channel's unread messages (a topic).
  if (source_) {
    const auto unread = message_list::firstUnreadIndex(reversed_, myUserId_);
    // With nothing unread the marker is removed, even if the constructor had set one.
    const std::optional<qint64> marker = unread ? std::optional<qint64>(reversed_[*unread].id) : std::nullopt;
    if (marker != unreadMarkerId_) {
      unreadMarkerId_ = marker;
      refreshDerived({});
      Q_EMIT derivedInputsChanged();
    }
  }
  if (focusedMessageId_) {
    const int row = rowOf(*focusedMessageId_);
    // A focused message that is not in the list falls through to the unread position.
    if (row >= 0) return {{QStringLiteral("index"), row}, {QStringLiteral("alignment"), 0.5}};
  }
  if (const auto unread = message_list::firstUnreadIndex(reversed_, myUserId_)) {
    return {{QStringLiteral("index"), *unread}, {QStringLiteral("alignment"), 0.0}};
  }
  return {{QStringLiteral("index"), 0}, {QStringLiteral("alignment"), 0.0}};
}

// Decides from the scroll direction whether a page is needed. A positive distance goes towards
// older messages and a negative one towards newer ones. While a load is running the report is
// ignored, so one scroll gesture does not start several.
void MessagesListModel::reportScroll(double distance, int first, int last) {
  if (rows_.empty() || first < 0 || last < 0) return;
  if (loading_ || isLoadingMore_) return;
  if (distance > 0) {
    // Older messages have the higher indexes: with 50 rows this loads once row 49 is on screen,
    // unless the oldest message is already there.
    if (canLoadPrev_ && last >= int(rows_.size()) - 1 && !isFoundOldest_) spawn(runLoad(false), "loadMorePrev");
  } else if (distance < 0) {
    if (canLoadNext_ && first <= 0 && !isFoundNewest_) spawn(runLoad(true), "loadMoreNext");
  }
}

// Loads one page from the source cubit, else through loader_, else by asking the view. The first
// two are awaited here and share the steps after the try block; the view's way ends early and is
// completed by finishLoad().
QCoro::Task<> MessagesListModel::runLoad(bool newer) {
  if (loading_) co_return;
  const std::shared_ptr<bool> alive = alive_;
  // The newest message before the load, kept by id because newer messages will push it to another
  // row. The -1 of an empty list is not expected to match a row, so no jump follows.
  const qint64 anchorId = rows_.empty() ? -1 : rows_.front().message.id;
  setLoading(true);
  std::exception_ptr failure;
  try {
    if (auto* chat = qobject_cast<ChatCubit*>(source_)) {
      QCoro::Task<> task = newer ? chat->loadMoreNextMessages() : chat->loadMorePrevMessages();
      co_await std::move(task);
    } else if (auto* channel = qobject_cast<ChannelChatCubit*>(source_)) {
      QCoro::Task<> task = newer ? channel->loadMoreNextMessages() : channel->loadMorePrevMessages();
      co_await std::move(task);
    } else if (loader_) {
      QCoro::Task<> task = loader_(newer);
      co_await std::move(task);
    } else {
      // The view runs its own callback and calls finishLoad.
      viewLoadDone_ = [this, newer, anchorId](bool ok) {
        setLoading(false);
        if (ok && newer) {
          const int row = rowOf(anchorId);
          if (row >= 0) Q_EMIT jumpRequested(row, 0);
        }
      };
      // Sent after the callback is stored, so a view that answers with finishLoad() inside its
      // handler finds it.
      Q_EMIT loadRequested(newer);
      // loading_ stays true from here until the view calls finishLoad(); until then further scroll
      // reports start nothing.
      co_return;
    }
  } catch (...) {
    // Held back so that loading_ is cleared first; otherwise a failed load would block the next
    // attempt.
    failure = std::current_exception();
  }
  // If the model was destroyed during the wait, the coroutine ends without touching it, and a
  // failure is dropped as well.
  if (!*alive) co_return;
  setLoading(false);
  if (failure) std::rethrow_exception(failure);
  // Brings the loaded page into the rows before the anchor is looked up. With 20 newer messages
  // the former row 0 is now row 20, and the jump goes there.
  if (source_) readSource();
  // The newest row before the load stays where the user saw it, also when the page reached the newest:
  // the messages it brought are below, to be read next.
  if (newer) {
    const int row = rowOf(anchorId);
    if (row >= 0) Q_EMIT jumpRequested(row, 0);
  }
}

void MessagesListModel::finishLoad(bool ok) {
  if (!viewLoadDone_) return;
  // The callback is taken out before it runs, so a second call does nothing and a load started
  // from within the callback can store its own.
  auto done = std::exchange(viewLoadDone_, {});
  done(ok);
}

// Takes the lowest and highest row index on screen. As row 0 is the newest, the highest index is
// the oldest visible message, whose day the floating label shows.
void MessagesListModel::reportPositions(int first, int last) {
  if (rows_.empty() || first < 0) return;
  // The floating day names the topmost row on screen, not the last one seen.
  if (last >= 0 && last < int(rows_.size())) {
    const Row& top = rows_[size_t(last)];
    floatingMessageId_ = top.message.id;
    if (top.derived.dayLabel != floatingLabel_) {
      floatingLabel_ = top.derived.dayLabel;
      Q_EMIT floatingLabelChanged();
    }
  }
  // Row 0 is off screen, so the user has scrolled away from the newest message.
  const bool show = first > 0;
  if (show == showScrollToBottom_) return;
  showScrollToBottom_ = show;
  Q_EMIT showScrollToBottomChanged();
}

void MessagesListModel::reportVisible(int row, double fraction) {
  if (row < 0 || row >= int(rows_.size())) return;
  const Row& r = rows_[size_t(row)];
  // A message counts as seen only with more than half of it on screen; exactly 0.5 is not enough.
  if (fraction <= 0.5) {
    onScreen_.remove(r.message.id);
    return;
  }
  // Remembered even while the window is inactive, so that setWindowActive() can signal it when the
  // user returns.
  onScreen_.insert(r.message.id);
  if (windowActive_ && !hasFlag(r.message, "read")) Q_EMIT messageVisible(r.message.id);
}

void MessagesListModel::setWindowActive(bool active) {
  if (windowActive_ == active) return;
  windowActive_ = active;
  Q_EMIT windowActiveChanged();
  if (!active) return;
  // Back in the window: what is on screen now is seen now.
  for (const Row& r : rows_) {
    if (onScreen_.contains(r.message.id) && !hasFlag(r.message, "read")) Q_EMIT messageVisible(r.message.id);
  }
}

// Passes the id to the conversation that is the source; with any other source nothing is marked.
void MessagesListModel::markVisible(qint64 messageId) {
  if (auto* chat = qobject_cast<ChatCubit*>(source_)) chat->markAsRead(messageId);
  if (auto* channel = qobject_cast<ChannelChatCubit*>(source_)) channel->markAsRead(messageId);
}


// Row actions.

void MessagesListModel::toggleSelection(qint64 messageId) {
  auto* select = qobject_cast<MessagesSelectCubit*>(selectCubit_);
  // The selection cubit takes the whole message, so an id that is no longer in the list selects
  // nothing.
  const auto message = messageById(messageId);
  if (select && message) select->toggleMessageSelection(*message);
}

void MessagesListModel::startSelection(qint64 messageId) {
  auto* select = qobject_cast<MessagesSelectCubit*>(selectCubit_);
  const auto message = messageById(messageId);
  if (select && message) select->setSelectMode(true, *message);
}

void MessagesListModel::openChatFromMessage(qint64 messageId) {
  auto* messenger = AppHolders::instance()->get<MessengerCubit>();
  const auto message = messageById(messageId);
  if (messenger && message) messenger->openChatFromMessage(*message);
}

void MessagesListModel::goToMessage(QQuickItem* context, qint64 messageId) {
  const auto message = messageById(messageId);
  Container& container = Container::instance();
  if (!message || !container.isRegistered<OpenChatMixin>()) return;
  const auto opener = container.get<OpenChatMixin>();
  // A direct conversation is identified by its set of people, a channel one by stream id and
  // topic; a missing stream id goes out as -1. The message id goes along in both cases.
  if (message->displayRecipient.isDirect()) {
    OrderedIdSet userIds;
    for (const RecipientEntity& r : message->displayRecipient.recipients()) userIds.insert(r.userId);
    opener->openChat(context, message->recipientId, userIds, message->id);
  } else {
    opener->openChannel(context, message->streamId.value_or(-1), message->subject, message->id);
  }
}

QCoro::Task<> MessagesListModel::copyTask(qint64 messageId, QString selectedText) {
  QString text;
  // Trimming is only the test: a selection of spaces counts as none, while " hi " is copied with
  // its spaces. Without a selection the message's Markdown source is fetched from the server,
  // because the row's content is HTML.
  if (!selectedText.trimmed().isEmpty()) {
    text = selectedText;
  } else {
    auto* messages = AppHolders::instance()->get<MessagesCubit>();
    if (!messages) co_return;
    const std::shared_ptr<bool> alive = alive_;
    QCoro::Task<MessageEntity> task = messages->getMessageById(messageId);
    const MessageEntity source = co_await std::move(task);
    // The model may have gone during the request; then neither the clipboard is changed nor the
    // signal sent.
    if (!*alive) co_return;
    text = source.content;
  }
  if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  Q_EMIT copied(text);
}

void MessagesListModel::copy(qint64 messageId, const QString& selectedText) {
  spawn(copyTask(messageId, selectedText), "copy message");
}

namespace {

// Runs a message action; an HTTP failure is shown on the context's window.
void runShowingHttpErrors(QQuickItem* context, QCoro::Task<> task, const char* where) {
  // The item may be deleted while the request runs; the error is then not shown.
  QPointer<QQuickItem> at(context);
  // The lambda captures nothing and gets its values as parameters, which live in the coroutine.
  // Captures would be lost with the temporary lambda at the end of this statement. Exceptions
  // other than HttpException pass on to spawn().
  spawn([](QCoro::Task<> t, QPointer<QQuickItem> at) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (const HttpException&) {
      if (at) showErrorSnackBar(at, std::current_exception());
    }
  }(std::move(task), at), where);
}

}  // namespace

void MessagesListModel::deleteMessage(QQuickItem* context, qint64 messageId) {
  auto* messages = AppHolders::instance()->get<MessagesCubit>();
  if (!messages) return;
  runShowingHttpErrors(context, messages->deleteMessage(messageId), "delete message");
}

void MessagesListModel::toggleStar(QQuickItem* context, qint64 messageId, bool isStarred) {
  auto* messages = AppHolders::instance()->get<MessagesCubit>();
  if (!messages) return;
  runShowingHttpErrors(context, isStarred ? messages->removeStarredFlag(messageId) : messages->addStarredFlag(messageId),
                       "star message");
}

void MessagesListModel::react(QQuickItem* context, qint64 messageId, const QString& emojiName) {
  auto* messages = AppHolders::instance()->get<MessagesCubit>();
  if (!messages) return;
  // A reaction the user already gave is taken back, as its chip does.
  bool mine = false;
  // Decided from the reactions the list holds now, matched by name and own id. A message that is
  // no longer in the list counts as without an own reaction, so one is added.
  if (const auto message = messageById(messageId)) {
    for (const ReactionDetails& r : message->aggregatedReactions()) {
      if (r.emojiName == emojiName && r.userIds.contains(myUserId_)) mine = true;
    }
  }
  if (mine) {
    runShowingHttpErrors(context, messages->removeEmojiReaction(messageId, emojiName), "remove reaction");
  } else {
    runShowingHttpErrors(context, messages->addEmojiReaction(messageId, emojiName), "add reaction");
  }
}

// Unlike react(), this trusts the caller's word on whether the reaction is one's own, and has no
// item on which to show an error.
void MessagesListModel::toggleReaction(qint64 messageId, const QString& emojiName, bool mine) {
  auto* messages = AppHolders::instance()->get<MessagesCubit>();
  if (!messages) return;
  if (mine) {
    spawn(messages->removeEmojiReaction(messageId, emojiName), "remove reaction");
  } else {
    spawn(messages->addEmojiReaction(messageId, emojiName), "add reaction");
  }
}

QVariantMap MessagesListModel::callTarget(qint64 messageId) const {
  const auto message = messageById(messageId);
  if (!message) return {};
  const QString link = message_list::meetingLinkOf(message->content);
  const QUrl url(link, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Only web addresses are offered as a call target. A message without a link, a malformed address
  // or another scheme, such as "file", gives an empty map.
  if (link.isEmpty() || !url.isValid() || (scheme != u"http" && scheme != u"https")) return {};
  QString title;
  if (message->displayRecipient.isStream()) {
    title = message->displayRecipient.streamName();
  } else {
    QStringList names;
    // Here the names include one's own, unlike in the conversation title role.
    for (const RecipientEntity& r : message->displayRecipient.recipients()) names.append(r.fullName);
    title = names.join(QStringLiteral(", "));
  }
  return {{QStringLiteral("link"), url.toString()}, {QStringLiteral("title"), title}};
}
