/*
 * Connects a conversation view's composer to the cubit that holds the conversation, for direct
 * chats and channels alike. setHolder names the cubit and the target setters name the conversation
 * the view means; a send goes out only while the two agree. State changes of the holder and of the
 * message selection run through onHolderState, which works out the derived values again and tells
 * the view. The view's entries start coroutines with spawn, and since the view can close during an
 * await, those coroutines check a QPointer before touching the composer again. A send takes the
 * text out of the composer first, and its failure path gives the text back.
 */
#include "features/conversation/chat_widget_mixin.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/network/http_exception.h"
#include "features/conversation/conversation_actions.h"
#include "features/conversation/unconfirmed_send.h"
#include "core/utils/utils.h"
#include "core/widgets/snack_bars.h"
#include "core/config/theme/theme.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "features/app/app_holders.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/drafts/drafts_cubit.h"
#include "features/drafts/local_draft_store.h"
#include "features/messages/messages_cubit.h"
#include "features/messages/messages_select_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "services/organizations/organization_switch_notice.h"
#include "services/window/app_window.h"
#include "services/real_time/real_time_connection.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

// An entry that is not a number becomes 0 and is not left out, so both lists have the same length.
QList<qint64> toIds(const QVariantList& list) {
  QList<qint64> ids;
  for (const QVariant& v : list) ids.append(v.toLongLong());
  return ids;
}

// An undefined or null value from QML means "no topic"; an empty string still counts as a value.
std::optional<QString> optionalText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString();
}

// A send or edit the server did not answer in time may still land: said in plain
// words, not the transport's.
QString sendErrorText(const std::exception_ptr& error) {
  try {
    // The type behind an exception_ptr can only be learned by throwing it again. A null pointer
    // skips this and goes straight to the general text.
    if (error) std::rethrow_exception(error);
  } catch (const HttpException& e) {
    if (e.kind() == HttpException::Kind::receiveTimeout) return t().input.sendNotConfirmed;
  } catch (...) {
  }
  return errorSnackBarText(error);
}

}  // namespace

ChatWidgetMixin::ChatWidgetMixin(QObject* parent) : QObject(parent), controller_(this), mentions_(this) {
  // Text first, then the mention check: both see the same value.
  connect(&controller_, &ChatTextEditingController::valueChanged, this, &ChatWidgetMixin::onTextChanged);
  // Qt calls slots in the order they were connected, so this line has to stay below the one above.
  connect(&controller_, &ChatTextEditingController::valueChanged, this, &ChatWidgetMixin::mentionListener);
  focusTimer_.setSingleShot(true);
  focusTimer_.setInterval(kFocusedMessageMs);
  connect(&focusTimer_, &QTimer::timeout, this, [this] { setFocusedMessage(std::optional<qint64>()); });
  // The text is saved under the organization it was written in, before another one is selected.
  connect(&OrganizationSwitchNotice::instance(), &OrganizationSwitchNotice::aboutToSwitch, this, [this] {
    // Only composers of the organization being left save here; the others are not affected by the
    // switch.
    if (organization_ == AppConstants::selectedOrganizationId) leaveDraft();
  });
  if (auto* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
      leaveDraft();
      // What is still on its way joins the text just kept.
      keepSentOnQuit();
    });
  }
  // Taken out again in the destructor, so the list holds no dangling pointer.
  liveComposers().append(this);
  // The initializer of a static runs once per process, so the first composer sets the close guard
  // and later ones skip it.
  static const bool guarded = [] {
    mainAppWindow()->setCloseGuard(&ChatWidgetMixin::allowQuit);
    return true;
  }();
  Q_UNUSED(guarded);
  localTimer_.setSingleShot(true);
  localTimer_.setInterval(kLocalDraftPauseMs);
  connect(&localTimer_, &QTimer::timeout, this, [this] {
    // During an edit the text belongs to the message being edited and is not kept as the
    // conversation's own typed text.
    if (!isEditing()) keepTyped();
  });
}

