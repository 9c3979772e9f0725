/*
 * Runs the conversation of one channel or of one topic in it: opening, paging, sending and live
 * events. Opening begins a new generation, clears the old content, loads the channel and then the
 * first page, because a page request is built from the loaded channel. Loads that resume later
 * compare generations and drop results for a conversation that has been left. The mixin's common
 * functions do the shared work with use cases and requests supplied here. Emitted states pass
 * through publish(), which signals the views about the parts that differ.
 */
#include "features/channel_chat/channel_chat_cubit.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/real_time_connection.h"

#include <QDebug>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <stdexcept>

namespace {

// The channel by id (a rename does not change it), by name while the id is unknown.
MessageNarrowEntity channelTerm(const StreamEntity& channel) {
  // An id of zero or less counts as unknown.
  if (channel.streamId > 0) return MessageNarrowEntity{NarrowOperator::channel, channel.streamId};
  return MessageNarrowEntity{NarrowOperator::channel, channel.name};
}

bool sameTopic(const std::optional<TopicEntity>& a, const std::optional<TopicEntity>& b) {
  // Two absent topics are the same, while an absent and a present one differ: the whole channel is
  // not a topic.
  if (a.has_value() != b.has_value()) return false;
  return !a || a->topicName == b->topicName;
}

bool sameChannel(const std::optional<StreamEntity>& a, const std::optional<StreamEntity>& b) {
  if (a.has_value() != b.has_value()) return false;
  // Only id and name are compared; a difference elsewhere in the entity does not count.
  return !a || (a->streamId == b->streamId && a->name == b->name);
}

}  // namespace

ChannelChatCubit::ChannelChatCubit(std::shared_ptr<MultiPollingService> polling,
                                   std::shared_ptr<GetMessagesUseCase> getMessages,
                                   std::shared_ptr<UpdateMessagesFlagsUseCase> updateFlags,
                                   std::shared_ptr<SendMessageUseCase> sendMessage,
                                   std::shared_ptr<GetChannelByIdUseCase> getChannelById,
                                   std::shared_ptr<GetTopicsUseCase> getTopics,
                                   std::shared_ptr<UploadFileUseCase> uploadFile,
                                   std::shared_ptr<UpdateMessageUseCase> updateMessage,
                                   std::shared_ptr<GetUsersUseCase> getUsers,
                                   std::shared_ptr<GetChannelMembersUseCase> getChannelMembers, QObject* parent)
    : Cubit<ChannelChatState>(ChannelChatState{}, parent),
      ChatCubitMixin(std::move(uploadFile), std::move(updateMessage), std::move(getUsers), std::move(updateFlags)),
      polling_(std::move(polling)),
      getMessages_(std::move(getMessages)),
      sendMessage_(std::move(sendMessage)),
      getChannelById_(std::move(getChannelById)),
      getTopics_(std::move(getTopics)),
      getChannelMembers_(std::move(getChannelMembers)),
      uploads_(this) {
  // This one connection turns state changes into the signals the views listen to, so code that
  // changes the state only has to emit it.
  connect(this, &CubitBase::stateChanged, this, &ChannelChatCubit::publish);
  if (polling_) {
    // The raw pointer serves only to make the connections; polling_ shares ownership and keeps the
    // service alive for this object.
    MultiPollingService* p = polling_.get();
    subscriptions_ = {
        // Typing notices are not shown in channels.
        connect(p, &MultiPollingService::typingEventsStream, this, [](auto) {}),
        connect(p, &MultiPollingService::messageEventsStream, this, &ChannelChatCubit::onMessageEvent),
        connect(p, &MultiPollingService::messageFlagsEventsStream, this,
                [this](auto e) { onMessageFlagsEvents(std::move(e)); }),
        connect(p, &MultiPollingService::reactionEventsStream, this, [this](auto e) { onReactionEvents(std::move(e)); }),
        connect(p, &MultiPollingService::deleteMessageEventsStream, this,
                [this](auto e) { onDeleteMessageEvents(std::move(e)); }),
        connect(p, &MultiPollingService::updateMessageEventsStream, this,
                [this](auto e) { onUpdateMessageEvents(std::move(e)); }),
        connect(p, &MultiPollingService::streamEventsStream, this, &ChannelChatCubit::onStreamEvent),
        connect(p, &MultiPollingService::realmUserEventsStream, this,
                [this](auto e) {
                  // A null event is skipped here, before it is dereferenced.
                  if (e) onRealmUserCommon(*e);
                }),
        connect(p, &MultiPollingService::queueRenewedStream, this,
                [this](qint64 organizationId) {
                  onQueueRenewedCommon(organizationId, getMessages_);
                  // Its name, description and members as the server has them now.
                  const auto own = conversationOrganization();
                  // A renewal for another organization, or before the channel has loaded, fetches
                  // nothing here. The reload runs under the current generation, so opening another
                  // conversation meanwhile discards its result.
                  if (own && *own == organizationId && state().channel) {
                    spawn(getChannel(state().channel->streamId), "ChannelChatCubit::getChannel");
                  }
                }),
    };
  }
}

