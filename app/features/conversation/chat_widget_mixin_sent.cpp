// The sends of ChatWidgetMixin that the server has not confirmed yet: followed
// from the send until the server confirms or refuses them, wherever the user
// goes meanwhile; kept with the conversation's text over a quit; checked
// against the server before their text is sent again.
#include "features/conversation/chat_widget_mixin.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/widgets/snack_bars.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/conversation/unconfirmed_send.h"
#include "features/drafts/drafts_cubit.h"
#include "features/drafts/local_draft_store.h"
#include "features/messages/messages_select_cubit.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

// Takes of a posted text out of one server draft, at most: a server that keeps
// refusing the change is not asked again and again.
constexpr int kDraftDrops = 3;

}  // namespace

// The run's unconfirmed sends, shared by the composers, so that a send outlives the view it
// started in. Signal handlers hold weak pointers to the entries, which live on through this list.
QList<ChatWidgetMixin::SentTextPtr>& ChatWidgetMixin::sentTexts() {
  static QList<SentTextPtr> sent;
  return sent;
}

QList<ChatWidgetMixin*>& ChatWidgetMixin::liveComposers() {
  static QList<ChatWidgetMixin*> composers;
  return composers;
}

QString ChatWidgetMixin::homeName(const FailedSendHome& home) {
  return QString::number(home.organization.value_or(-1)) + QLatin1Char('\n') + unkeptKey(home.owner, home.key);
}

// Takes the sent text off the top of a value. For sent "hi", the value "hi" gives an empty string,
// "hi\nmore" gives "more" (mid from 2 + 1), and "high" gives nullopt. Callers must tell an empty
// rest, where nothing is left, from nullopt, where the text was not at the top.
std::optional<QString> ChatWidgetMixin::withoutSent(const QString& value, const QString& sent) {
  if (sent.isEmpty()) return std::nullopt;
  if (value == sent) return QString();
  if (value.startsWith(sent + QLatin1Char('\n'))) return value.mid(sent.size() + 1);
  return std::nullopt;
}

bool ChatWidgetMixin::shows(const FailedSendHome& home) const {
  // As failedSendHome names it: the selected organization until one was read at opening.
  const std::optional<qint64> organization = organization_ ? organization_ : AppConstants::selectedOrganizationId;
  return target_ != Target::none && !home.key.isEmpty() && localKey() == home.key && organization == home.organization;
}

namespace {

// What the attempt knows, once it has started.
void takeFromAttempt(QString& localId, QString& content, qint64& sinceId, const SendAttempt* attempt) {
  // Without an attempt, or before it has content, the fields keep what they had, so values
  // restored from a stored record are not blanked.
  if (!attempt || attempt->content.isEmpty()) return;
  localId = attempt->localId;
  content = attempt->content;
  sinceId = attempt->sinceId;
}

}  // namespace

ChatWidgetMixin::SentTextPtr ChatWidgetMixin::followSend(FailedSendHome home, QString text, QList<qint64> forwardedIds,
                                                         std::shared_ptr<SendAttempt> attempt) {
  static const bool quitHooked = [] {
    if (auto* app = QCoreApplication::instance()) {
      QObject::connect(app, &QCoreApplication::aboutToQuit, app, &ChatWidgetMixin::keepSentOnQuit);
    }
    return true;
  }();
  Q_UNUSED(quitHooked);
  auto sent = std::make_shared<SentText>();
  sent->home = std::move(home);
  sent->text = std::move(text);
  sent->forwardedIds = std::move(forwardedIds);
  sent->attempt = attempt;
  sentTexts().append(sent);
  // The entry owns the attempt, and the attempt's connection owns the lambda: a strong pointer in
  // it would be a cycle that keeps both alive.
  const std::weak_ptr<SentText> weak = sent;
  // On a later turn: forgetting it may end the attempt, which must not go inside its own signal.
  QObject::connect(attempt.get(), &SendAttempt::settled, attempt.get(), [weak] {
    QTimer::singleShot(0, QCoreApplication::instance(), [weak] {
      const SentTextPtr s = weak.lock();
      if (!s || !s->attempt) return;
      // Copied before the branches, because sentArrived may start a draft edit that is counted
      // under localId. An attempt that settled neither posted nor refused stays on the list, to be
      // looked up on the server later.
      takeFromAttempt(s->localId, s->content, s->sinceId, s->attempt.get());
      if (s->attempt->isPosted()) {
        sentArrived(s);
      } else if (s->attempt->outcome() == SendAttempt::Outcome::refused) {
        forgetSent(s);
      }
    });
  });
  return sent;
}