ChatWidgetMixin::~ChatWidgetMixin() {
  liveComposers().removeAll(this);
  // The count is shared by the composers, so one that goes away while it is counted has to take
  // itself off.
  if (unkept_) --unkeptCount();
  // An edit left open: its attachments must not join a later message of the conversation.
  if (!isEditing()) return;
  ChatCubitMixin* m = mixin();
  if (!m) return;
  // The conversation is named by its key, because the cubit may be showing another one by now;
  // forgetEdit handles both the open and the parked case.
  if (target_ == Target::chat) m->forgetEdit(organization_, ChatCubit::conversationKey(userIds_, myUserId_));
  if (target_ == Target::channel) m->forgetEdit(organization_, ChannelChatCubit::conversationKey(channelId_, topicName_));
}

// --- holders

ChatCubit* ChatWidgetMixin::chat() const { return qobject_cast<ChatCubit*>(holder_.data()); }
ChannelChatCubit* ChatWidgetMixin::channel() const { return qobject_cast<ChannelChatCubit*>(holder_.data()); }

// Null when no holder is set, the holder is gone, or it is neither of the two cubits, so callers
// have to check.
ChatCubitMixin* ChatWidgetMixin::mixin() const {
  if (auto* c = chat()) return c;
  if (auto* c = channel()) return c;
  return nullptr;
}

MessagesCubit* ChatWidgetMixin::messagesCubit() {
  if (!messages_ && AppHolders::instance()) messages_ = AppHolders::instance()->get<MessagesCubit>();
  return messages_;
}

MessagesSelectCubit* ChatWidgetMixin::selectCubit() {
  // Goes through the setter, not a plain assignment, so that changes of the selection also reach
  // onHolderState.
  if (!select_ && AppHolders::instance()) setMessagesSelectCubit(AppHolders::instance()->get<MessagesSelectCubit>());
  return select_;
}

void ChatWidgetMixin::setMessagesCubit(MessagesCubit* cubit) { messages_ = cubit; }
void ChatWidgetMixin::setDraftsCubit(DraftsCubit* cubit) { drafts_ = cubit; }
void ChatWidgetMixin::setOrganizationsCubit(OrganizationsCubit* cubit) { organizations_ = cubit; }

void ChatWidgetMixin::setMessagesSelectCubit(MessagesSelectCubit* cubit) {
  // A replaced cubit must no longer drive this composer.
  disconnect(selectConnection_);
  select_ = cubit;
  if (cubit) selectConnection_ = connect(cubit, &CubitBase::stateChanged, this, &ChatWidgetMixin::onHolderState);
  onHolderState();
}

DraftsCubit* ChatWidgetMixin::draftsCubit() {
  if (!drafts_ && AppHolders::instance()) drafts_ = AppHolders::instance()->get<DraftsCubit>();
  return drafts_;
}

OrganizationsCubit* ChatWidgetMixin::organizationsCubit() {
  if (!organizations_ && AppHolders::instance()) organizations_ = AppHolders::instance()->get<OrganizationsCubit>();
  return organizations_;
}

// The old connection goes before the new holder is set, and onHolderState runs last, once the
// watchers and the selection are in place, so the view starts with the new holder's values.
void ChatWidgetMixin::setHolder(QObject* holder) {
  if (holder_ == holder) return;
  disconnect(holderConnection_);
  holder_ = holder;
  if (auto* cubit = qobject_cast<CubitBase*>(holder)) {
    holderConnection_ = connect(cubit, &CubitBase::stateChanged, this, &ChatWidgetMixin::onHolderState);
  }
  if (ChatCubitMixin* m = mixin()) {
    // Nothing here withdraws the watchers from an earlier holder. Each one remembers the holder it
    // was set on and does nothing once another has taken its place.
    QPointer<QObject> watchedHolder(holder);
    m->watchDeletions(this, [this, watchedHolder](qint64 id) {
      if (watchedHolder == holder_) onMessageDeleted(id);
    });
    // A message waiting to be quoted here is quoted as it now reads.
    m->watchEdits(this, [this, watchedHolder](qint64 id, const QString& content) {
      if (watchedHolder != holder_) return;
      if (MessagesSelectCubit* select = selectCubit()) select->followEdit(id, content);
    });
  }
  Q_EMIT holderChanged();
  // Messages waiting to be forwarded here were chosen before this view existed: follow the selection now.
  selectCubit();
  onHolderState();
}

void ChatWidgetMixin::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  Q_EMIT viewChanged();
}

std::shared_ptr<void> ChatWidgetMixin::markPending() {
  ChatCubitMixin* m = mixin();
  return m ? m->markPending() : nullptr;
}