ChannelChatCubit::~ChannelChatCubit() = default;

void ChannelChatCubit::close() {
  // The list is emptied as it is taken, so closing again finds nothing to disconnect. Events are
  // cut off before the base class closes, so none arrives at a closed cubit.
  for (const auto& c : std::exchange(subscriptions_, {})) disconnect(c);
  Cubit<ChannelChatState>::close();
}

ChannelChatState ChannelChatCubit::copyWithCommon(const CommonChanges& changes) const {
  // Only the shared part of the changes is filled in; the channel's own fields keep their values.
  return state().copyWith({changes.toChanges()});
}

OrderedIdSet ChannelChatCubit::sortChannelMembersByRecentMessages(const OrderedIdSet& members,
                                                                  const QList<qint64>& senderIds) {
  // Recent senders come first, in the order given, followed by the remaining members. Members 1,
  // 2, 3 with senders 3, 9, 3, 1 give 3, 1, 2: 9 is not a member, and the second pass relies on
  // insert() leaving an id that is already there in its place.
  OrderedIdSet out;
  for (qint64 id : senderIds) {
    if (members.contains(id)) out.insert(id);
  }
  for (qint64 id : members) out.insert(id);
  return out;
}

// --- opening and the first page

QString ChannelChatCubit::conversationKey(qint64 channelId, const std::optional<QString>& topicName) {
  // Identifies a conversation: channel 7 gives "channel/7" and its topic "news" gives
  // "channel/7/topic/news". An empty topic name still gives a topic key, distinct from that of the
  // whole channel.
  const QString channel = QStringLiteral("channel/") + QString::number(channelId);
  return topicName ? channel + QStringLiteral("/topic/") + *topicName : channel;
}

QCoro::Task<> ChannelChatCubit::getInitialData(std::optional<qint64> messageId, qint64 channelId,
                                               std::optional<QString> topicName, std::optional<qint64> myUserId) {
  // The cubit may be destroyed while this coroutine waits, so self is tested after the wait,
  // before any member is used. The generation tells whether another conversation was opened in the
  // meantime.
  QPointer<ChannelChatCubit> self(this);
  const quint64 gen = beginConversation(conversationKey(channelId, topicName));
  openedChannelId_ = channelId;
  {
    ChannelChatState::Changes c{openedComposer()};
    // The field is an optional inside an optional. emplace() sets the outer one and leaves the
    // inner one empty, which means "clear it"; assigning nullopt would mean "leave it unchanged".
    c.channel.emplace(std::nullopt);
    c.topic.emplace(std::nullopt);
    c.messages = QList<MessageEntity>{};
    c.channelMembers = OrderedIdSet();
    c.isLoadingMore = false;
    c.isFoundOldestMessage = false;
    c.isFoundNewestMessage = false;
    c.isMessagesPending = false;
    c.messagesError.emplace(std::nullopt);
    // Without an id the state keeps the one it has.
    if (myUserId) c.myUserId = *myUserId;
    emitState(state().copyWith(c));
  }
  // The topic is set before the page is requested, because the request narrows to the topic in the
  // state.
  getChannelTopics(channelId, topicName);
  auto channel = getChannel(channelId);
  co_await std::move(channel);
  // getChannel() handles its own exceptions, so a failed channel load also gets here and goes on
  // to the page.
  if (!self || gen != generation()) co_return;
  auto page = getChannelMessages(messageId);
  co_await std::move(page);
}

