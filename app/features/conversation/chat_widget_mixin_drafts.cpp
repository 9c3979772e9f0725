// The drafts of ChatWidgetMixin: the text kept on this computer and on the
// server, opening and leaving a conversation, and a failed send's text.
#include "features/conversation/chat_widget_mixin.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/widgets/snack_bars.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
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
  const std::optional<qint64> self = myUserId_ >= 0 ? std::optional<qint64>(myUserId_) : std::nullopt;
  auto task = drafts->editDraft(draftId, std::move(content), organization_, self);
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

LocalDraftStore::Owner ChatWidgetMixin::localOwner() const { return {server_, myUserId_, organization_.value_or(-1)}; }

std::optional<QString> ChatWidgetMixin::localBase() {
  // Typed over the server draft the composer knows; unknown before the list came.
  if (draft_) return LocalDraftStore::draftMark(draft_);
  DraftsCubit* drafts = draftsCubit();
  if (drafts && drafts->isLoaded() && organization_ == AppConstants::selectedOrganizationId) return QString();
  return std::nullopt;
}

bool ChatWidgetMixin::keepLocally(const QString& text) {
  localTimer_.stop();
  const QString key = localKey();
  LocalDraftStore* store = localDrafts();
  if (key.isEmpty() || !organization_ || !store) return true;
  const bool kept = store->setText(localOwner(), key, text, localBase());
  if (kept) unkeptTexts().remove(unkeptKey(localOwner(), key));
  return kept;
}

void ChatWidgetMixin::keepTyped() {
  const QString text = controller_.text();
  if (keepLocally(text) || text.isEmpty()) {
    setUnkept(false);
    return;
  }
  // Not on disk: the server's draft has to hold it, or the user is told now,
  // while the text is still in the composer.
  spawn(checkKeptOnServer(text), "ChatWidgetMixin::keepTyped");
}

QCoro::Task<> ChatWidgetMixin::checkKeptOnServer(QString text) {
  QPointer<ChatWidgetMixin> self(this);
  const FailedSendHome home = failedSendHome();
  auto saving = saveTo(home, text);
  const bool onServer = co_await std::move(saving);
  if (!self || self->localKey() != home.key || self->organization_ != home.organization) co_return;
  self->refreshDraft();
  if (self->controller_.text() == text) self->setUnkept(!onServer);
}

void ChatWidgetMixin::refreshDraft() {
  DraftsCubit* drafts = draftsCubit();
  if (!drafts || !drafts->isLoaded() || organization_ != AppConstants::selectedOrganizationId) return;
  const std::optional<qint64> self = myUserId_ >= 0 ? std::optional<qint64>(myUserId_) : std::nullopt;
  std::optional<DraftEntity> found;
  if (target_ == Target::chat) found = drafts->getDraftForChat(draftUserIds(), std::nullopt, std::nullopt, self);
  if (target_ == Target::channel) found = drafts->getDraftForChat(std::nullopt, channelId_, topicName_);
  if (!found) return;
  draft_ = found;
  if (!hasDraft_) {
    hasDraft_ = true;
    Q_EMIT draftChanged();
  }
}

void ChatWidgetMixin::setUnkept(bool unkept) {
  if (unkept_ == unkept) return;
  unkept_ = unkept;
  unkeptCount() += unkept ? 1 : -1;
  if (unkept) {
    closeWarned() = false;
    const QString text = t().drafts.keptNowhere;
    if (view_) SnackBars::instance()->showMessage(view_, text, kErrorSnackBarColor, 6000);
    Q_EMIT noticeShown(text);
  }
  Q_EMIT unkeptChanged();
}

QHash<QString, QString>& ChatWidgetMixin::unkeptTexts() {
  static QHash<QString, QString> texts;
  return texts;
}

int& ChatWidgetMixin::unkeptCount() {
  static int count = 0;
  return count;
}

QString ChatWidgetMixin::unkeptKey(const LocalDraftStore::Owner& owner, const QString& key) {
  return owner.server + QLatin1Char('\n') + QString::number(owner.userId) + QLatin1Char('\n') + key;
}

bool ChatWidgetMixin::hasUnkeptText() { return unkeptCount() > 0 || !unkeptTexts().isEmpty(); }

bool& ChatWidgetMixin::closeWarned() {
  static bool warned = false;
  return warned;
}

bool ChatWidgetMixin::allowClose() {
  if (!hasUnkeptText() || closeWarned()) return true;
  closeWarned() = true;
  const QString notice = t().drafts.keptNowhereQuit;
  SnackBars::instance()->showWhenShown([notice] { return notice; });
  return false;
}