void ChatWidgetMixin::onHolderState() {
  const bool send = canSend();
  const bool submit = canSubmitEdit();
  const int forward = forwardCount();
  const bool sending = isSending();
  QVariantMap preview = forwardPreview();
  // The holder's state changes far more often than these five values, for example with each upload
  // progress step, so the signal is sent only when one of them differs.
  if (send != lastCanSend_ || submit != lastCanSubmit_ || forward != lastForwardCount_ || sending != lastSending_ ||
      preview != lastForwardPreview_) {
    lastCanSend_ = send;
    lastCanSubmit_ = submit;
    lastForwardCount_ = forward;
    lastForwardPreview_ = std::move(preview);
    lastSending_ = sending;
    Q_EMIT composerStateChanged();
  }
  if (const ChatCubitMixin* m = mixin()) {
    const QList<UserEntity>& filtered = m->common().filteredSuggestedMentions;
    // Qt lists share their data until one is changed, so the same pointer and size mean the same
    // list and the model need not be synced. shownMentions_ holds a share itself, which keeps the
    // old buffer alive and its address from being reused.
    if (filtered.constData() != shownMentions_.constData() || filtered.size() != shownMentions_.size()) {
      shownMentions_ = filtered;
      mentions_.sync(filtered);
    }
  }
  Q_EMIT mentionsChanged();
  checkOpenedSends();
}

void ChatWidgetMixin::onMessageDeleted(qint64 messageId) {
  MessagesSelectCubit* select = selectCubit();
  // In select mode the user is still picking messages, and nothing is waiting to be quoted yet.
  if (!select || select->isSelectMode()) return;
  const auto& waiting = select->state().selectedMessages;
  const bool quoted = std::any_of(waiting.cbegin(), waiting.cend(), [&](const MessageEntity& m) { return m.id == messageId; });
  if (!quoted) return;
  // Sent now, the quote would bring the deleted words back.
  replyIds_.clear();
  select->clearForwardMessages();
  showNotice(t().chat.quotedMessageDeleted);
}

void ChatWidgetMixin::showNotice(const QString& text) {
  const QColor color = Theme::instance()->scheme()->property("primary").value<QColor>();
  // Without a view there is no place for the snack bar, and the signal alone carries the text.
  if (view_) SnackBars::instance()->showAbove(view_, text, color, 3000);
  Q_EMIT noticeShown(text);
}

// --- properties

QVariant ChatWidgetMixin::editingMessageValue() const {
  // An invalid QVariant reaches QML as undefined, which a binding can test for "no edit".
  if (!editingMessage_) return {};
  return QVariantMap{{QStringLiteral("id"), editingMessage_->id},
                     {QStringLiteral("senderId"), editingMessage_->senderId},
                     {QStringLiteral("content"), editingMessage_->content}};
}

void ChatWidgetMixin::setIsDropOver(bool value) {
  if (isDropOver_ == value) return;
  isDropOver_ = value;
  Q_EMIT isDropOverChanged();
}

QVariant ChatWidgetMixin::focusedMessageIdValue() const {
  return focusedMessageId_ ? QVariant(*focusedMessageId_) : QVariant();
}

// Puts the organization in front, so equal local keys in two organizations stay apart. -1 stands
// for no organization; organization 5 gives "5/" followed by the local key.
QString ChatWidgetMixin::ownerKey() const {
  return QString::number(organization_.value_or(-1)) + QLatin1Char('/') + localKey();
}

int ChatWidgetMixin::forwardCount() const {
  if (!select_ || select_->isSelectMode()) return 0;
  // A reply made in another conversation is not this one's.
  if (!select_->owner().isEmpty() && select_->owner() != ownerKey()) return 0;
  // A selection without an owner is counted in whichever conversation is open.
  return int(select_->state().selectedMessages.size());
}

// The waiting messages are a reply only while they are exactly those in replyIds_, in the same
// order. If one was added, removed or moved since, they count as a plain forward.
bool ChatWidgetMixin::forwardIsReply() const {
  if (forwardCount() == 0 || replyIds_.isEmpty()) return false;
  const auto& waiting = select_->state().selectedMessages;
  if (waiting.size() != replyIds_.size()) return false;
  for (int i = 0; i < waiting.size(); ++i) {
    if (waiting[i].id != replyIds_[i]) return false;
  }
  return true;
}