QCoro::Task<> ChannelChatCubit::openTopic(std::optional<QString> topicName, std::optional<qint64> messageId) {
  // Without an opened channel there is nothing to which the topic could belong.
  if (!openedChannelId_) co_return;
  // The channel is still loading: its load belongs to the old topic, so all of it starts again.
  if (!state().channel) {
    auto reopen = getInitialData(messageId, *openedChannelId_, std::move(topicName));
    co_await std::move(reopen);
    co_return;
  }
  // Channel and members stay, since only the topic changes. Beginning a new conversation makes
  // loads still running for the previous topic outdated.
  beginConversation(conversationKey(*openedChannelId_, topicName));
  {
    ChannelChatState::Changes c{openedComposer()};
    c.messages = QList<MessageEntity>{};
    c.isLoadingMore = false;
    c.isFoundOldestMessage = false;
    c.isFoundNewestMessage = false;
    c.messagesError.emplace(std::nullopt);
    emitState(state().copyWith(c));
  }
  getChannelTopics(*openedChannelId_, topicName);
  auto page = getChannelMessages(messageId);
  co_await std::move(page);
}

QCoro::Task<> ChannelChatCubit::getChannel(qint64 channelId) {
  QPointer<ChannelChatCubit> self(this);
  // The generation is read, not advanced: this load belongs to the conversation that is open now.
  const quint64 gen = generation();
  try {
    // Local copies live in the coroutine's frame, so the use case and its request outlast the wait
    // even if the cubit does not.
    auto useCase = getChannelById_;
    ChannelByIdRequestEntity request{channelId};
    auto task = useCase->call(request);
    const ChannelByIdResponseEntity channel = co_await std::move(task);
    // Tested after each wait, since either one can outlive the cubit or the conversation.
    if (!self || gen != generation()) co_return;
    auto membersUseCase = getChannelMembers_;
    ChannelMembersRequestEntity membersRequest{channel.stream.streamId};
    auto membersTask = membersUseCase->call(membersRequest);
    const ChannelMembersResponseEntity members = co_await std::move(membersTask);
    if (!self || gen != generation()) co_return;
    // Channel and members are published in one state after both have arrived. If either request
    // fails, the state keeps what it had.
    ChannelChatState::Changes c;
    c.channel.emplace(channel.stream);
    c.channelMembers = OrderedIdSet::fromList(members.subscribers);
    emitState(state().copyWith(c));
  } catch (const std::exception& e) {
    qDebug() << "channel failed:" << e.what();
  }
}

void ChannelChatCubit::getChannelTopics(qint64 channelId, std::optional<QString> topicName) {
  Q_UNUSED(channelId);
  // No name: the whole channel, also after a topic was open.
  if (!topicName && !state().topic) return;
  ChannelChatState::Changes c;
  if (topicName) {
    // The topic is built from its name alone; nothing is requested here.
    c.topic.emplace(TopicEntity::newTopic(*topicName));
  } else {
    c.topic.emplace(std::nullopt);
  }
  emitState(state().copyWith(c));
}

MessagesRequestEntity ChannelChatCubit::pageRequest(std::optional<MessageAnchor> anchor, qint64 before, qint64 after,
                                                    bool includeAnchor) const {
  const ChannelChatState& s = state();
  // The narrow below needs a channel, so a request made too early ends as an exception instead of
  // asking for messages of no particular channel.
  if (!s.channel) throw std::runtime_error("The channel is not loaded");
  MessagesRequestEntity request;
  request.anchor = std::move(anchor);
  QList<MessageNarrowEntity> narrow{channelTerm(*s.channel)};
  // Without a topic the request covers the whole channel.
  if (s.topic) narrow.append({NarrowOperator::topic, s.topic->topicName});
  request.narrow = std::move(narrow);
  request.numBefore = before;
  request.numAfter = after;
  request.applyMarkdown = true;
  request.includeAnchor = includeAnchor;
  return request;
}

QCoro::Task<> ChannelChatCubit::getChannelMessages(std::optional<qint64> firstMessageId) {
  {
    ChannelChatState::Changes c;
    // Raised before the request, together with clearing the last error, so a retry does not show
    // the old failure while it loads.
    c.isMessagesPending = true;
    c.messagesError.emplace(std::nullopt);
    emitState(state().copyWith(c));
  }
  std::optional<FirstPage> page;
  try {
    auto task = firstPageCommon(getMessages_, firstMessageId);
    page = co_await std::move(task);
  } catch (const std::exception& e) {
    ChannelChatState::Changes c;
    c.isMessagesPending = false;
    c.messagesError.emplace(QString::fromUtf8(e.what()));
    emitState(state().copyWith(c));
    // The error is in the state for the views, but a caller that waits must learn of it too;
    // open() and showNewest() catch it there.
    throw;
  }
  // Without a page nothing further is emitted and the messages in the state stay as they are.
  if (!page) co_return;
  QList<qint64> senders;
  // Read from back to front, so the sender of the last answered message leads: senders 4, 5, 6
  // become 6, 5, 4.
  for (auto it = page->answered.crbegin(); it != page->answered.crend(); ++it) senders.append(it->senderId);
  ChannelChatState::Changes c;
  c.messages = std::move(page->messages);
  c.isFoundOldestMessage = page->foundOldest;
  c.isFoundNewestMessage = page->foundNewest;
  // Reorders the members already loaded; senders who are not among them are not added.
  c.channelMembers = sortChannelMembersByRecentMessages(state().channelMembers, senders);
  c.isMessagesPending = false;
  emitState(state().copyWith(c));
}