// Removal comes first: storeSent rebuilds the conversation's records from the list and would
// otherwise write this entry again. A second call for the same entry finds nothing to remove and
// returns.
void ChatWidgetMixin::forgetSent(const SentTextPtr& sent) {
  if (!sentTexts().removeOne(sent)) return;
  QObject::disconnect(sent->draftsWatch);
  const FailedSendHome& home = sent->home;
  if (home.store && !home.store->sentRecords(home.owner, home.key).isEmpty()) storeSent(home);
}

// Reached from the attempt's signal and from a server check; the posted flag lets the first of
// them act. A text that was given back is in the composer or a draft again and has to be taken
// out, or it could be sent twice.
void ChatWidgetMixin::sentArrived(const SentTextPtr& sent) {
  if (!sentTexts().contains(sent) || sent->posted) return;
  sent->posted = true;
  // Never given back: the send's own end takes care of the composer.
  if (!sent->givenBack) {
    forgetSent(sent);
    return;
  }
  cleanPosted(sent);
}

// Takes a posted text out of the open composers, the local copy, the run's unkept texts and the
// server draft. It may run many times for one entry, and a place where the text is not at the top
// is left alone. The entry is forgotten once a composer shows the conversation, the drafts are
// known and no server draft holds the text.
void ChatWidgetMixin::cleanPosted(const SentTextPtr& sent) {
  if (!sentTexts().contains(sent)) return;
  const FailedSendHome& home = sent->home;
  bool shown = false;
  for (ChatWidgetMixin* composer : liveComposers()) {
    if (!composer->shows(home)) continue;
    shown = true;
    composer->takeOutSent(sent);
  }
  // The copy on this computer, and a text kept nowhere that waits in this run.
  if (home.store && !home.key.isEmpty()) {
    if (const auto entry = home.store->entry(home.owner, home.key)) {
      if (const auto rest = withoutSent(entry->text, sent->text)) home.store->setText(home.owner, home.key, *rest, entry->base);
    }
  }
  const QString unkeptName = unkeptKey(home.owner, home.key);
  if (unkeptTexts().contains(unkeptName)) {
    if (const auto rest = withoutSent(unkeptTexts().value(unkeptName), sent->text)) {
      if (rest->isEmpty()) {
        unkeptTexts().remove(unkeptName);
      } else {
        unkeptTexts()[unkeptName] = *rest;
      }
    }
  }
  // The server's draft, once its list is known.
  const bool listed = !home.drafts || (home.drafts->isLoaded() && home.organization == AppConstants::selectedOrganizationId);
  bool held = false;
  if (home.drafts && listed) {
    const std::optional<DraftEntity> draft = home.draft();
    const std::optional<QString> rest = draft ? withoutSent(draft->content, sent->text) : std::nullopt;
    if (rest && draft->id) {
      held = true;
      // No second edit starts while one is running or while the holder names this draft as
      // pending; a later state change brings the next try.
      if (!sent->dropping && home.drafts->pendingDraftId() != draft->id) {
        spawn(dropFromServerDraft(sent, *draft->id, *rest), "ChatWidgetMixin::dropFromServerDraft");
      }
    }
  }
  // With no composer open on the conversation the entry stays, so that followOpenedSends can clean
  // the composer when the user returns.
  if (shown && listed && !held) {
    forgetSent(sent);
    return;
  }
  // A draft saved meanwhile, or listed later, loses it too; after the views that fill the composer from it.
  if (!sent->draftsWatch && home.drafts) {
    const std::weak_ptr<SentText> weak = sent;
    sent->draftsWatch = QObject::connect(
        home.drafts.data(), &CubitBase::stateChanged, home.drafts.data(),
        [weak] {
          if (const SentTextPtr s = weak.lock()) cleanPosted(s);
        },
        Qt::QueuedConnection);
  }
}

QCoro::Task<> ChatWidgetMixin::dropFromServerDraft(SentTextPtr sent, qint64 draftId, QString rest) {
  static QHash<QString, int> drops;
  const QString name = sent->localId.isEmpty() ? homeName(sent->home) : sent->localId;
  // Counted before the edit: with a limit of 3, the first three calls go through and the fourth
  // returns. The counts last for the whole run.
  if (++drops[name] > kDraftDrops) co_return;
  QPointer<DraftsCubit> drafts = sent->home.drafts;
  if (!drafts) co_return;
  sent->dropping = true;
  auto task = drafts->editDraft(draftId, std::move(rest), sent->home.organization);
  co_await std::move(task);
  sent->dropping = false;
}