QVariantMap ChatWidgetMixin::forwardPreview() const {
  if (forwardCount() == 0) return {};
  const MessageEntity& first = select_->state().selectedMessages.first();
  // The first line with words, on one line.
  QString text;
  const QStringList lines = first.content.split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    const QString simple = line.simplified();
    // Opening fence lines such as "```cpp" are skipped along with blank ones, so a message that
    // starts with a code block shows its first line of code.
    if (simple.isEmpty() || simple.startsWith(QStringLiteral("```"))) continue;
    text = simple.left(200);
    break;
  }
  return {{QStringLiteral("isReply"), forwardIsReply()},
          {QStringLiteral("senderName"), first.senderFullName},
          {QStringLiteral("text"), text}};
}

// Waiting messages are enough by themselves, even without text or while a file uploads. Otherwise
// there must be text or a file, and a single unfinished upload blocks the send.
bool ChatWidgetMixin::canSend() const {
  if (forwardCount() > 0) return true;
  const ChatCubitMixin* m = mixin();
  if (!m) return false;
  const auto& files = m->common().uploadedFiles;
  const bool hasText = !currentText_.trimmed().isEmpty();
  bool uploading = false;
  for (const UploadFile& file : files) uploading = uploading || std::holds_alternative<UploadingFileEntity>(file);
  return (hasText || !files.isEmpty()) && !uploading;
}

bool ChatWidgetMixin::canSubmitEdit() const {
  const ChatCubitMixin* m = mixin();
  // isEdited covers an edit that only removed an attachment, where text and new files may both be
  // missing.
  return canSend() || (m && m->common().isEdited);
}

bool ChatWidgetMixin::mentionPopupShown() const {
  const ChatCubitMixin* m = mixin();
  return m && m->common().showMentionPopup;
}

bool ChatWidgetMixin::mentionsActive() const {
  const ChatCubitMixin* m = mixin();
  return m && m->common().showMentionPopup && !m->common().filteredSuggestedMentions.isEmpty();
}

bool ChatWidgetMixin::hasSuggestions() const {
  const ChatCubitMixin* m = mixin();
  return m && !m->common().suggestedMentions.isEmpty();
}

bool ChatWidgetMixin::isSuggestionsPending() const {
  const ChatCubitMixin* m = mixin();
  return m && m->common().isSuggestionsPending;
}

// --- target

void ChatWidgetMixin::setChatTarget(const QVariantList& userIds, qint64 myUserId) {
  setChatTarget(toIds(userIds), myUserId);
}

// The channel fields are reset, so that nothing of an earlier channel target is left; setChannel
// clears the user ids in turn.
void ChatWidgetMixin::setChatTarget(QList<qint64> userIds, qint64 myUserId) {
  target_ = Target::chat;
  userIds_ = std::move(userIds);
  myUserId_ = myUserId;
  channelId_ = -1;
  topicName_.reset();
}

bool ChatWidgetMixin::switchChannelTarget(qint64 channelId, const QVariant& topicName) {
  return switchChannel(channelId, optionalText(topicName));
}

void ChatWidgetMixin::setChannelTarget(qint64 channelId, const QVariant& topicName, qint64 myUserId) {
  setChannel(channelId, optionalText(topicName), myUserId);
}

void ChatWidgetMixin::setChannel(qint64 channelId, std::optional<QString> topicName, qint64 myUserId) {
  target_ = Target::channel;
  channelId_ = channelId;
  topicName_ = std::move(topicName);
  // A negative id means "not given", and the one known so far stays.
  if (myUserId >= 0) myUserId_ = myUserId;
  userIds_.clear();
}

QList<qint64> ChatWidgetMixin::draftUserIds() const {
  // A single id is kept even if it is the user's own: in a chat with oneself, removing it would
  // leave nobody. With own id 3, [7, 3] gives [7] and [3] stays [3].
  if (userIds_.size() == 1) return userIds_;
  QList<qint64> ids = userIds_;
  ids.removeAll(myUserId_);
  return ids;
}

// --- sending

void ChatWidgetMixin::showError(std::exception_ptr error, bool textKept) {
  // textKept picks the wording: with it, a timeout is reported as a send or edit that is not
  // confirmed. A call link passes false and gets the general error text.
  const QString text = textKept ? sendErrorText(error) : errorSnackBarText(error);
  // Above the composer, whose text it is about.
  if (view_) SnackBars::instance()->showAbove(view_, text, kErrorSnackBarColor);
  Q_EMIT errorShown(text);
}