QCoro::Task<bool> ChatWidgetMixin::saveTo(FailedSendHome home, QString text) {
  if (!home.drafts || !home.organization || text.isEmpty()) co_return false;
  const std::optional<DraftEntity> draft = home.draft();
  QPointer<DraftsCubit> drafts = home.drafts;
  if (draft && draft->id) {
    auto task = drafts->editDraft(*draft->id, text, home.organization, home.myUserId);
    co_await std::move(task);
  } else {
    DraftEntity entry;
    entry.type = home.isChannel ? DraftType::stream : DraftType::private_;
    entry.to = home.isChannel ? QList<qint64>{home.channelId} : home.userIds;
    entry.topic = home.topicName.value_or(QString());
    entry.content = text;
    CreateDraftsRequestEntity request;
    request.drafts.append(entry);
    auto task = drafts->saveDraft(std::move(request), home.organization, home.myUserId);
    co_await std::move(task);
  }
  const std::optional<DraftEntity> after = home.draft();
  co_return after && after->content == text;
}

QCoro::Task<> ChatWidgetMixin::savedQuietly(FailedSendHome home, QString text) {
  auto saving = saveTo(std::move(home), std::move(text));
  co_await std::move(saving);
}

std::optional<DraftEntity> ChatWidgetMixin::FailedSendHome::draft() const {
  if (!drafts || !drafts->isLoaded() || organization != AppConstants::selectedOrganizationId) return std::nullopt;
  return isChannel ? drafts->getDraftForChat(std::nullopt, channelId, topicName)
                   : drafts->getDraftForChat(userIds, std::nullopt, std::nullopt, myUserId);
}

void ChatWidgetMixin::lookUpDraft() {
  organization_ = AppConstants::selectedOrganizationId;
  server_ = organization_ ? AppConstants::baseUrl : QString();
  setUnkept(false);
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
  // A text kept nowhere when the conversation was left comes back first; then the
  // copy on this computer, beside the server's draft when that changed since.
  const QString unkeptName = unkeptKey(localOwner(), localKey());
  const bool fromUnkept = unkeptTexts().contains(unkeptName);
  const std::optional<QString> local = fromUnkept ? std::optional<QString>(unkeptTexts().value(unkeptName)) : localCopy();
  openedFromLocal_ = local && !local->isEmpty();
  openedText_ = openedFromLocal_ ? *local : QString();
  if (openedFromLocal_) {
    controller_.setText(*local);
  } else if (draft_) {
    controller_.setText(draft_->content);
  }
  localTimer_.stop();
  // Kept nowhere so far: tried again after the usual pause.
  if (fromUnkept) localTimer_.start();
  followOpenedSends();
  Q_EMIT draftChanged();
}

std::optional<QString> ChatWidgetMixin::localCopy() {
  LocalDraftStore* store = localDrafts();
  const QString key = localKey();
  if (!store || !organization_ || key.isEmpty()) return std::nullopt;
  const std::optional<LocalDraftStore::Entry> local = store->entry(localOwner(), key);
  if (!local || !draft_) return local ? std::optional<QString>(local->text) : std::nullopt;
  const LocalDraftStore::Owner owner = localOwner();
  if (draft_->content == local->text) {
    store->setText(owner, key, QString());
    return std::nullopt;
  }
  // Typed over the server draft that is still there: the newer work. Only the
  // server's marks are compared, never this computer's clock with the server's.
  const QString current = LocalDraftStore::draftMark(draft_);
  if (local->base == current) return local->text;
  // The server held this very text, and has a newer edit since: that one wins.
  if (local->base && LocalDraftStore::isMarkOf(*local->base, local->text)) {
    store->setText(owner, key, QString());
    return std::nullopt;
  }
  // Not known what it was typed over: a text that holds the draft's is newer.
  if (!local->base && local->text.contains(draft_->content)) return local->text;
  // The draft changed elsewhere since, and the server does not hold this text:
  // both stay, this one first, as one text typed over the current draft.
  const QString both = local->text + QLatin1Char('\n') + draft_->content;
  store->setText(owner, key, both, current);
  return both;
}

void ChatWidgetMixin::onDraftsLoaded() {
  DraftsCubit* drafts = draftsCubit();
  if (!drafts || !drafts->isLoaded()) return;
  disconnect(draftsConnection_);
  if (organization_ != AppConstants::selectedOrganizationId || hasDraft_) return;
  // A text kept nowhere, back in the composer, stays as it is.
  if (unkeptTexts().contains(unkeptKey(localOwner(), localKey()))) return;
  const std::optional<qint64> self = myUserId_ >= 0 ? std::optional<qint64>(myUserId_) : std::nullopt;
  if (target_ == Target::chat) draft_ = drafts->getDraftForChat(draftUserIds(), std::nullopt, std::nullopt, self);
  if (target_ == Target::channel) draft_ = drafts->getDraftForChat(std::nullopt, channelId_, topicName_);
  if (!draft_) return;
  hasDraft_ = true;
  // What was typed meanwhile is the newer edit: it stays and replaces the draft
  // on leaving. A local copy shown untouched gives way to a newer server draft.
  const QString shown = controller_.text();
  if (shown.isEmpty()) {
    controller_.setText(draft_->content);
  } else if (openedFromLocal_ && shown == openedText_) {
    const std::optional<QString> local = localCopy();
    const QString now = local ? *local : draft_->content;
    if (now != shown) controller_.setText(now);
  }
  Q_EMIT draftChanged();
}