bool ChatWidgetMixin::takeOutSent(const SentTextPtr& sent) {
  if (MessagesSelectCubit* select = selectCubit(); select && !sent->forwardedIds.isEmpty() && forwardCount() > 0) {
    QList<qint64> waiting;
    for (const MessageEntity& message : select->state().selectedMessages) waiting.append(message.id);
    if (waiting == sent->forwardedIds) select->clearForwardMessages();
  }
  // During an edit the field holds the message being edited and the conversation's own text waits
  // in aside_, so the sent text is looked for there.
  if (isEditing()) {
    if (!aside_) return false;
    const std::optional<QString> rest = withoutSent(aside_->text, sent->text);
    if (!rest) return false;
    aside_->text = *rest;
    aside_->selectionBase = aside_->selectionExtent = int(rest->size());
    return true;
  }
  const std::optional<QString> rest = withoutSent(controller_.text(), sent->text);
  if (!rest) return false;
  controller_.setValue(*rest, int(rest->size()), int(rest->size()));
  if (rest->isEmpty()) {
    draftSent(sent->home);
  } else {
    keepLocally(*rest);
  }
  return true;
}

// Finds the given-back, unconfirmed send that this composer still holds. A send with text is
// recognized by that text at the top, whatever is being forwarded; one without text needs the same
// forwarded ids in the same order. The earliest match in the list wins.
ChatWidgetMixin::SentTextPtr ChatWidgetMixin::heldSent() const {
  const QString text = controller_.text();
  QList<qint64> waiting;
  if (select_ && forwardCount() > 0) {
    for (const MessageEntity& message : select_->state().selectedMessages) waiting.append(message.id);
  }
  for (const SentTextPtr& s : sentTexts()) {
    if (!s->givenBack || s->posted || !shows(s->home)) continue;
    const bool holds = s->text.isEmpty() ? !s->forwardedIds.isEmpty() && waiting == s->forwardedIds
                                         : withoutSent(text, s->text).has_value();
    if (holds) return s;
  }
  return nullptr;
}

// Asks the server whether the message is there. True and false are answers; nullopt means not
// known, for instance because the composer shows another conversation or there is no content to
// search for.
QCoro::Task<std::optional<bool>> ChatWidgetMixin::checkSent(SentTextPtr sent) {
  ChatCubitMixin* m = mixin();
  if (!m || sent->content.isEmpty() || !shows(sent->home) || !holderShowsTarget()) co_return std::nullopt;
  if (const ChannelChatCubit* c = channel(); c && !c->state().channel) co_return std::nullopt;
  sent->checking = true;
  auto task = m->findSent(sent->content, sent->sinceId, myUserId_);
  const std::optional<bool> found = co_await std::move(task);
  // From here on the entry is used and no member of the composer, which may be gone after the
  // wait.
  sent->checking = false;
  // Wherever the user is by now.
  if (found && *found) sentArrived(sent);
  co_return found;
}

void ChatWidgetMixin::followOpenedSends() {
  const FailedSendHome home = failedSendHome();
  if (home.key.isEmpty() || !organization_) return;
  const QString name = homeName(home);
  if (home.store) {
    // Kept by an earlier run: their texts came back with the conversation's.
    for (const LocalDraftStore::SentRecord& record : home.store->sentRecords(home.owner, home.key)) {
      // A later opening in the same run meets entries it already has. The attempt's id is compared
      // too, since localId is copied from the attempt only when it settles or is stored.
      const bool known = std::any_of(sentTexts().cbegin(), sentTexts().cend(), [&](const SentTextPtr& s) {
        return s->localId == record.localId || (s->attempt && s->attempt->localId == record.localId);
      });
      if (known) continue;
      auto s = std::make_shared<SentText>();
      s->home = home;
      s->text = record.text;
      s->localId = record.localId;
      s->content = record.content;
      s->sinceId = record.sinceId;
      s->posted = record.posted;
      // The restored text is already part of the conversation's text, so a confirmation must take
      // it out and not merely drop the entry.
      s->givenBack = true;
      sentTexts().append(s);
    }
  }
  bool unconfirmed = false;
  const QList<SentTextPtr> all = sentTexts();
  for (const SentTextPtr& s : all) {
    if (homeName(s->home) != name) continue;
    if (s->posted) {
      cleanPosted(s);
    } else if (s->givenBack) {
      unconfirmed = true;
    }
  }
  openCheckDue_ = unconfirmed;
  checkOpenedSends();
}