// Hands the content to whichever cubit is set; without one it ends with nothing sent.
QCoro::Task<> ChatWidgetMixin::runSend(QString content, bool withUploads, std::shared_ptr<SendAttempt> attempt) {
  if (auto* c = chat()) {
    auto task = c->sendMessage(std::move(content), withUploads, userIds_, std::move(attempt));
    co_await std::move(task);
  } else if (auto* c = channel()) {
    auto task = c->sendMessage(std::move(content), channelId_, topicName_, withUploads, std::move(attempt));
    co_await std::move(task);
  }
}

bool ChatWidgetMixin::isSending() const {
  const ChatCubitMixin* m = mixin();
  return m && m->common().isMessagePending;
}

// Tells whether the cubit has the conversation open that this view means. The two can differ,
// since the holder's state and the view's target are set separately.
bool ChatWidgetMixin::holderShowsTarget() const {
  if (const ChatCubit* c = chat()) {
    const auto& members = c->state().memberIds;
    // Members that are not known yet count as no match.
    if (target_ != Target::chat || !members) return false;
    QList<qint64> shown = members->toList();
    QList<qint64> own = userIds_;
    // Both sides are sorted copies, since the order of the ids carries no meaning: [7, 3] and [3,
    // 7] are the same chat.
    std::sort(shown.begin(), shown.end());
    std::sort(own.begin(), own.end());
    return shown == own;
  }
  if (const ChannelChatCubit* c = channel()) {
    const ChannelChatState& s = c->state();
    if (target_ != Target::channel || c->openedChannelId() != channelId_) return false;
    // No topic on either side is a match too: the view then means the channel as a whole.
    const std::optional<QString> topic = s.topic ? std::optional<QString>(s.topic->topicName) : std::nullopt;
    return topic == topicName_;
  }
  return false;
}