void ChatWidgetMixin::openDraft() { lookUpDraft(); }

void ChatWidgetMixin::leaveWith(const QString& text) {
  if (target_ == Target::none) return;
  // Quitting leaves twice (the application's step and the view's): one draft.
  const std::pair<QString, QString> leave{localKey(), text};
  if (lastLeave_ == leave) return;
  lastLeave_ = leave;
  const bool kept = keepLocally(text);
  setUnkept(false);
  // The draft found earlier may be gone since (its text was sent): the text is a new one.
  DraftsCubit* drafts = draftsCubit();
  const bool listed = !draft_ || !draft_->id || !drafts || !drafts->isLoaded() ||
                      organization_ != AppConstants::selectedOrganizationId || drafts->isListed(*draft_->id);
  QCoro::Task<> saving = hasDraft_ && draft_ && draft_->id && listed ? updateDraft(*draft_->id, text)
                         : target_ == Target::chat
                             ? saveDraft(text, DraftType::private_, draftUserIds())
                             : saveDraft(text, DraftType::stream, {channelId_}, topicName_);
  spawn(dropLocalOnceSaved(failedSendHome(), text, std::move(saving), kept), "ChatWidgetMixin::leaveWith");
}

QCoro::Task<> ChatWidgetMixin::dropLocalOnceSaved(FailedSendHome home, QString text, QCoro::Task<> saving,
                                                  bool keptLocally, bool dropSaved) {
  co_await std::move(saving);
  if (text.isEmpty()) co_return;
  const std::optional<DraftEntity> draft = home.draft();
  const bool onServer = draft && draft->content == text;
  if (!keptLocally && !onServer) {
    // Kept nowhere: it stays for this run, back in the composer when the
    // conversation opens again, and the user is told.
    unkeptTexts().insert(unkeptKey(home.owner, home.key), text);
    closeWarned() = false;
    const QString notice = t().drafts.keptNowhereLeft;
    SnackBars::instance()->showWhenShown([notice] { return notice; });
    co_return;
  }
  if (onServer) unkeptTexts().remove(unkeptKey(home.owner, home.key));
  if (!home.store || !home.organization || !onServer || home.store->text(home.owner, home.key) != text) co_return;
  // The server has the same text now: the copy on this computer has done its
  // work, or it is kept marked as the server's, so a later edit elsewhere wins.
  if (dropSaved) {
    home.store->setText(home.owner, home.key, QString());
  } else {
    home.store->setText(home.owner, home.key, text, LocalDraftStore::draftMark(draft));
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
    store->setText(localOwner(), localKey(), QString());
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
  home.owner = organization_ ? localOwner()
                            : LocalDraftStore::Owner{AppConstants::baseUrl, myUserId_,
                                                     AppConstants::selectedOrganizationId.value_or(-1)};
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
  const std::optional<DraftEntity> draft = home.draft();
  QString kept = home.store ? home.store->text(home.owner, home.key).value_or(QString()) : QString();
  if (kept.isEmpty() && draft) kept = draft->content;
  const QString merged = kept.isEmpty() ? text : text + QLatin1Char('\n') + kept;
  const bool listed = home.drafts && home.drafts->isLoaded() && home.organization == AppConstants::selectedOrganizationId;
  const std::optional<QString> base =
      listed ? std::optional<QString>(LocalDraftStore::draftMark(draft)) : std::nullopt;
  const bool keptLocally = home.store && home.store->setText(home.owner, home.key, merged, base);
  spawn(dropLocalOnceSaved(home, merged, savedQuietly(home, merged), keptLocally, false),
        "ChatWidgetMixin::keepFailedText");
}

void ChatWidgetMixin::draftSent(const FailedSendHome& home) {
  // Text typed since stays for the leave step.
  if (!controller_.text().isEmpty()) return;
  keepLocally(QString());
  lastLeave_.reset();
  // Also a draft of it still being created: deleted once it is, so the sent text stays nowhere.
  if (home.drafts) {
    const std::optional<QList<qint64>> users =
        home.isChannel ? std::nullopt : std::optional<QList<qint64>>(home.userIds);
    const std::optional<qint64> channel = home.isChannel ? std::optional<qint64>(home.channelId) : std::nullopt;
    const std::optional<QString> topic = home.isChannel ? home.topicName : std::nullopt;
    spawn(home.drafts->discardDraft(users, channel, topic, home.myUserId, home.organization),
          "ChatWidgetMixin::draftSent");
  }
  draft_.reset();
  if (hasDraft_) {
    hasDraft_ = false;
    Q_EMIT draftChanged();
  }
}