// While the holder or the channel is not ready, this returns with the flag still set and has to be
// called again. Once it gets through, the flag is cleared, so one opening starts one round of
// checks.
void ChatWidgetMixin::checkOpenedSends() {
  // Once the holder shows the conversation.
  if (!openCheckDue_ || !holderShowsTarget()) return;
  if (const ChannelChatCubit* c = channel(); c && !c->state().channel) return;
  openCheckDue_ = false;
  // Captures nothing on purpose: parameters are copied into the coroutine, while captures would go
  // with the closure when this method returns.
  auto check = [](QPointer<ChatWidgetMixin> self, SentTextPtr sent) -> QCoro::Task<> {
    auto checking = self->checkSent(sent);
    const std::optional<bool> found = co_await std::move(checking);
    // Not there, and its text is gone from the composer: nothing waits on it any more.
    if (self && found && !*found && self->shows(sent->home) && !self->isEditing() &&
        !withoutSent(self->controller_.text(), sent->text)) {
      forgetSent(sent);
    }
  };
  const QList<SentTextPtr> all = sentTexts();
  for (const SentTextPtr& s : all) {
    if (!shows(s->home) || !s->givenBack || s->posted || s->checking || (s->attempt && s->attempt->isOpen())) continue;
    spawn(check(this, s), "ChatWidgetMixin::checkOpenedSends");
  }
}

void ChatWidgetMixin::storeSent(const FailedSendHome& home) {
  if (!home.store || home.key.isEmpty()) return;
  const QString name = homeName(home);
  QList<LocalDraftStore::SentRecord> records;
  for (const SentTextPtr& s : sentTexts()) {
    if (homeName(s->home) != name) continue;
    takeFromAttempt(s->localId, s->content, s->sinceId, s->attempt.get());
    if (s->content.isEmpty()) continue;
    records.append({s->localId, s->text, s->content, s->sinceId, s->posted});
  }
  home.store->setSentRecords(home.owner, home.key, records);
}

void ChatWidgetMixin::keepSentOnQuit() {
  QSet<QString> stored;
  const QList<SentTextPtr> all = sentTexts();
  for (const SentTextPtr& s : all) {
    takeFromAttempt(s->localId, s->content, s->sinceId, s->attempt.get());
    const FailedSendHome& home = s->home;
    if (s->content.isEmpty() || !home.store || home.key.isEmpty()) continue;
    if (!s->givenBack && !s->posted && !s->text.isEmpty()) {
      // Still on its way: its text waits above the conversation's, until the server is asked.
      // The two together were typed over no one server draft: which one is not said.
      const std::optional<LocalDraftStore::Entry> entry = home.store->entry(home.owner, home.key);
      const QString kept = entry ? entry->text : QString();
      // A text already at the top is not added twice. With "A" on its way and "B" kept, the stored
      // text becomes "A\nB", which withoutSent can later cut back to "B".
      if (!withoutSent(kept, s->text)) {
        const QString merged = kept.isEmpty() ? s->text : s->text + QLatin1Char('\n') + kept;
        home.store->setText(home.owner, home.key, merged);
      }
      s->keptAtQuit = true;
    }
    const QString name = homeName(home);
    if (stored.contains(name)) continue;
    stored.insert(name);
    storeSent(home);
  }
}

// The first close during uploads is refused with a notice; the next one passes if the same names
// are still running. After a refusal for a.pdf a second try goes through, but if b.png has joined,
// it is refused once more.
bool ChatWidgetMixin::allowCloseWithUploads() {
  static QStringList warnedOf;
  const QStringList names = ChatCubitMixin::runningUploads();
  if (names.isEmpty() || names == warnedOf) return true;
  warnedOf = names;
  const QString notice = t().input.uploadsStopOnClose(names.join(QStringLiteral(", ")));
  SnackBars::instance()->showWhenShown([notice] { return notice; });
  return false;
}

// allowClose is asked first: when it refuses, the upload notice is not shown and its one warning
// is not used up.
bool ChatWidgetMixin::allowQuit() { return allowClose() && allowCloseWithUploads(); }