// Checks the target and running sends, then settles an earlier send the server never confirmed,
// and only then takes the text and sends. On failure the text goes back to the composer, or is
// kept for its conversation if the composer has moved on or closed.
QCoro::Task<> ChatWidgetMixin::sendMessage(QList<MessageEntity> forwarded) {
  // One send at a time, and only into the conversation the holder has open
  // (a channel before it is loaded included): the text stays.
  if (!holderShowsTarget()) co_return;
  if (isSending()) {
    // Other pending work makes isSending true as well; the notice appears only when a send is the
    // cause.
    if (const ChatCubitMixin* m = mixin(); m && m->isSendRunning()) showNotice(t().input.sendStillRunning);
    co_return;
  }
  if (const ChannelChatCubit* c = channel(); c && !c->state().channel) co_return;
  QPointer<ChatWidgetMixin> self(this);
  // The text of a send the server has not confirmed: sent again now, it could be there twice.
  if (const SentTextPtr held = heldSent()) {
    // While a check is running or the attempt is still open, the earlier text may yet arrive, so
    // nothing new goes out.
    if (held->checking || (held->attempt && held->attempt->isOpen())) {
      showNotice(t().input.sendMayStillArrive);
      co_return;
    }
    auto checking = checkSent(held);
    // The check has three outcomes: no value when it could not tell, true when the message is on
    // the server, false when it is not. Only false lets the send go on.
    const std::optional<bool> found = co_await std::move(checking);
    if (!self) co_return;
    if (!found) {
      self->showNotice(t().input.sendUnchecked);
      co_return;
    }
    if (*found) {
      self->showNotice(t().input.sendAlreadyArrived);
      co_return;
    }
    // Not on the server: it goes as a new message.
    forgetSent(held);
    // The check took time: the view may show another conversation by now, or another send may have
    // started.
    if (!self->holderShowsTarget() || self->isSending()) co_return;
  }
  // Read after the awaits above, so words typed during the check are included. Cleared before the
  // request, so anything typed from here on belongs to the next message.
  const QString taken = controller_.text();
  controller_.clear();
  QStringList blocks;
  for (const MessageEntity& message : forwarded) blocks.append(message.makeForwardedContent());
  // The forwarded blocks come first and the typed text last: blocks A and B with "Hi" give A, B
  // and "Hi", each on a new line.
  QString content = blocks.join(QLatin1Char('\n')) + QLatin1Char('\n') + taken;
  QPointer<MessagesSelectCubit> select(selectCubit());
  // Where the text goes back to when the send fails after the composer moved on or closed.
  const FailedSendHome home = failedSendHome();
  // Copied now, as organization_ may change during the send; it is compared afterwards.
  const std::optional<qint64> sentFrom = organization_;
  QList<qint64> forwardedIds;
  for (const MessageEntity& message : forwarded) forwardedIds.append(message.id);
  const auto attempt = std::make_shared<SendAttempt>();
  // The record exists before the request leaves, so a quit during the send can mark it as
  // keptAtQuit, which the failure path reads.
  const SentTextPtr sent = followSend(home, taken, forwardedIds, attempt);
  try {
    auto task = runSend(std::move(content), true, attempt);
    co_await std::move(task);
    forgetSent(sent);
    if (select && !forwarded.isEmpty()) select->clearForwardMessages();
    // The draft is settled only if the composer still shows the conversation the text was sent
    // from.
    if (self && self->localKey() == home.key && self->organization_ == sentFrom) self->draftSent(home);
  } catch (...) {
    const auto error = std::current_exception();
    bool unconfirmed = false;
    try {
      // Thrown again only to learn its type. An unconfirmed send keeps its record, which the next
      // send then checks before anything else goes out.
      std::rethrow_exception(error);
    } catch (const UnconfirmedSendException&) {
      unconfirmed = true;
    } catch (...) {
    }
    // Whatever became of it is known: nothing waits on the server.
    if (!unconfirmed) forgetSent(sent);
    if (self && self->localKey() == home.key && self->organization_ == sentFrom) {
      // The failed text comes back above anything typed meanwhile.
      const QString now = self->controller_.text();
      if (!taken.isEmpty()) {
        // With "Hi" taken and "there" typed since, the text becomes "Hi\nthere", and the cursor
        // goes to its end, position 8.
        const QString back = now.isEmpty() ? taken : taken + QLatin1Char('\n') + now;
        self->controller_.setValue(back, int(back.size()), int(back.size()));
      }
      self->showError(error);
    } else {
      // Ended by the quit: the text was kept already.
      if (!sent->keptAtQuit) keepFailedText(home, taken);
      if (self) {
        self->showError(error);
      } else {
        const QString text = sendErrorText(error);
        // The composer is gone, so the lambda carries its own copy of the text and touches no
        // member.
        SnackBars::instance()->showWhenShown([text] { return text; });
      }
    }
    if (unconfirmed) {
      // Set before sentArrived is called below, so the record is already marked as given back by
      // then.
      sent->givenBack = true;
      // Posted meanwhile: the text it gave back goes again.
      if (attempt->isPosted()) {
        if (!sentTexts().contains(sent)) sentTexts().append(sent);
        sent->posted = false;
        sentArrived(sent);
      }
    }
  }
  // Reached after success and failure alike, so the user can type on in both cases.
  if (self) Q_EMIT self->focusRequested();
}

// Sends the link by itself: the typed text is not touched, and passing false for withUploads
// leaves the composer's files out of it.
QCoro::Task<> ChatWidgetMixin::sendCallLink(QString link) {
  if (link.isEmpty() || isSending() || !holderShowsTarget()) co_return;
  QPointer<ChatWidgetMixin> self(this);
  try {
    auto task = runSend(std::move(link), false);
    co_await std::move(task);
  } catch (...) {
    if (self) self->showError(std::current_exception(), false);
  }
}

// --- calls

QString ChatWidgetMixin::createCall() {
  // An empty result means no call can be made: no cubit, no selected organization, or no usable
  // meeting address.
  const OrganizationsCubit* organizations = organizationsCubit();
  if (!organizations) return {};
  const auto& s = organizations->state();
  std::optional<QString> meeting;
  for (const OrganizationEntity& organization : s.organizations) {
    if (s.selectedOrganizationId && organization.id == *s.selectedOrganizationId) meeting = organization.meetingUrl;
  }
  return callLink(meeting);
}