QCoro::Task<> ChannelChatCubit::loadNewestPage() {
  // pageRequest() throws without a channel, so this does nothing until one is loaded.
  if (!state().channel) co_return;
  auto task = getChannelMessages();
  co_await std::move(task);
}

// --- paging

QCoro::Task<> ChannelChatCubit::loadMorePrevMessages() { return loadPageCommon(getMessages_, true); }
QCoro::Task<> ChannelChatCubit::loadMoreNextMessages() { return loadPageCommon(getMessages_, false); }

namespace {

std::optional<qint64> optionalId(const QVariant& value) {
  bool ok = false;
  const qint64 id = value.toLongLong(&ok);
  // Undefined, null and non-numeric values give no id, while a numeric string such as "12" gives
  // 12.
  return value.isValid() && !value.isNull() && ok ? std::optional<qint64>(id) : std::nullopt;
}

}  // namespace

void ChannelChatCubit::open(const QVariant& messageId, qint64 channelId, const QVariant& topicName, qint64 myUserId) {
  const std::optional<QString> topic =
      topicName.isValid() && !topicName.isNull() ? std::optional<QString>(topicName.toString()) : std::nullopt;
  // A negative id stands for an unknown user; zero is passed on as an id.
  const std::optional<qint64> me = myUserId >= 0 ? std::optional<qint64>(myUserId) : std::nullopt;
  // The lambda captures nothing and takes the task as a parameter, which moves into the
  // coroutine's frame. A capture would be lost when the lambda object ends with this function,
  // while the coroutine may still be waiting.
  auto run = [](QCoro::Task<> task) -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (const std::exception& e) {
      // Shown through messagesError.
      qDebug() << "opening the channel failed:" << e.what();
    }
  };
  // A QCoro task starts running at once, so the old conversation is cleared before this function
  // returns.
  spawn(run(getInitialData(optionalId(messageId), channelId, topic, me)), "ChannelChatCubit::open");
}

void ChannelChatCubit::showNewest() {
  // getChannelMessages() throws again after recording its error, so the exception is caught here
  // instead of leaving the spawned task.
  auto run = [](QCoro::Task<> task) -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (const std::exception& e) {
      qDebug() << "newest page failed:" << e.what();
    }
  };
  spawn(run(getChannelMessages()), "ChannelChatCubit::showNewest");
}

void ChannelChatCubit::catchUp() { spawn(getUnreadMessages(), "ChannelChatCubit::getUnreadMessages"); }

void ChannelChatCubit::send(const QString& content, qint64 channelId, const QVariant& topicName) {
  const std::optional<QString> topic =
      topicName.isValid() && !topicName.isNull() ? std::optional<QString>(topicName.toString()) : std::nullopt;
  spawnSend(content, sendMessage(content, channelId, topic), "ChannelChatCubit::send");
}

void ChannelChatCubit::loadOlder() { spawn(loadMorePrevMessages(), "ChannelChatCubit::loadMorePrevMessages"); }
void ChannelChatCubit::loadNewer() { spawn(loadMoreNextMessages(), "ChannelChatCubit::loadMoreNextMessages"); }

QCoro::Task<> ChannelChatCubit::getUnreadMessages() { return catchUpUnreadCommon(getMessages_, polling_); }

MessagesRequestEntity ChannelChatCubit::unreadRequest() const {
  // Requires a loaded channel: it is dereferenced here without the check that pageRequest() makes.
  const ChannelChatState& s = state();
  MessagesRequestEntity request;
  request.anchor = MessageAnchor::newest();
  QList<MessageNarrowEntity> narrow{{NarrowOperator::isFilter, QStringLiteral("unread")},
                                    channelTerm(*s.channel)};
  if (s.topic) narrow.append({NarrowOperator::topic, s.topic->topicName});
  request.narrow = std::move(narrow);
  // Counts back from the newest unread message and asks for none after it, so a longer backlog is
  // cut to its latest kCatchUpSize messages.
  request.numBefore = kCatchUpSize;
  request.numAfter = 0;
  request.applyMarkdown = true;
  request.includeAnchor = true;
  return request;
}

