/*
 * Drives one channel or topic page from inputs that the view writes. Setting an input stores it
 * and signals; setUp opens the conversation once, and applyInputs later compares the inputs with
 * the applied channel and topic to choose between no change, a topic switch and a channel switch.
 * Messenger signals record a move of the open topic, which the next applyInputs that sees a change
 * uses up, so that uploads and composer go along. Menu, read-all and next-unread actions look
 * things up in the messenger's chat list and start their requests as spawned coroutines.
 */
#include "features/channel_chat/channel_chat_view_state.h"

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "features/conversation/chat_widget_mixin.h"
#include "core/widgets/snack_bars.h"
#include "features/app/app_holders.h"
#include "features/mute/mute_cubit.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/messages/messages_select_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "navigation/app_router.h"

#include <utility>

namespace {

// An invalid, null or non-numeric value means no id: "42" gives 42, "abc" gives none, and 0 counts
// as an id.
std::optional<qint64> optionalId(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  bool ok = false;
  const qint64 id = value.toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

}  // namespace

ChannelChatViewState::ChannelChatViewState(QObject* parent) : ConversationViewState(parent) {}

void ChannelChatViewState::setChatId(qint64 v) {
  chatId_ = v;
  Q_EMIT inputsChanged();
}
void ChannelChatViewState::setChannelId(qint64 v) {
  channelId_ = v;
  Q_EMIT inputsChanged();
}
// Null or undefined from QML means the whole channel. A valid empty string is kept as a topic with
// an empty name, so the two must not be merged.
void ChannelChatViewState::setTopicName(const QVariant& v) {
  topicName_ = v.isValid() && !v.isNull() ? std::optional<QString>(v.toString()) : std::nullopt;
  Q_EMIT inputsChanged();
}
void ChannelChatViewState::setMessageId(const QVariant& v) {
  messageId_ = v;
  Q_EMIT inputsChanged();
}
void ChannelChatViewState::setFocusedMessageId(const QVariant& v) {
  focusedMessageId_ = v;
  Q_EMIT inputsChanged();
}

// Emits setUpDone because that is the notify signal of the cubit property; it can therefore fire
// before setUp has finished.
void ChannelChatViewState::setCubit(ChannelChatCubit* cubit) {
  if (cubit_ == cubit) return;
  cubit_ = cubit;
  Q_EMIT setUpDone();
}

bool ChannelChatViewState::channelLoaded() const { return cubit_ && cubit_->state().channel.has_value(); }
QString ChannelChatViewState::channelName() const { return channelLoaded() ? cubit_->state().channel->name : QString(); }
int ChannelChatViewState::subscriberCount() const {
  return channelLoaded() ? int(cubit_->state().channel->subscriberCount) : 0;
}

// Runs once; later input changes go through applyInputs. The connections to the cubit are made
// before getInitialData is called, so title changes during the load reach the view.
void ChannelChatViewState::setUp() {
  if (setUp_) return;
  setUp_ = true;
  readHolders();
  // The page's holder is the application's; without one the page makes its own.
  if (!cubit_ && Container::instance().isRegistered<ChannelChatCubit>()) {
    // cubit_ is a QPointer and keeps nothing alive, so own_ holds the reference. It also tells the
    // destructor that this holder is the page's to close.
    own_ = Container::instance().get<ChannelChatCubit>();
    setCubit(own_.get());
  }
  // Set before the messenger handlers are connected, since they compare moves and removals with
  // the applied values and not with the inputs.
  appliedChannelId_ = channelId_;
  appliedTopicName_ = topicName_;
  if (messenger_) {
    // Records the move without asking for new inputs. With no topic open the comparison with
    // fromTopic is false, so a whole-channel page ignores topic moves.
    connect(messenger_.get(), &MessengerCubit::selectedTopicMoved, this,
            [this](qint64 fromChannelId, const QString& fromTopic, qint64 toChannelId, const QString& toTopic) {
              if (fromChannelId == appliedChannelId_ && appliedTopicName_ == fromTopic) {
                moved_ = Moved{fromChannelId, fromTopic, toChannelId, toTopic};
              }
            });
    // A page the selection does not drive (a pushed narrow page) follows its topic itself.
    connect(messenger_.get(), &MessengerCubit::topicMoved, this,
            [this](qint64 fromChannelId, const QString& fromTopic, qint64 toChannelId, const QString& toTopic) {
              if (fromChannelId != appliedChannelId_ || appliedTopicName_ != fromTopic) return;
              // Recorded before topicFollowed is emitted, because a direct listener may change the
              // inputs and call applyInputs before the emit returns.
              moved_ = Moved{fromChannelId, fromTopic, toChannelId, toTopic};
              // Stays the current chat when the list has no chat for the target channel.
              qint64 chatId = chatId_;
              for (const ChatEntity& chat : messenger_->state().chats) {
                if (chat.type == ChatType::channel && chat.channelId == toChannelId) chatId = chat.chatId;
              }
              Q_EMIT topicFollowed(chatId, toChannelId, toTopic);
            });
    // Deleted or left elsewhere: a page of the channel (narrow) goes back to the chat list;
    // the right pane (wide) closes with the selection.
    connect(messenger_.get(), &MessengerCubit::channelsRemoved, this, [this](const QList<qint64>& streamIds) {
      if (!streamIds.contains(appliedChannelId_)) return;
      AppRouter* router = AppRouter::router();
      const QString channel = QString::number(appliedChannelId_);
      for (const RoutePage& page : router->rootPages()) {
        // A leading slash makes the first segment empty: "/channels/5/12" splits into "",
        // "channels", "5" and "12", so the channel id is at index 3. Without a matching root page
        // nothing is navigated.
        const QStringList segments = page.location.split(QLatin1Char('/'));
        if (segments.size() >= 4 && segments[1] == QLatin1String("channels") && segments[3] == channel) {
          router->go(QStringLiteral("/messenger"));
          return;
        }
      }
    });
  }
  if (cubit_) {
    watch(cubit_);
    connect(cubit_, &ChannelChatCubit::channelChanged, this, &ChannelChatViewState::titleChanged);
    connect(cubit_, &CubitBase::stateChanged, this, &ChannelChatViewState::titleChanged);
    // On the first open the focused message wins: with focused 50 and message 40 the page opens
    // around 50. A later channel switch in applyInputs prefers the message id instead.
    const std::optional<qint64> anchor = optionalId(focusedMessageId_) ? optionalId(focusedMessageId_)
                                                                        : optionalId(messageId_);
    track(cubit_->getInitialData(anchor, channelId_, topicName_, myUserId_));
  }
  if (selectCubit_) selectCubit_->conversationOpened();
  if (composer_) composer_->setChannel(channelId_, topicName_, myUserId_);
  startComposer(focusedMessageId_);
  Q_EMIT setUpDone();
  Q_EMIT titleChanged();
}

// Does nothing before setUp. A change of message id alone opens nothing, as just channel and topic
// are compared.
void ChannelChatViewState::applyInputs() {
  if (!setUp_) return;
  const std::optional<QString> oldTopic = appliedTopicName_;
  // The open topic itself moved here: its text, files and edit go along.
  const bool changes = channelId_ != appliedChannelId_ || topicName_ != oldTopic;
  // Taking the record out makes it count for one change at most. While channel and topic are
  // unchanged it stays for a later call.
  const std::optional<Moved> moved = changes ? std::exchange(moved_, std::nullopt) : std::nullopt;
  // The new inputs must be exactly where the topic went. After a move from channel 5 "a" to
  // channel 7 "b", inputs 7 and "b" follow it, while 7 and "c" are an ordinary switch and the
  // record is dropped.
  const bool follows = moved && topicName_ && moved->toChannelId == channelId_ && moved->toTopic == *topicName_;
  if (follows && cubit_) {
    // Comes before the open below: openTopic sets uploads aside by conversation key, so the change
    // of key has to be known first.
    cubit_->followConversation(ChannelChatCubit::conversationKey(moved->fromChannelId, moved->fromTopic),
                               ChannelChatCubit::conversationKey(moved->toChannelId, moved->toTopic));
  }
  if (follows && composer_) composer_->followChannel(channelId_, topicName_);
  if (channelId_ == appliedChannelId_) {
    if (topicName_ == oldTopic) return;
    appliedTopicName_ = topicName_;
    // A followed move is still the same conversation, so the selection holder is not told that
    // another one opened.
    if (selectCubit_ && !follows) selectCubit_->conversationOpened();
    // The old topic's text is kept as its draft; the new topic's draft is looked up.
    if (composer_) composer_->switchChannel(channelId_, topicName_);
    // Typing goes to the new topic's composer at once, as on a first open.
    if (composer_) composer_->focusOnInit();
    if (!cubit_) return;
    // A new conversation: its page decides the body from now on.
    track(cubit_->openTopic(topicName_, optionalId(messageId_)));
    return;
  }
  appliedChannelId_ = channelId_;
  appliedTopicName_ = topicName_;
  if (cubit_) {
    const std::optional<qint64> anchor = optionalId(messageId_) ? optionalId(messageId_)
                                                                 : optionalId(focusedMessageId_);
    track(cubit_->getInitialData(anchor, channelId_, topicName_));
  }
  if (selectCubit_ && !follows) selectCubit_->conversationOpened();
  // The typed text is kept as the old channel's draft rather than dropped.
  if (composer_) composer_->switchChannel(channelId_, topicName_);
  if (composer_) composer_->focusOnInit();
}

int ChannelChatViewState::holderMessageCount() const { return cubit_ ? int(cubit_->state().messages.size()) : 0; }
bool ChannelChatViewState::holderHasError() const { return cubit_ && cubit_->state().messagesError.has_value(); }
bool ChannelChatViewState::holderIsLoading() const { return cubit_ && cubit_->state().isMessagesPending; }

void ChannelChatViewState::onResumed() {
  if (cubit_) spawn(cubit_->getUnreadMessages(), "ChannelChatViewState::onResumed");
}

// Uses the applied channel and topic, as the inputs may already hold values not yet applied. No
// anchor is passed, so the newest page is loaded.
void ChannelChatViewState::reopen() {
  if (!setUp_ || !cubit_) return;
  track(cubit_->getInitialData(std::nullopt, appliedChannelId_, appliedTopicName_, myUserId_));
}

// Returns a copy, which stays usable when the chat list changes during a wait.
std::optional<ChatEntity> ChannelChatViewState::chatEntry() const {
  if (!messenger_) return std::nullopt;
  for (const ChatEntity& chat : messenger_->state().chats) {
    if (chat.chatId == chatId_) return chat;
  }
  return std::nullopt;
}

// topicFound is false for a whole channel, for topics not yet loaded and for an unknown name.
// toggleTopicMute relies on it, because topicMuted is also false in those cases.
QVariantMap ChannelChatViewState::menuModel() const {
  const auto entry = chatEntry();
  if (!entry) return {};
  bool found = false;
  bool muted = false;
  if (topicName_ && entry->topics) {
    for (const TopicEntity& topic : *entry->topics) {
      if (topic.topicName == *topicName_) {
        found = true;
        muted = topic.visibilityPolicy == TopicVisibilityPolicy::muted;
        break;
      }
    }
  }
  return {{QStringLiteral("topicFound"), found}, {QStringLiteral("topicMuted"), muted}};
}

void ChannelChatViewState::readAllInView() {
  if (messenger_) spawn(messenger_->readAllMessages(chatId_, topicName_), "ChannelChatViewState::readAllInView");
}

void ChannelChatViewState::readAll() {
  const auto entry = chatEntry();
  if (entry && messenger_) spawn(messenger_->readAllMessages(entry->chatId), "ChannelChatViewState::readAll");
}

void ChannelChatViewState::addToFolder() {
  if (const auto entry = chatEntry()) Q_EMIT addToFolderRequested(entry->chatId);
}

void ChannelChatViewState::toggleTopicMute(QQuickItem* context) {
  const auto entry = chatEntry();
  if (!entry || !topicName_) return;
  const QVariantMap menu = menuModel();
  if (!menu.value(QStringLiteral("topicFound")).toBool()) return;
  auto mute = AppHolders::instance()->shared<MuteCubit>();
  if (!mute) return;
  const qint64 channel = entry->channelId.value_or(channelId_);
  const bool muted = menu.value(QStringLiteral("topicMuted")).toBool();
  // A failed request is shown, never left to the event loop.
  auto run = [](std::shared_ptr<MuteCubit> mute, qint64 channel, QString topic, bool muted,
                QPointer<QQuickItem> context) -> QCoro::Task<> {
    try {
      if (muted) {
        auto task = mute->unmuteTopic(channel, topic);
        co_await std::move(task);
      } else {
        auto task = mute->muteTopic(channel, topic);
        co_await std::move(task);
      }
    } catch (...) {
      if (context) showErrorSnackBar(context, std::current_exception());
    }
  };
  // The lambda captures nothing and takes its values as parameters, which are copied into the
  // coroutine frame. Captures would live in the closure, which is gone once this method returns
  // while the request may still run.
  spawn(run(mute, channel, *topicName_, muted, context), "ChannelChatViewState::toggleTopicMute");
}

void ChannelChatViewState::createTopic() {
  if (const auto entry = chatEntry()) Q_EMIT createTopicRequested(entry->channelId.value_or(channelId_));
}

void ChannelChatViewState::nextUnreadTopic(bool narrow) {
  spawn(openNextUnreadTopic(narrow), "ChannelChatViewState::openNextUnreadTopic");
}

void ChannelChatViewState::setOpening(bool value) {
  if (openingNextTopic_ == value) return;
  openingNextTopic_ = value;
  Q_EMIT openingNextTopicChanged();
}

QCoro::Task<> ChannelChatViewState::openNextUnreadTopic(bool narrow) {
  if (openingNextTopic_ || !messenger_) co_return;
  QPointer<ChannelChatViewState> self(this);
  setOpening(true);
  // Clears the flag on every way out, exceptions included. It is created after the guard above, so
  // a refused second press cannot clear the first one's flag, and its QPointer covers a page
  // destroyed during the wait.
  struct Done {
    QPointer<ChannelChatViewState> self;
    ~Done() {
      if (self) self->setOpening(false);
    }
  } done{self};

  auto messenger = messenger_;
  std::optional<ChatEntity> entry = chatEntry();
  // Falls back to the channel id when no chat has the page's chat id.
  if (!entry) {
    for (const ChatEntity& chat : messenger->state().chats) {
      if (chat.channelId == channelId_) {
        entry = chat;
        break;
      }
    }
  }
  if (!entry || !entry->channelId) co_return;
  if (!entry->topics) {
    auto load = messenger->getChannelTopics(*entry->channelId);
    co_await std::move(load);
    if (!self) co_return;
    // entry is a copy from before the load and still has no topics, so the chat is looked up again
    // by id; it may have left the list meanwhile.
    const qint64 wanted = entry->chatId;
    entry.reset();
    for (const ChatEntity& chat : messenger->state().chats) {
      if (chat.chatId == wanted) {
        entry = chat;
        break;
      }
    }
    if (!entry) co_return;
  }
  QList<TopicEntity> unread;
  for (const TopicEntity& topic : entry->topics.value_or(QList<TopicEntity>())) {
    if (!topic.unreadMessages.isEmpty()) unread.append(topic);
  }
  if (unread.isEmpty()) co_return;
  qsizetype at = -1;
  if (topicName_) {
    for (qsizetype i = 0; i < unread.size(); ++i) {
      if (unread[i].topicName == *topicName_) at = i;
    }
  }
  // Wraps around: with unread a, b, c and c open, (2 + 1) % 3 gives a. When the open topic has no
  // unread messages, or the whole channel is open, at stays -1 and the first unread topic is
  // taken.
  const TopicEntity target = unread[at < 0 ? 0 : (at + 1) % unread.size()];
  // A narrow page is a route of its own and is replaced; otherwise the messenger's selection
  // changes.
  if (narrow) {
    AppRouter::router()->replaceNamed(QStringLiteral("/channel-chat/topic"),
                                      {{QStringLiteral("chatId"), QString::number(chatId_)},
                                       {QStringLiteral("channelId"), QString::number(channelId_)},
                                       {QStringLiteral("topicName"), target.topicName}});
  } else {
    messenger->selectChat(*entry, target.topicName);
  }
}

ChannelChatViewState::~ChannelChatViewState() {
  // A holder given from outside is left open, since others may be using it.
  if (own_) own_->close();
}

ChatCubitMixin* ChannelChatViewState::mixin() const { return cubit_.data(); }
