// The drafts of ChatWidgetMixin: the text kept on this computer and on the
// server, opening and leaving a conversation, and a failed send's text.
#include "features/conversation/chat_widget_mixin.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/drafts/drafts_cubit.h"
#include "features/drafts/local_draft_store.h"
#include "features/messages/messages_select_cubit.h"

// --- drafts

QCoro::Task<> ChatWidgetMixin::saveDraft(QString content, DraftType type, QList<qint64> recipientIds,
                                         std::optional<QString> topic) {
  if (content.isEmpty()) co_return;
  QPointer<DraftsCubit> drafts(draftsCubit());
  if (!drafts) co_return;
  DraftEntity draft;
  draft.type = type;
  draft.to = std::move(recipientIds);
  draft.topic = topic.value_or(QString());
  draft.content = std::move(content);
  CreateDraftsRequestEntity request;
  request.drafts.append(draft);
  const std::optional<qint64> self = myUserId_ >= 0 ? std::optional<qint64>(myUserId_) : std::nullopt;
  auto task = drafts->saveDraft(std::move(request), organization_, self);
  co_await std::move(task);
}

QCoro::Task<> ChatWidgetMixin::updateDraft(qint64 draftId, QString content) {
  QPointer<DraftsCubit> drafts(draftsCubit());
  if (!drafts) co_return;
  auto task = drafts->editDraft(draftId, std::move(content), organization_);
  co_await std::move(task);
}

LocalDraftStore* ChatWidgetMixin::localDrafts() {
  if (!localDrafts_ && Container::instance().isRegistered<LocalDraftStore>()) {
    localDrafts_ = Container::instance().get<LocalDraftStore>();
  }
  return localDrafts_.get();
}

QString ChatWidgetMixin::localKey() const {
  if (target_ == Target::chat) return LocalDraftStore::directKey(draftUserIds());
  if (target_ == Target::channel) return LocalDraftStore::channelKey(channelId_, topicName_);
  return {};
}

void ChatWidgetMixin::keepLocally(const QString& text) {
  localTimer_.stop();
  const QString key = localKey();
  LocalDraftStore* store = localDrafts();
  if (key.isEmpty() || !organization_ || !store) return;
  store->setText(*organization_, key, text);
}

void ChatWidgetMixin::lookUpDraft() {
  organization_ = AppConstants::selectedOrganizationId;
  draft_.reset();
  disconnect(draftsConnection_);
  DraftsCubit* drafts = draftsCubit();
  if (drafts) {
    const std::optional<qint64> self = myUserId_ >= 0 ? std::optional<qint64>(myUserId_) : std::nullopt;
    if (target_ == Target::chat) draft_ = drafts->getDraftForChat(draftUserIds(), std::nullopt, std::nullopt, self);
    if (target_ == Target::channel) draft_ = drafts->getDraftForChat(std::nullopt, channelId_, topicName_);
    // The list is not here yet: the draft is looked up again when it is.
    if (!drafts->isLoaded()) {
      draftsConnection_ = connect(drafts, &CubitBase::stateChanged, this, &ChatWidgetMixin::onDraftsLoaded);
    }
  }
  hasDraft_ = draft_.has_value();
  lastLeave_.reset();
  // The copy on this computer unless the server's draft is as new (edited on
  // the Drafts screen or on another device since).
  const std::optional<QString> local = localCopy();
  openedFromLocal_ = local && !local->isEmpty();
  openedText_ = openedFromLocal_ ? *local : QString();
  if (openedFromLocal_) {
    controller_.setText(*local);
  } else if (draft_) {
    controller_.setText(draft_->content);
  }
  localTimer_.stop();
  Q_EMIT draftChanged();
}