// Builds a room link under the organization's meeting address. Trailing slashes are cut first, so
// that joining the room name gives exactly one.
QString ChatWidgetMixin::callLink(const std::optional<QString>& meetingUrl) {
  if (!meetingUrl) return {};
  QString url = *meetingUrl;
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  if (url.isEmpty()) return {};
  const QUrl parsed(url);
  const QString scheme = parsed.scheme().toLower();
  // Only an http or https address with a host is accepted; anything else gives an empty link,
  // which sendCallLink ignores.
  if (!parsed.isValid() || (scheme != u"http" && scheme != u"https") || parsed.host().isEmpty()) return {};
  static const QStringList first{"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
  static const QStringList second{"team", "sync", "room", "standup", "review", "meeting"};
  auto* random = QRandomGenerator::global();
  // Gives names such as "alpha-team-4821". The upper bound is exclusive, so the number runs from
  // 1000 to 9999 and has four digits.
  QString room = first[random->bounded(int(first.size()))] + QLatin1Char('-') +
                 second[random->bounded(int(second.size()))] + QLatin1Char('-') +
                 QString::number(random->bounded(1000, 10000));
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  room.replace(blanks, QStringLiteral("-"));
  // The part after "#" is a URL fragment: it is read by the page that opens the link and is not
  // sent to the server.
  return url + QLatin1Char('/') + room + QStringLiteral("#config.startWithVideoMuted=") + QStringLiteral("true");
}

// --- focused message

void ChatWidgetMixin::setFocusedMessage(std::optional<qint64> messageId) {
  // The signal is sent only for a change, but the timer starts over even for the same message, so
  // focusing it again gives it the full time.
  if (focusedMessageId_ != messageId) {
    focusedMessageId_ = messageId;
    Q_EMIT focusedMessageIdChanged();
  }
  if (messageId) {
    focusTimer_.start();
  } else {
    focusTimer_.stop();
  }
}

void ChatWidgetMixin::setFocusedMessage(const QVariant& messageId) {
  // Undefined or null from QML clears the focus.
  setFocusedMessage(messageId.isValid() && !messageId.isNull() ? std::optional<qint64>(messageId.toLongLong())
                                                              : std::nullopt);
}

// --- the views' entries

void ChatWidgetMixin::send() {
  QList<MessageEntity> forwarded;
  // selectCubit() comes first, because it fills select_, which forwardCount() reads. The count
  // also leaves out a reply that was made in another conversation.
  if (MessagesSelectCubit* select = selectCubit(); select && !select->isSelectMode() && forwardCount() > 0) {
    forwarded = select->state().selectedMessages;
  }
  spawn(sendMessage(std::move(forwarded)), "ChatWidgetMixin::sendMessage");
}

void ChatWidgetMixin::reply(qint64 messageId, const QString& quote) {
  // QML passes an empty string for "no quote", which becomes an empty optional here.
  spawn(onTapQuote(messageId, quote.isEmpty() ? std::nullopt : std::optional<QString>(quote)),
        "ChatWidgetMixin::onTapQuote");
}

void ChatWidgetMixin::replyMessages(const QVariantList& messageIds) {
  spawn(replyMultiMessages(toIds(messageIds)), "ChatWidgetMixin::replyMultiMessages");
}

void ChatWidgetMixin::editMessage(qint64 messageId) {
  spawn(onTapEditMessage(messageId), "ChatWidgetMixin::onTapEditMessage");
}

void ChatWidgetMixin::submit() {
  // The lambda captures nothing on purpose: a coroutine copies its parameters into its frame but
  // not the lambda's captures, and run is gone once submit() returns.
  auto run = [](QPointer<ChatWidgetMixin> self) -> QCoro::Task<> {
    try {
      auto task = self->submitEdit();
      co_await std::move(task);
    } catch (const HttpException&) {
      // HTTP errors are shown to the user; other exceptions only go to the log.
      if (self) self->showError(std::current_exception());
    } catch (const std::exception& e) {
      qDebug() << "submit failed:" << e.what();
    }
    if (self) Q_EMIT self->focusRequested();
  };
  spawn(run(this), "ChatWidgetMixin::submitEdit");
}

void ChatWidgetMixin::editLast() { spawn(editLastMessage(), "ChatWidgetMixin::editLastMessage"); }

void ChatWidgetMixin::paste() { spawn(pasteNow(), "ChatWidgetMixin::paste"); }

void ChatWidgetMixin::clearForwardMessages() {
  if (MessagesSelectCubit* select = selectCubit()) select->clearForwardMessages();
}

void ChatWidgetMixin::sendCall(const QString& link) { spawn(sendCallLink(link), "ChatWidgetMixin::sendCallLink"); }
