/*
 * Connects an activity page to its list holder, the own user's profile and the list model.
 * componentComplete() fills in what the page was not given, and start() launches the first load
 * once a holder exists and, for reactions, the own user id is known. From then on each state
 * change of the holder runs feedList(), which passes changed messages to the model, while the
 * model's loader and loadMore() ask the holder for older pages.
 */
#include "features/activity/activity_view_state.h"

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "features/app/app_holders.h"
#include "features/messages/messages_list_model.h"
#include "features/profile/profile_cubit.h"

#include <QDebug>
#include <QQmlEngine>

namespace {

// Null when the type is not registered or its creation throws; the page then has no holder and
// start() ends the loading display.
template <class T>
std::shared_ptr<ActivityListCubit> make() {
  Container& container = Container::instance();
  if (!container.isRegistered<T>()) return nullptr;
  try {
    return container.get<T>();
  } catch (const std::exception& e) {
    qWarning() << "activity list: no holder:" << e.what();
    return nullptr;
  }
}

// The weak pointer lives in the coroutine itself, so a holder that is already gone means no
// request. Requests for newer messages end at once, since only older pages are loaded here.
QCoro::Task<> loadOlder(QPointer<ActivityListCubit> cubit, bool newer) {
  if (newer || !cubit) co_return;
  auto task = cubit->loadMoreMessages();
  co_await std::move(task);
}

}  // namespace

ActivityViewState::ActivityViewState(QObject* parent) : QObject(parent) {}

// A running first load shares the alive_ flag and sees it turn false. Only a holder made here is
// closed; one given through setCubit() stays open for its owner.
ActivityViewState::~ActivityViewState() {
  *alive_ = false;
  if (profileState_) disconnect(profileState_);
  if (cubitState_) disconnect(cubitState_);
  if (owned_) owned_->close();
}

void ActivityViewState::setKind(Kind kind) {
  if (kind_ == kind) return;
  kind_ = kind;
  Q_EMIT kindChanged();
}

void ActivityViewState::setCubit(ActivityListCubit* cubit) {
  // Once the first load has started, the holder can no longer be exchanged.
  if (cubit_ == cubit || started_) return;
  if (cubitState_) disconnect(cubitState_);
  cubit_ = cubit;
  lastFed_.clear();
  if (cubit) cubitState_ = connect(cubit, &CubitBase::stateChanged, this, &ActivityViewState::feedList);
  Q_EMIT cubitChanged();
  feedList();
}

QObject* ActivityViewState::profile() const { return profile_; }

void ActivityViewState::setProfile(QObject* profile) {
  // Passing null does not count as given, so componentComplete() still falls back to the
  // application's profile.
  if (profile) profileGiven_ = true;
  auto* cubit = qobject_cast<ProfileCubit*>(profile);
  if (profile_ == cubit) return;
  if (profileState_) disconnect(profileState_);
  profile_ = cubit;
  if (cubit) profileState_ = connect(cubit, &CubitBase::stateChanged, this, &ActivityViewState::readOwnUserId);
  readOwnUserId();
}

QObject* ActivityViewState::listModel() const { return listModel_; }

void ActivityViewState::setListModel(QObject* model) {
  auto* list = qobject_cast<MessagesListModel*>(model);
  if (listModel_ == list) return;
  listModel_ = list;
  lastFed_.clear();
  if (list) {
    list->setOwnUserId(ownUserId_);
    // The holder is read when the list asks: it may be given after the list.
    list->setLoader([self = QPointer<ActivityViewState>(this)](bool newer) {
      // If the model outlives this object, self is null and the loader finishes without a request.
      return loadOlder(self ? self->cubit() : nullptr, newer);
    });
  }
  Q_EMIT listModelChanged();
  feedList();
}

void ActivityViewState::componentComplete() {
  complete_ = true;
  if (!profileGiven_) setProfile(AppHolders::instance()->get<ProfileCubit>());
  if (!cubit_) {
    switch (kind_) {
      case Starred: owned_ = make<StarredCubit>(); break;
      case Mentions: owned_ = make<MentionsCubit>(); break;
      case Reactions: owned_ = make<ReactionsCubit>(); break;
    }
    if (owned_) {
      // The shared pointer owns the holder, so the QML engine must not delete it.
      QQmlEngine::setObjectOwnership(owned_.get(), QQmlEngine::CppOwnership);
      setCubit(owned_.get());
    }
  }
  start();
}

void ActivityViewState::readOwnUserId() {
  const qint64 id = profile_ && profile_->state().user ? profile_->state().user->userId : -1;
  if (id != ownUserId_) {
    ownUserId_ = id;
    if (listModel_) listModel_->setOwnUserId(id);
    Q_EMIT ownUserIdChanged();
  }
  // For reactions this is the retry: each profile change tries again until the id is known and the
  // load has started.
  if (complete_ && !started_) start();
}

void ActivityViewState::start() {
  if (started_) return;
  if (!cubit_) {
    // Nothing to load: the empty text.
    if (loading_) {
      loading_ = false;
      Q_EMIT loadingChanged();
    }
    return;
  }
  // The reactions list asks for the own user's messages, so it waits until the user is known.
  if (kind_ == Reactions && ownUserId_ < 0) return;
  // Set before the load runs, so a profile change during it does not start a second one.
  started_ = true;
  spawn(runFirstLoad(), "ActivityViewState::runFirstLoad");
}

QCoro::Task<> ActivityViewState::runFirstLoad() {
  // The coroutine holds its own reference to the flag and can read it after this object is
  // destroyed.
  const std::shared_ptr<bool> alive = alive_;
  QPointer<ActivityListCubit> cubit = cubit_;
  // The reactions overload also stores the sender id, without which its narrow() gives no terms.
  if (auto* reactions = qobject_cast<ReactionsCubit*>(cubit.get())) {
    auto task = reactions->getMessages(ownUserId_);
    co_await std::move(task);
  } else {
    auto task = cubit->getMessages();
    co_await std::move(task);
  }
  if (!*alive) co_return;
  loading_ = false;
  Q_EMIT loadingChanged();
}

void ActivityViewState::loadMore() { spawn(loadOlder(cubit_, false), "ActivityViewState::loadMore"); }

QVariantMap ActivityViewState::placeholder(bool isMe) {
  const MessageEntity fake = MessageEntity::fake(std::nullopt, isMe);
  return {{QStringLiteral("senderFullName"), fake.senderFullName}, {QStringLiteral("content"), fake.content}};
}

void ActivityViewState::feedList() {
  if (!listModel_ || !cubit_) return;
  const QList<MessageEntity>& messages = cubit_->state().messages;
  // Rows change by id; an unchanged list is not diffed again.
  if (messages.isSharedWith(lastFed_) && messages.size() == lastFed_.size()) return;
  lastFed_ = messages;
  listModel_->setMessages(messages);
}