std::optional<QString> ChatWidgetMixin::localCopy() {
  LocalDraftStore* store = localDrafts();
  const QString key = localKey();
  if (!store || !organization_ || key.isEmpty()) return std::nullopt;
  std::optional<QString> local = store->text(*organization_, key);
  if (!local || !draft_) return local;
  const std::optional<qint64> savedAt = store->savedAt(*organization_, key);
  const bool serverAsNew = draft_->timestamp && (!savedAt || *draft_->timestamp >= *savedAt / 1000);
  if (draft_->content == *local || serverAsNew) {
    store->setText(*organization_, key, QString());
    return std::nullopt;
  }
  return local;
}

void ChatWidgetMixin::onDraftsLoaded() {
  DraftsCubit* drafts = draftsCubit();
  if (!drafts || !drafts->isLoaded()) return;
  disconnect(draftsConnection_);
  if (organization_ != AppConstants::selectedOrganizationId || hasDraft_) return;
  const std::optional<qint64> self = myUserId_ >= 0 ? std::optional<qint64>(myUserId_) : std::nullopt;
  if (target_ == Target::chat) draft_ = drafts->getDraftForChat(draftUserIds(), std::nullopt, std::nullopt, self);
  if (target_ == Target::channel) draft_ = drafts->getDraftForChat(std::nullopt, channelId_, topicName_);
  if (!draft_) return;
  hasDraft_ = true;
  // What was typed meanwhile is the newer edit: it stays and replaces the draft
  // on leaving. A local copy shown untouched gives way to a newer server draft.
  const QString shown = controller_.text();
  const bool untouchedCopy = openedFromLocal_ && shown == openedText_ && !localCopy();
  if (shown.isEmpty() || untouchedCopy) controller_.setText(draft_->content);
  Q_EMIT draftChanged();
}

void ChatWidgetMixin::openDraft() { lookUpDraft(); }

void ChatWidgetMixin::leaveWith(const QString& text) {
  if (target_ == Target::none) return;
  // Quitting leaves twice (the application's step and the view's): one draft.
  const std::pair<QString, QString> leave{localKey(), text};
  if (lastLeave_ == leave) return;
  lastLeave_ = leave;
  keepLocally(text);
  QCoro::Task<> saving = hasDraft_ && draft_ && draft_->id ? updateDraft(*draft_->id, text)
                         : target_ == Target::chat
                             ? saveDraft(text, DraftType::private_, draftUserIds())
                             : saveDraft(text, DraftType::stream, {channelId_}, topicName_);
  spawn(dropLocalOnceSaved(failedSendHome(), text, std::move(saving)), "ChatWidgetMixin::leaveWith");
}

QCoro::Task<> ChatWidgetMixin::dropLocalOnceSaved(FailedSendHome home, QString text, QCoro::Task<> saving) {
  co_await std::move(saving);
  if (!home.store || !home.drafts || !home.organization || text.isEmpty()) co_return;
  // The server has the same text now: the copy on this computer has done its work.
  const std::optional<DraftEntity> draft =
      home.isChannel ? home.drafts->getDraftForChat(std::nullopt, home.channelId, home.topicName)
                     : home.drafts->getDraftForChat(home.userIds, std::nullopt, std::nullopt, home.myUserId);
  if (draft && draft->content == text && home.store->text(*home.organization, home.key) == text) {
    home.store->setText(*home.organization, home.key, QString());
  }
}

void ChatWidgetMixin::leaveDraft() {
  // While editing, what was typed before the edit is the conversation's text.
  if (isEditing()) {
    if (aside_) leaveWith(aside_->text);
    return;
  }
  leaveWith(controller_.text());
}

bool ChatWidgetMixin::switchChannel(qint64 channelId, std::optional<QString> topicName) {
  if (target_ == Target::channel && channelId == channelId_ && topicName == topicName_) return false;
  // An edit open here ends, giving back what was typed before it: that is what is left.
  if (isEditing()) onCancelEdit();
  leaveWith(controller_.text());
  controller_.clear();
  if (MessagesSelectCubit* select = selectCubit()) select->setSelectMode(false);
  setChannel(channelId, std::move(topicName));
  lookUpDraft();
  return true;
}