// --- sending

QCoro::Task<> ChannelChatCubit::sendMessage(QString content, qint64 channelId, std::optional<QString> topicName,
                                            bool withUploads, std::shared_ptr<SendAttempt> attempt) {
  SendMessageRequestEntity request;
  request.type = SendMessageType::stream;
  // The channel id goes in twice, as the recipient and as the channel of the message.
  request.to = {channelId};
  request.content = std::move(content);
  // A missing topic is sent as an empty name.
  request.topicName = topicName.value_or(QString());
  request.channelId = channelId;
  return sendCommon(sendMessage_, std::move(request), withUploads, std::move(attempt));
}

void ChannelChatCubit::setIsMessagePending(bool value) { setMessagePendingCommon(value); }

void ChannelChatCubit::clearUploadFileError() { clearUploadFileErrorCommon(); }

void ChannelChatCubit::removeEditingAttachmentAt(int index) {
  // An index outside the list is ignored, for example one from a view whose row has just been
  // removed.
  if (index >= 0 && index < state().editingAttachments.size()) removeEditingAttachment(state().editingAttachments[index]);
}

// --- live events

bool ChannelChatCubit::showsPlace(std::optional<qint64> streamId, const QString& topic) const {
  const ChannelChatState& s = state();
  // A place without a channel id is never the one shown, nor is any place while the channel is
  // loading.
  if (!s.channel || !streamId || s.channel->streamId != *streamId) return false;
  // Topic names match regardless of case, as the server matches them.
  return !s.topic || s.topic->topicName.compare(topic, Qt::CaseInsensitive) == 0;
}

void ChannelChatCubit::onStreamEvent(std::shared_ptr<const StreamEventEntity> event) {
  if (!isOwnOrganization(*event)) return;
  const std::optional<QString> name = event->newName();
  const ChannelChatState& s = state();
  // Of the channel events only a rename of the shown channel matters here; the rest carry no new
  // name and end at this test.
  if (!name || !s.channel || !event->streamIds.contains(s.channel->streamId)) return;
  // A copy with just the name replaced keeps the id and the other details of the channel.
  StreamEntity renamed = *s.channel;
  renamed.name = *name;
  ChannelChatState::Changes c;
  c.channel = renamed;
  emitState(s.copyWith(c));
}

void ChannelChatCubit::onMessageEvent(std::shared_ptr<const MessageEventEntity> event) {
  if (!isOwnOrganization(*event)) return;
  const ChannelChatState& s = state();
  if (!s.channel) return;
  const MessageEntity& incoming = event->message;
  // Direct messages arrive on the same stream and are left out.
  if (!incoming.displayRecipient.isStream()) return;
  // By id where both know it: a renamed channel keeps its messages.
  if (incoming.streamId && s.channel->streamId > 0 ? *incoming.streamId != s.channel->streamId
                                                   : incoming.displayRecipient.streamName() != s.channel->name) {
    return;
  }
  if (s.topic && incoming.subject != s.topic->topicName) return;
  // The event carries the flags beside the message, so they are copied into it before it is
  // inserted.
  insertLiveMessage(incoming.copyWith({.flags = event->flags}));
}

// --- what the views read

QVariantList ChannelChatCubit::editingAttachments() const { return editingAttachmentsList(); }

void ChannelChatCubit::publish() {
  const ChannelChatState& s = state();
  // The state to compare with is replaced before any signal goes out, so a listener that causes
  // another state to be emitted is compared with this one, not with an older one.
  const ChannelChatState old = std::exchange(shown_, s);
  // The uploads are brought up to date first, so listeners to the signals below find them matching
  // the state.
  uploads_.sync(s.uploadedFiles);
  // Compares the shared storage, not the messages, which costs the same for any length. A list
  // that was rebuilt with equal content still counts as changed.
  if (!s.messages.isSharedWith(old.messages)) Q_EMIT messagesChanged();
  if (composerDiffers(s, old)) Q_EMIT composerChanged();
  // The pending flag of the first page is reported together with paging, though pagingDiffers() is
  // asked separately.
  if (pagingDiffers(s, old) || s.isMessagesPending != old.isMessagesPending) Q_EMIT pagingChanged();
  if (!sameChannel(s.channel, old.channel) || !sameTopic(s.topic, old.topic)) Q_EMIT channelChanged();
}