void ChatWidgetMixin::followChannel(qint64 channelId, std::optional<QString> topicName) {
  if (target_ != Target::channel) return;
  const QString before = ownerKey();
  if (LocalDraftStore* store = localDrafts(); store && organization_ && !localKey().isEmpty()) {
    store->setText(*organization_, localKey(), QString());
  }
  setChannel(channelId, std::move(topicName));
  // A reply waiting here goes along.
  if (MessagesSelectCubit* select = selectCubit()) select->followOwner(before, ownerKey());
  if (!isEditing()) {
    keepLocally(controller_.text());
  } else if (aside_) {
    keepLocally(aside_->text);
  }
}

// --- a failed send

ChatWidgetMixin::FailedSendHome ChatWidgetMixin::failedSendHome() {
  FailedSendHome home;
  home.key = localKey();
  home.organization = organization_ ? organization_ : AppConstants::selectedOrganizationId;
  home.myUserId = myUserId_ >= 0 ? std::optional<qint64>(myUserId_) : std::nullopt;
  home.isChannel = target_ == Target::channel;
  home.userIds = draftUserIds();
  home.channelId = channelId_;
  home.topicName = topicName_;
  home.drafts = draftsCubit();
  localDrafts();
  home.store = localDrafts_;
  return home;
}

void ChatWidgetMixin::keepFailedText(const FailedSendHome& home, const QString& text) {
  if (text.isEmpty() || home.key.isEmpty() || !home.organization) return;
  // Above what the conversation kept meanwhile, on this computer and on the server.
  std::optional<DraftEntity> draft;
  if (home.drafts && home.drafts->isLoaded() && home.organization == AppConstants::selectedOrganizationId) {
    draft = home.isChannel ? home.drafts->getDraftForChat(std::nullopt, home.channelId, home.topicName)
                           : home.drafts->getDraftForChat(home.userIds, std::nullopt, std::nullopt, home.myUserId);
  }
  QString kept = home.store ? home.store->text(*home.organization, home.key).value_or(QString()) : QString();
  if (kept.isEmpty() && draft) kept = draft->content;
  const QString merged = kept.isEmpty() ? text : text + QLatin1Char('\n') + kept;
  if (home.store) home.store->setText(*home.organization, home.key, merged);
  if (!home.drafts) return;
  if (draft && draft->id) {
    spawn(home.drafts->editDraft(*draft->id, merged, home.organization), "ChatWidgetMixin::keepFailedText");
    return;
  }
  DraftEntity entry;
  entry.type = home.isChannel ? DraftType::stream : DraftType::private_;
  entry.to = home.isChannel ? QList<qint64>{home.channelId} : home.userIds;
  entry.topic = home.topicName.value_or(QString());
  entry.content = merged;
  CreateDraftsRequestEntity request;
  request.drafts.append(entry);
  spawn(home.drafts->saveDraft(std::move(request), home.organization, home.myUserId),
        "ChatWidgetMixin::keepFailedText");
}

void ChatWidgetMixin::draftSent(const FailedSendHome& home) {
  // Text typed since stays for the leave step.
  if (!controller_.text().isEmpty()) return;
  keepLocally(QString());
  lastLeave_.reset();
  std::optional<DraftEntity> sent = draft_;
  if (home.drafts && home.organization == AppConstants::selectedOrganizationId) {
    sent = home.isChannel ? home.drafts->getDraftForChat(std::nullopt, home.channelId, home.topicName)
                          : home.drafts->getDraftForChat(home.userIds, std::nullopt, std::nullopt, home.myUserId);
  }
  if (sent && sent->id) spawn(updateDraft(*sent->id, QString()), "ChatWidgetMixin::draftSent");
  draft_.reset();
  if (hasDraft_) {
    hasDraft_ = false;
    Q_EMIT draftChanged();
  }
}
