/*
 * Turns the state of the shared messenger, connection, sign-in, settings and panel objects into
 * the values the home screen shows, and passes the user's actions on to them. Completing the
 * component fetches those objects, connects their signals and begins loading once someone is
 * signed in. refreshView compares a snapshot of the derived values with the last one and signals
 * only a difference. The load flags and the run counter are shared by the sign-in, organization
 * and connection handlers, so an outdated load can be told from the current one. When the window
 * crosses the width limit, a queued step moves the open conversation between the right pane and
 * pages over the shell.
 */
#include "features/messenger/messenger_view_state.h"

#include "core/async/spawn.h"
#include "core/config/screen_size.h"
#include "features/conversation/open_chat_mixin.h"
#include "domain/korvane/entities/folder_system_type.h"
#include "features/authentication/auth_cubit.h"
#include "features/app/app_holders.h"
#include "features/call/call_cubit.h"
#include "features/drafts/drafts_cubit.h"
#include "features/info_panel/info_panel_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "features/profile/profile_cubit.h"
#include "features/real_time/real_time_cubit.h"
#include "features/settings/settings_cubit.h"
#include "navigation/app_router.h"

#include <QDebug>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kMenuMargin = 8;
// Below this much room under the tap the menu opens upwards.
constexpr qreal kMenuRoomBelow = 160;
constexpr qreal kInfoPanelWidth = 315;

// The chat section gives an empty string, which tells rightPane to look at the selected chat
// instead.
QString sectionPane(OpenedSection section) {
  switch (section) {
    case OpenedSection::starredMessages:
      return QStringLiteral("starred");
    case OpenedSection::mentions:
      return QStringLiteral("mentions");
    case OpenedSection::reactions:
      return QStringLiteral("reactions");
    case OpenedSection::drafts:
      return QStringLiteral("drafts");
    case OpenedSection::chat:
      break;
  }
  return {};
}

QVariant idOrNull(const std::optional<qint64>& id) { return id ? QVariant::fromValue(*id) : QVariant(); }

QVariantList idList(const QList<qint64>& ids) {
  QVariantList out;
  out.reserve(ids.size());
  for (qint64 id : ids) out.append(QVariant::fromValue(id));
  return out;
}

// Takes the first id in the set's own order. The empty test has to come first, because first()
// must not be called on an empty list.
std::optional<qint64> firstUnread(const ChatEntity& chat) {
  if (chat.unreadMessages.isEmpty()) return std::nullopt;
  return chat.unreadMessages.toList().first();
}

}  // namespace

MessengerViewState::MenuPlacement MessengerViewState::createChatMenuPlacement(QPointF tap, qreal windowWidth,
                                                                              qreal windowHeight) {
  MenuPlacement placement;
  // Under 276 px the range is empty: the left margin wins.
  const qreal maxLeft = std::max(kMenuMargin, windowWidth - kMenuWidth - kMenuMargin);
  // std::clamp is undefined when its upper bound lies below the lower one; the max above rules
  // that out for narrow windows.
  placement.left = std::clamp(tap.x(), kMenuMargin, maxLeft);
  // In a window 800 high a tap at 600 leaves 800 - 600 - 8 = 192, more than 160, so the menu opens
  // down with top 600. A tap at 640 leaves 152, so it opens upwards with bottom 160, measured from
  // the lower edge.
  placement.opensDown = windowHeight - tap.y() - kMenuMargin > kMenuRoomBelow;
  if (placement.opensDown) {
    placement.top = tap.y();
  } else {
    placement.bottom = windowHeight - tap.y();
  }
  return placement;
}

// The connection comes first, then the width. In the wide layout only the folder index matters and
// the topics sheet has no say; in the narrow one it is the other way round.
QString MessengerViewState::appBarTitleKind(bool connecting, bool wide, int selectedFolderIndex, bool isTopicsOpen) {
  if (connecting) return QStringLiteral("connecting");
  if (wide) return selectedFolderIndex != 0 ? QStringLiteral("folder") : QStringLiteral("chatsAndChannels");
  return isTopicsOpen ? QStringLiteral("chat") : QStringLiteral("messenger");
}

bool MessengerViewState::leadingShowsBack(bool isTopicsOpen, qreal dismissProgress) {
  // The back sign stays for the first quarter of the dismiss drag: progress 0.25 still shows it,
  // 0.26 does not.
  return isTopicsOpen && std::clamp(dismissProgress, 0.0, 1.0) <= 0.25;
}

qreal MessengerViewState::leadingTurnFor(bool isTopicsOpen, qreal dismissProgress) {
  if (!isTopicsOpen) return 0;
  // The turn follows the drag and stops at a half: progress 0.3 gives 0.3, progress 0.8 gives 0.5.
  return std::min(std::clamp(dismissProgress, 0.0, 1.0), 0.5);
}

MessengerViewState::MessengerViewState(QObject* parent) : QObject(parent) {}

MessengerViewState::~MessengerViewState() {
  // The connected lambdas use the members. QObject's own destructor would cut the connections only
  // after those members are gone, so a signal sent while they are being destroyed could still
  // reach a lambda.
  for (const auto& c : connections_) disconnect(c);
}

void MessengerViewState::componentComplete() {
  // A messenger that is already present keeps the whole set of holders as it is; it alone decides
  // whether the shared ones are fetched.
  if (!holders_.messenger) {
    AppHolders* app = AppHolders::instance();
    holders_.messenger = app->shared<MessengerCubit>();
    holders_.infoPanel = app->shared<InfoPanelCubit>();
    holders_.call = app->shared<CallCubit>();
    holders_.realTime = app->shared<RealTimeCubit>();
    holders_.drafts = app->shared<DraftsCubit>();
    holders_.settings = app->shared<SettingsCubit>();
    holders_.organizations = app->shared<OrganizationsCubit>();
    holders_.profile = app->shared<ProfileCubit>();
    holders_.auth = app->shared<AuthCubit>();
    // Fetched only when registered. Without it openChat stays empty, and in the narrow layout a
    // tapped direct chat opens nothing.
    if (Container::instance().isRegistered<OpenChatMixin>()) holders_.openChat = Container::instance().get<OpenChatMixin>();
    holders_.router = AppRouter::router();
  }
  start();
}

void MessengerViewState::start() {
  // Runs once. A second pass would connect each signal again and handle every change twice.
  if (started_ || !holders_.messenger) return;
  started_ = true;
  // The layout at the start counts as already handed over, so only a later crossing of the width
  // limit moves a conversation.
  handedOverWide_ = wide();
  MessengerCubit* messenger = holders_.messenger.get();
  if (holders_.organizations) lastOrganizationId_ = holders_.organizations->state().selectedOrganizationId;
  // The shell builds the home before anyone signs in: signed out, the loads
  // would only earn a 401 and a sign-out of the organization being entered.
  beginLoading();

  // The baseline for refreshView: the next change is measured against the values as they stand
  // once loading has begun.
  lastViewValues_ = viewValues();
  auto changed = [this] { refreshView(); };
  connections_.append(connect(messenger, &CubitBase::stateChanged, this, [this] {
    // The panel follows the chat before the values are compared, so they are read with the panel
    // already on the new chat's kind.
    followInfoPanel();
    refreshView();
  }));
  // The topics sheet of a channel deleted or left elsewhere closes with its selection.
  connections_.append(connect(messenger, &MessengerCubit::firstPageFailedChanged, this, changed));
  connections_.append(connect(messenger, &MessengerCubit::channelsRemoved, this, [this] {
    if (isTopicsOpen_ && !holders_.messenger->state().selectedChat) setTopics(false, 0);
  }));
  if (holders_.realTime) {
    // The starting point for onRealTimeState, which looks for the step from not active to active.
    selectedActive_ = holders_.realTime->state().connectionStatus() == ConnectionStatus::active;
    connections_.append(
        connect(holders_.realTime.get(), &CubitBase::stateChanged, this, [this] { onRealTimeState(); }));
  }
  if (holders_.auth) keyringLocked_ = holders_.auth->state().keyringLocked;
  // For these holders a refresh is enough, while those connected below need steps of their own. A
  // null holder is skipped.
  for (CubitBase* holder : std::initializer_list<CubitBase*>{holders_.infoPanel.get(),
                                                               holders_.drafts.get(), holders_.profile.get()}) {
    if (holder) connections_.append(connect(holder, &CubitBase::stateChanged, this, changed));
  }
  if (holders_.auth) {
    connections_.append(connect(holders_.auth.get(), &CubitBase::stateChanged, this, [this] { onAuthState(); }));
  }
  if (holders_.organizations) {
    connections_.append(
        connect(holders_.organizations.get(), &CubitBase::stateChanged, this, [this] { onOrganizationsState(); }));
  }
  if (holders_.settings) {
    connections_.append(
        connect(holders_.settings.get(), &CubitBase::stateChanged, this, [this] { onSettingsState(); }));
  }
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connections_.append(connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
      if (s == Qt::ApplicationActive) onResumed();
    }));
  }
}

bool MessengerViewState::signedIn() const {
  // With no sign-in holder there is nothing to wait for, so loading may go ahead.
  if (!holders_.auth) return true;
  const AuthState& auth = holders_.auth->state();
  // Two sources are compared below: the organizations holder says which one is selected, the
  // sign-in state says which one it describes. With 5 selected and the sign-in state still naming
  // 3 the answer is false until both say 5. If either id is unset, that last test passes.
  const std::optional<qint64> selected =
      holders_.organizations ? holders_.organizations->state().selectedOrganizationId : std::nullopt;
  // Another organization's sign-out, still waiting on its server, holds nothing here.
  if (!auth.isAuthorized || auth.isPendingFor(selected)) return false;
  // While a switch runs, the sign-in state still speaks of the organization left behind.
  return !selected || !auth.selectedOrganization || auth.selectedOrganization->id == *selected;
}

void MessengerViewState::beginLoading() {
  if (loading_ || !signedIn()) return;
  // Means that loading has begun for the present sign-in, not that a request is running: it stays
  // set after the data has arrived and is cleared when the sign-in is found missing.
  loading_ = true;
  // Passed on before the loads start, because getInitialData looks for a warm-up under the
  // messenger's own organization id.
  if (lastOrganizationId_) holders_.messenger->syncSelectedOrganization(*lastOrganizationId_);
  applySortingPreferences();
  checkUser();
  spawn(getInitialData(), "MessengerViewState::getInitialData");
}

void MessengerViewState::onAuthState() {
  // The keyring was unlocked: what failed without the key is asked for again.
  const bool unlocked = keyringLocked_ && !holders_.auth->state().keyringLocked;
  // Stored ahead of the returns below, so the next signal is compared with this one whichever way
  // the method ends.
  keyringLocked_ = holders_.auth->state().keyringLocked;
  // Reloads only a home that had begun loading before. One that had not goes on to beginLoading at
  // the end.
  if (unlocked && loading_ && signedIn()) {
    reload(false);
    return;
  }
  if (!signedIn()) {
    // The next sign-in loads afresh; a load still running is left to end unseen.
    if (loading_) ++initialDataRun_;
    loading_ = false;
    return;
  }
  if (loading_) return;
  // Read afresh for beginLoading. If the organizations signal for the same id comes later,
  // onOrganizationsState finds no change and does not load a second time.
  if (holders_.organizations) lastOrganizationId_ = holders_.organizations->state().selectedOrganizationId;
  beginLoading();
}

QCoro::Task<> MessengerViewState::getInitialData() {
  // Each call takes a new number and only the latest may finish. With runs 4 and 5 both waiting,
  // run 4 finds 5 in the counter after its loads and leaves the view alone. Sign-out handlers
  // raise the counter for the same effect without starting a run.
  const quint64 run = ++initialDataRun_;
  setReady(false);
  // Taken before the first wait, since this object may be destroyed while the loads run. The
  // shared pointers keep the messenger and the drafts alive until the coroutine ends, and self
  // tells whether the members may still be used.
  QPointer<MessengerViewState> self(this);
  std::shared_ptr<MessengerCubit> messenger = holders_.messenger;
  std::shared_ptr<DraftsCubit> drafts = holders_.drafts;
  // The three loads run together; each catches its own failures. The folders and
  // the first page may have begun while the splash was up.
  std::optional<QCoro::Task<>> folders, messages;
  if (messenger->hasWarmUp(messenger->organizationId())) {
    // The warm-up stands for both the folders and the first page, so folders stays empty in this
    // branch and is skipped when waiting.
    messages.emplace(messenger->awaitWarmUp());
  } else {
    folders.emplace(messenger->loadFolders());
    messages.emplace(messenger->getInitialMessages());
  }
  std::optional<QCoro::Task<>> draftsLoad;
  if (drafts) draftsLoad.emplace(drafts->getDraftsAtStart(DraftsCubit::homeStart));
  // QCoro tasks start when they are created, so waiting for them in turn takes about as long as
  // the slowest one, not the sum of the three.
  if (folders) co_await std::move(*folders);
  co_await std::move(*messages);
  if (draftsLoad) co_await std::move(*draftsLoad);
  // The pointer is tested first, because the counter can be read only from a live object.
  if (!self || run != self->initialDataRun_) co_return;
  // Cleared before the refresh: while it is set, showsNoAnswer stays false and a failed retry
  // would show nothing.
  self->retrying_ = false;
  self->setReady(true);
  self->refreshView();
  // The rest of the history loads on its own, after the home is ready. The messenger goes in as a
  // parameter because parameters are kept in the coroutine's frame, while a capture would be lost
  // with the temporary lambda at the first wait.
  spawn(
      [](std::shared_ptr<MessengerCubit> messenger) -> QCoro::Task<> {
        auto history = messenger->lazyLoadAllMessages();
        co_await std::move(history);
      }(messenger),
      "MessengerCubit::lazyLoadAllMessages");
}

void MessengerViewState::retry() { reload(true); }

void MessengerViewState::reload(bool reconnect) {
  if (!loading_ || !holders_.messenger) return;
  // Set before the refresh so that the no-answer notice goes at once; getInitialData clears it
  // when the latest run ends.
  retrying_ = true;
  refreshView();
  spawn(getInitialData(), "MessengerViewState::getInitialData");
  // The own user failed with the first page: the chip and the direct chats' names need it.
  if (holders_.profile && !holders_.profile->state().user) {
    spawn(holders_.profile->getOwnUser(), "ProfileCubit::getOwnUser");
  }
  // Only the user's own retry asks for the connection too. Reloads set off by the connection's
  // return or by the unlocked keyring pass false.
  if (reconnect && holders_.realTime) spawn(holders_.realTime->ensureConnection(), "RealTimeCubit::ensureConnection");
}

void MessengerViewState::onRealTimeState() {
  refreshView();
  const bool active = holders_.realTime->state().connectionStatus() == ConnectionStatus::active;
  // True only on the step from not active to active, so further signals from a connection that
  // stays up do not load again.
  const bool cameBack = active && !selectedActive_;
  selectedActive_ = active;
  // The server answers again after the first page got no answer: the home loads by itself.
  if (cameBack && loading_ && !retrying_ && holders_.messenger->firstPageFailed()) reload(false);
}

void MessengerViewState::setReady(bool ready) {
  if (ready_ == ready) return;
  ready_ = ready;
  Q_EMIT readyChanged();
  // showsConnecting depends on ready_, so the derived values have to be compared again.
  if (started_) refreshView();
}

void MessengerViewState::onOrganizationsState() {
  const std::optional<qint64> id = holders_.organizations->state().selectedOrganizationId;
  // The holder signals other state changes as well; only a different selected id starts the switch
  // below.
  if (id == lastOrganizationId_) return;
  lastOrganizationId_ = id;
  retrying_ = false;
  // The state is reset before the new loads start, so that nothing they bring is wiped by it. No
  // selection is passed on as -1.
  holders_.messenger->resetState(id.value_or(-1));
  holders_.messenger->searchChats(QString());
  searchQuery_.clear();
  Q_EMIT searchFieldCleared();
  Q_EMIT searchChanged();
  // The pending order and the open sheet belong to the organization left behind.
  endPinOrdering();
  setTopics(false, 0);
  if (!signedIn()) {
    // Loaded on the sign-in instead.
    if (loading_) ++initialDataRun_;
    loading_ = false;
    return;
  }
  // Set directly and not through beginLoading, which would return at once if the organization left
  // behind had been loading already.
  loading_ = true;
  // The drafts come with the initial data, asked for once.
  spawn(getInitialData(), "MessengerViewState::getInitialData");
  if (holders_.realTime) spawn(holders_.realTime->ensureConnection(), "RealTimeCubit::ensureConnection");
  spawn(holders_.messenger->getUnreadMessages(), "MessengerCubit::getUnreadMessages");
}

void MessengerViewState::onSettingsState() {
  const auto& s = holders_.settings->state();
  // The same signal covers other settings too, so the sorting is applied again only when one of
  // these two differs from the value last applied.
  if (s.prioritizePersonalUnread == lastPrioritizePersonalUnread_ &&
      s.prioritizeUnmutedUnreadChannels == lastPrioritizeUnmutedUnreadChannels_) {
    return;
  }
  applySortingPreferences();
}

void MessengerViewState::applySortingPreferences() {
  if (!holders_.settings) return;
  const auto& s = holders_.settings->state();
  lastPrioritizePersonalUnread_ = s.prioritizePersonalUnread;
  lastPrioritizeUnmutedUnreadChannels_ = s.prioritizeUnmutedUnreadChannels;
  holders_.messenger->applyChatSortingPreferences(s.prioritizePersonalUnread, s.prioritizeUnmutedUnreadChannels);
}

void MessengerViewState::checkUser() {
  if (!holders_.messenger->state().selfUser) holders_.messenger->getUser();
}

void MessengerViewState::onResumed() {
  // Coming to the front before loading has begun asks for nothing; the first load will bring the
  // messages.
  if (!holders_.messenger || !loading_) return;
  spawn(holders_.messenger->getMessagesAfterLoseConnection(), "MessengerCubit::getMessagesAfterLoseConnection");
}

void MessengerViewState::setWindowWidth(qreal width) {
  if (qFuzzyCompare(windowWidth_, width)) return;
  // Where the keys were before the views of the new width take them.
  const bool wasWide = wide();
  windowWidth_ = width;
  // Only the first crossing since the last handover records the focus. If a wide window turns
  // narrow and then wide again before the queued call runs, the second crossing finds wasWide
  // different from handedOverWide_ and leaves the remembered item alone.
  if (started_ && wasWide == handedOverWide_ && wide() != wasWide) {
    auto* item = qobject_cast<QQuickItem*>(parent());
    focusBeforeCrossing_ = item && item->window() ? item->window()->activeFocusItem() : nullptr;
  }
  Q_EMIT layoutChanged();
  // The signal below goes out without a comparison, so the snapshot is renewed with it; otherwise
  // the next refreshView would announce the same values again.
  if (started_) lastViewValues_ = viewValues();
  Q_EMIT viewChanged();
  // Once the window's new width has reached every view.
  if (started_ && wide() != handedOverWide_) {
    // Queued, so it runs from the event loop after the signals above have been handled. Several
    // crossings can queue several calls, and handOverLayout drops those that find nothing left to
    // do.
    QMetaObject::invokeMethod(this, &MessengerViewState::handOverLayout, Qt::QueuedConnection);
  }
}

bool MessengerViewState::wide() const { return !isNarrow(currentSize(windowWidth_)); }

// A value that changes with a holder's state has to be in this list: refreshView would not notice
// a change in one left out, and the views would keep the old value. The order has no meaning
// beyond being the same on each call.
QVariantList MessengerViewState::viewValues() const {
  return {titleKind(),         titleText(),         showTitleSpinner(),   folders(),
          selectedFolderIndex(), selectedFolderUuid(), isListEmpty(),        selectedChatId(),
          selectedChatHasTopics(), selectedChannelId(), selectedChatColor(), rightPane(),
          pageKey(),           pageProperties(),    infoPanelShown(),     infoPanelOpen(),
          selfUserId(),        showsNoAnswer(),     showsConnecting()};
}

void MessengerViewState::refreshView() {
  QVariantList values = viewValues();
  if (values == lastViewValues_) return;
  // Stored before the signal, so a refresh set off by a listener compares with the new values and
  // does not signal again.
  lastViewValues_ = std::move(values);
  Q_EMIT viewChanged();
}

// App bar.

QString MessengerViewState::titleKind() const {
  // Being offline outranks reconnecting, and both outrank the titles that depend on the layout.
  if (holders_.realTime && holders_.realTime->state().isSelectedOffline()) return QStringLiteral("waitingForNetwork");
  const bool connecting = holders_.realTime && holders_.realTime->state().isSelectedReconnecting();
  return appBarTitleKind(connecting, wide(), selectedFolderIndex(), isTopicsOpen_);
}

QString MessengerViewState::titleText() const {
  if (!holders_.messenger) return {};
  const MessengerState& s = holders_.messenger->state();
  const QString kind = titleKind();
  if (kind == QLatin1String("folder")) {
    const int index = s.selectedFolderIndex;
    // The selected index is checked against the list on each read: index 2 with two folders loaded
    // gives an empty title.
    return index >= 0 && index < s.folders.size() ? s.folders[index].title : QString();
  }
  if (kind == QLatin1String("chat")) return s.selectedChat ? s.selectedChat->displayTitle : QString();
  return {};
}

bool MessengerViewState::showTitleSpinner() const {
  // A failed first page loads nothing more until it is asked for again.
  const bool loading = holders_.messenger && !holders_.messenger->state().foundOldestMessage &&
                       !holders_.messenger->firstPageFailed();
  const bool connecting = holders_.realTime && holders_.realTime->state().isSelectedReconnecting();
  // The spinner runs until the oldest message has been found, so it covers the load of the whole
  // history and not just the first page.
  return loading || connecting;
}

QVariantList MessengerViewState::folders() const {
  QVariantList out;
  if (!holders_.messenger) return out;
  for (const FolderEntity& folder : holders_.messenger->state().folders) {
    out.append(QVariantMap{{QStringLiteral("uuid"), folder.uuid},
                           {QStringLiteral("title"), folder.title},
                           {QStringLiteral("isAll"), folder.systemType == FolderSystemType::all}});
  }
  return out;
}

int MessengerViewState::selectedFolderIndex() const {
  return holders_.messenger ? holders_.messenger->state().selectedFolderIndex : 0;
}

QString MessengerViewState::selectedFolderUuid() const {
  if (!holders_.messenger) return {};
  const MessengerState& s = holders_.messenger->state();
  const int index = s.selectedFolderIndex;
  return index >= 0 && index < s.folders.size() ? s.folders[index].uuid : QString();
}

// Chat area.

bool MessengerViewState::showsNoAnswer() const {
  // The notice stays away during a retry and before loading has begun. Below, chats already listed
  // keep it away too, even when the server can't be reached.
  if (!holders_.messenger || retrying_ || !loading_) return false;
  if (!holders_.messenger->state().chats.isEmpty()) return false;
  if (holders_.messenger->firstPageFailed()) return true;
  return holders_.realTime && holders_.realTime->state().isSelectedUnreachable();
}

bool MessengerViewState::showsConnecting() const {
  return loading_ && !ready_;
}

bool MessengerViewState::isListEmpty() const {
  if (!holders_.messenger) return true;
  const MessengerState& s = holders_.messenger->state();
  // Uses the same order as shownChats in MessengerState without building the list. An empty search
  // result counts as an empty list even when the folder has chats.
  if (s.filteredChats) return s.filteredChats->isEmpty();
  if (s.filteredChatIds) {
    return std::none_of(s.chats.cbegin(), s.chats.cend(),
                        [&](const ChatEntity& chat) { return s.filteredChatIds->contains(chat.chatId); });
  }
  return s.chats.isEmpty();
}

qint64 MessengerViewState::selectedChatId() const {
  // The value -1 stands for no selected chat, as it does for a missing user in selfUserId.
  if (!holders_.messenger || !holders_.messenger->state().selectedChat) return -1;
  return holders_.messenger->state().selectedChat->chatId;
}

bool MessengerViewState::selectedChatHasTopics() const {
  // Only the presence of the topics field counts, so a chat whose topics are present but empty
  // still gives true.
  return holders_.messenger && holders_.messenger->state().selectedChat &&
         holders_.messenger->state().selectedChat->topics.has_value();
}

QVariant MessengerViewState::selectedChannelId() const {
  if (!holders_.messenger || !holders_.messenger->state().selectedChat) return {};
  return idOrNull(holders_.messenger->state().selectedChat->channelId);
}

QVariant MessengerViewState::selectedChatColor() const {
  if (!holders_.messenger || !holders_.messenger->state().selectedChat) return {};
  const std::optional<QColor> color = holders_.messenger->state().selectedChat->backgroundColor();
  return color ? QVariant(*color) : QVariant();
}

// Right pane.

QString MessengerViewState::rightPane() const {
  if (!holders_.messenger) return QStringLiteral("none");
  const MessengerState& s = holders_.messenger->state();
  const QString section = sectionPane(s.openedSection);
  if (!section.isEmpty()) return section;
  // A conversation without a chat entry is known only by its members. A selected chat takes over
  // even if usersIds still holds ids.
  if (!s.usersIds.isEmpty() && !s.selectedChat) return QStringLiteral("chat");
  if (s.selectedChat && s.selectedChat->userIds) return QStringLiteral("chat");
  if (s.selectedChat && s.selectedChat->channelId) return QStringLiteral("channelChat");
  return QStringLiteral("none");
}

QString MessengerViewState::pageKey() const {
  const QString pane = rightPane();
  // The other panes have one page each, so the pane's name is enough as the key.
  if (pane != QLatin1String("chat") && pane != QLatin1String("channelChat")) return pane;
  const MessengerState& s = holders_.messenger->state();
  if (!s.selectedChat) {
    // Keyed by the member set: every new set makes a new page.
    QStringList ids;
    for (qint64 id : s.usersIds.toList()) ids.append(QString::number(id));
    // Members 4 and 9 give "members:4,9", in the order in which the set lists them.
    return QStringLiteral("members:") + ids.join(QLatin1Char(','));
  }
  // The topic is not part of the key: choosing another topic of the same channel keeps the key and
  // reaches the page through pageProperties.
  return QStringLiteral("chat:") + QString::number(s.selectedChat->chatId);
}

QVariantMap MessengerViewState::pageProperties() const {
  const QString pane = rightPane();
  if (pane != QLatin1String("chat") && pane != QLatin1String("channelChat")) return {};
  const MessengerState& s = holders_.messenger->state();
  QVariantMap p;
  p[QStringLiteral("focusedMessageId")] = idOrNull(s.focusedMessageId);
  if (!s.selectedChat) {
    p[QStringLiteral("chatId")] = QVariant();
    p[QStringLiteral("userIds")] = idList(s.usersIds.toList());
    p[QStringLiteral("messageId")] = QVariant();
    return p;
  }
  const ChatEntity& chat = *s.selectedChat;
  p[QStringLiteral("chatId")] = QVariant::fromValue(chat.chatId);
  if (pane == QLatin1String("chat")) {
    // With a selected chat, rightPane answers "chat" only if userIds is set and "channelChat" only
    // if channelId is, so neither dereference needs a test of its own here. Changing the
    // conditions there would break this.
    p[QStringLiteral("userIds")] = idList(*chat.userIds);
    p[QStringLiteral("messageId")] = idOrNull(firstUnread(chat));
    return p;
  }
  p[QStringLiteral("channelId")] = QVariant::fromValue(*chat.channelId);
  // With a topic chosen the page gets that topic's first unread message, otherwise the first of
  // the whole channel.
  p[QStringLiteral("topicName")] = s.selectedTopic ? QVariant(*s.selectedTopic) : QVariant();
  p[QStringLiteral("messageId")] =
      idOrNull(s.selectedTopic ? chat.topicFirstUnreadMessageId(*s.selectedTopic) : firstUnread(chat));
  return p;
}

// Says whether the pane has a panel for this chat at all: a closed panel still counts.
// infoPanelOpen adds the test for closed.
bool MessengerViewState::infoPanelShown() const {
  if (!holders_.messenger || !holders_.infoPanel) return false;
  const auto& chat = holders_.messenger->state().selectedChat;
  if (!chat || (!chat->userIds && !chat->channelId)) return false;
  return holders_.infoPanel->status() != InfoPanelStatus::profileInfo;
}

bool MessengerViewState::infoPanelOpen() const {
  return infoPanelShown() && holders_.infoPanel->status() != InfoPanelStatus::closed;
}

// A press closes the panel only when it shows this kind of chat; else it opens it.
void MessengerViewState::toggleDmInfo() {
  if (!holders_.infoPanel) return;
  holders_.infoPanel->setInfoPanelState(holders_.infoPanel->status() == InfoPanelStatus::dmInfo
                                            ? InfoPanelStatus::closed
                                            : InfoPanelStatus::dmInfo);
}

void MessengerViewState::toggleChannelInfo() {
  if (!holders_.infoPanel) return;
  holders_.infoPanel->setInfoPanelState(holders_.infoPanel->status() == InfoPanelStatus::channelInfo
                                            ? InfoPanelStatus::closed
                                            : InfoPanelStatus::channelInfo);
}

// An open panel follows the chat picked: a direct chat's details beside a direct
// chat, a channel's beside a channel.
void MessengerViewState::followInfoPanel() {
  if (!holders_.infoPanel || !holders_.messenger) return;
  const InfoPanelStatus status = holders_.infoPanel->status();
  // Only a panel showing chat or channel details follows the selection; a closed one or a profile
  // stays as it is.
  if (status != InfoPanelStatus::dmInfo && status != InfoPanelStatus::channelInfo) return;
  const auto& chat = holders_.messenger->state().selectedChat;
  if (!chat) return;
  InfoPanelStatus wanted = status;
  if (chat->channelId) wanted = InfoPanelStatus::channelInfo;
  else if (chat->userIds) wanted = InfoPanelStatus::dmInfo;
  // This runs on each change of the messenger's state, so a status that already fits is not sent
  // again.
  if (wanted != status) holders_.infoPanel->followStatus(wanted);
}

void MessengerViewState::closeInfoPanel() {
  if (holders_.infoPanel) holders_.infoPanel->setInfoPanelState(InfoPanelStatus::closed);
}

qint64 MessengerViewState::selfUserId() const {
  if (!holders_.messenger || !holders_.messenger->state().selfUser) return -1;
  return holders_.messenger->state().selfUser->userId;
}

// Search.

void MessengerViewState::onSearchChanged(const QString& text) {
  if (searchQuery_ != text) {
    searchQuery_ = text;
    Q_EMIT searchChanged();
    // A search is for chats: the topics sheet of the chat chosen before would
    // cover the results, and goes blank once that chat is filtered out.
    setTopics(false, 0);
  }
  // The text is handed on even when it equals the query already held; only the signals and the
  // closing of the sheet depend on a difference.
  if (holders_.messenger) holders_.messenger->searchChats(text);
}

void MessengerViewState::clearSearch() {
  // Sent even if the query is already empty, a case in which onSearchChanged sends no signal.
  Q_EMIT searchFieldCleared();
  onSearchChanged(QString());
}

void MessengerViewState::onUserScroll(qreal delta) {
  // A positive delta hides the search and a negative one shows it. A delta of 0 or another step in
  // the same direction sends no signal.
  if (delta > 0 && isSearchVisible_) {
    isSearchVisible_ = false;
    Q_EMIT searchChanged();
  } else if (delta < 0 && !isSearchVisible_) {
    isSearchVisible_ = true;
    Q_EMIT searchChanged();
  }
}

// Chat list.

void MessengerViewState::chatTapped(qint64 chatId) {
  if (!holders_.messenger) return;
  const MessengerState& s = holders_.messenger->state();
  const auto it = std::find_if(s.chats.cbegin(), s.chats.cend(), [&](const ChatEntity& c) { return c.chatId == chatId; });
  if (it == s.chats.cend()) return;
  // A copy, because the iterator points into the messenger's state, which selectChat changes.
  const ChatEntity chat = *it;
  if (wide()) {
    holders_.messenger->selectChat(chat);
    return;
  }
  if (chat.channelId) {
    setTopics(true, 0);
    return;
  }
  if (!holders_.openChat) return;
  OrderedIdSet members;
  if (chat.userIds) {
    for (qint64 id : *chat.userIds) members.insert(id);
  }
  holders_.openChat->openChat(parent(), chat.chatId, members, firstUnread(chat));
}

void MessengerViewState::setPendingPinOrder(const QVariantList& order) {
  QList<PinnedChatOrderUpdate> updates;
  for (const QVariant& entry : order) {
    const QVariantMap map = entry.toMap();
    // QVariant conversions do not fail on a missing key: the entry then carries an empty uuid or
    // the index 0.
    updates.append({map.value(QStringLiteral("uuid")).toString(), map.value(QStringLiteral("orderIndex")).toLongLong()});
  }
  setPendingPinOrder(std::move(updates));
}

void MessengerViewState::setPendingPinOrder(QList<PinnedChatOrderUpdate> order) {
  pendingPinOrder_ = std::move(order);
  // Recorded along with the order, since another folder may be selected by the time the order is
  // saved.
  pendingPinOrderFolder_ = selectedFolderUuid();
}

// Folders.

void MessengerViewState::selectFolder(int index) {
  if (holders_.messenger) spawn(holders_.messenger->selectFolder(index), "MessengerCubit::selectFolder");
}

void MessengerViewState::handleOrderPinning(int index) {
  selectFolder(index);
  // When ordering is already on, a further call only changes the folder and sends no signal.
  if (!isPinOrdering_) {
    isPinOrdering_ = true;
    Q_EMIT pinOrderingChanged();
  }
}

void MessengerViewState::savePinnedChatOrder() {
  spawn(savePinnedChatOrderTask(), "MessengerViewState::savePinnedChatOrder");
}

QCoro::Task<> MessengerViewState::savePinnedChatOrderTask() {
  // One save at a time: a second press while the first request is waiting ends here.
  if (!isPinOrdering_ || isSavingPinOrder_) co_return;
  isSavingPinOrder_ = true;
  Q_EMIT pinOrderingChanged();
  QPointer<MessengerViewState> self(this);
  // The order goes to the folder it was dragged in.
  QString folder = pendingPinOrderFolder_;
  // A copy, because endPinOrdering clears the member, and a switch of organization can call it
  // while the request is still waiting.
  QList<PinnedChatOrderUpdate> updates = pendingPinOrder_;
  std::shared_ptr<MessengerCubit> messenger = holders_.messenger;
  if (!updates.isEmpty() && !folder.isEmpty() && messenger) {
    try {
      auto reorder = messenger->reorderPinnedChats(folder, updates);
      co_await std::move(reorder);
    } catch (const std::exception& e) {
      // A failed request is only logged. Ordering ends below either way and the pending order is
      // dropped.
      qWarning() << "pinned chat order:" << e.what();
    }
  }
  if (!self) co_return;
  // Reached with nothing to send as well, so saving without having dragged anything simply leaves
  // the ordering mode.
  self->endPinOrdering();
}

void MessengerViewState::endPinOrdering() {
  // The pending list is tested too, so an order set while ordering was off is also dropped. With
  // nothing to end, no signal is sent.
  if (!isPinOrdering_ && !isSavingPinOrder_ && pendingPinOrder_.isEmpty()) return;
  isPinOrdering_ = false;
  isSavingPinOrder_ = false;
  pendingPinOrder_.clear();
  pendingPinOrderFolder_.clear();
  Q_EMIT pinOrderingChanged();
}

// Layout changes.

namespace {

bool isInfoRoute(const QString& name) {
  return name == QLatin1String("chat-info") || name == QLatin1String("channel-info") ||
         name == QLatin1String("channel-info-member");
}

bool isConversationRoute(const QString& name) {
  return name == QLatin1String("/chat") || name == QLatin1String("/group-chat") ||
         name == QLatin1String("/channel-chat") || name == QLatin1String("/channel-chat/topic") || isInfoRoute(name);
}

std::optional<qint64> idIn(const QVariantMap& properties, const QString& key) {
  const QVariant value = properties.value(key);
  bool ok = false;
  const qint64 id = value.toLongLong(&ok);
  // toLongLong gives 0 when the value is not a number, so ok is needed to tell that from a real id
  // 0. Missing, null and unreadable values all give none.
  return value.isValid() && !value.isNull() && ok ? std::optional<qint64>(id) : std::nullopt;
}

}  // namespace

void MessengerViewState::handOverLayout() {
  // The width may have crossed back before this queued call ran; the layout is then the one
  // already handed over and nothing has to move.
  if (wide() == handedOverWide_) return;
  handedOverWide_ = wide();
  // Takes the remembered item and clears the member in one step, so the next crossing starts
  // without an old one.
  const QPointer<QQuickItem> hadKeys = std::exchange(focusBeforeCrossing_, nullptr);
  const bool handed = handedOverWide_ ? toWideLayout() : toNarrowLayout();
  // A dialog open over the home keeps the keys: the views made for the new width ask for them.
  bool inDialog = false;
  // Qt Quick puts popups under its overlay item, so finding that among the parents means the keys
  // were in a dialog.
  for (QQuickItem* at = hadKeys; at && !inDialog; at = at->parentItem()) inDialog = at->inherits("QQuickOverlay");
  // If the item was destroyed during the move, hadKeys is null, the loop above does not run and
  // inDialog stays false, so the pointer is not used here.
  if (inDialog && hadKeys->isVisible()) {
    hadKeys->forceActiveFocus();
  } else if (handed && handedOverWide_) {
    // The shell took the keys from the page that left; the conversation has them on a fresh open.
    Q_EMIT conversationFocusRequested();
  }
}

// The narrow conversation pages over the shell give way to the wide home with
// that conversation selected (its info in the panel when its info page was open).
// The topics sheet has no place there.
bool MessengerViewState::toWideLayout() {
  // Read before setTopics clears it; the branch for a bare shell needs to know whether the narrow
  // home was showing the sheet.
  const bool sheetWasOpen = isTopicsOpen_;
  setTopics(false, 0);
  AppRouter* router = holders_.router;
  if (!router || !holders_.messenger) return false;
  const std::vector<RoutePage>& pages = router->rootPages();
  if (pages.size() == 1 && pages.front().pageKey == AppRouter::kShellName) {
    // The narrow home showed no conversation (a channel left by Back stays selected): neither does the wide one.
    if (!sheetWasOpen && holders_.messenger->state().selectedChat) holders_.messenger->unselectChat();
    return false;
  }
  if (pages.size() < 2 || pages.front().pageKey != AppRouter::kShellName) return false;
  std::optional<RoutePage> conversation;
  bool info = false;
  for (std::size_t i = 1; i < pages.size(); ++i) {
    // A page of its own in both layouts (a viewer, the settings) stays where it is.
    if (!isConversationRoute(pages[i].name)) return false;
    if (isInfoRoute(pages[i].name)) {
      info = true;
    } else {
      // A copy, since the page itself goes when the stack is popped below.
      conversation = pages[i];
      // Only an info page above the last conversation counts: chat then chat-info leaves info
      // true, while a further chat on top makes it false again.
      info = false;
    }
  }
  if (!conversation) return false;
  while (router->rootPages().size() > 1) router->pop();
  if (router->currentBranch() != 1) router->goBranch(1);

  const QVariantMap& p = conversation->properties;
  const std::optional<qint64> chatId = idIn(p, QStringLiteral("chatId"));
  const std::optional<qint64> channelId = idIn(p, QStringLiteral("channelId"));
  const MessengerState& s = holders_.messenger->state();
  // If the page carries no chatId the test fails for each chat, and the code below goes on as for
  // a chat that is not listed.
  const auto it = std::find_if(s.chats.cbegin(), s.chats.cend(),
                               [&](const ChatEntity& c) { return chatId && c.chatId == *chatId; });
  if (it != s.chats.cend()) {
    const ChatEntity chat = *it;
    const QVariant topic = p.value(QStringLiteral("topicName"));
    std::optional<QString> topicName;
    // A topic counts only together with a channel id, and an empty name is taken as no topic.
    if (channelId && topic.isValid() && !topic.isNull() && !topic.toString().isEmpty()) topicName = topic.toString();
    holders_.messenger->selectChat(chat, topicName);
  } else if (!channelId) {
    // A direct conversation that is not in the list is set up again from its members. A channel
    // that is not listed selects nothing.
    OrderedIdSet members;
    for (const QVariant& id : p.value(QStringLiteral("userIds")).toList()) members.insert(id.toLongLong());
    if (!members.isEmpty()) spawn(holders_.messenger->createEmptyChat(members), "MessengerViewState::toWideLayout");
  }
  if (holders_.infoPanel) {
    const InfoPanelStatus status = holders_.infoPanel->status();
    if (info) {
      holders_.infoPanel->followStatus(channelId ? InfoPanelStatus::channelInfo : InfoPanelStatus::dmInfo);
    } else if (status == InfoPanelStatus::channelInfo || status == InfoPanelStatus::dmInfo) {
      // No info page was open, so a chat or channel panel left from before is closed; a profile
      // panel is not touched.
      holders_.infoPanel->followStatus(InfoPanelStatus::closed);
    }
  }
  return true;
}

// The conversation of the wide right pane opens as the narrow layout opens it:
// a channel's topics sheet with the page over it, a direct chat's page; an open
// info panel becomes the info page over the conversation.
bool MessengerViewState::toNarrowLayout() {
  AppRouter* router = holders_.router;
  if (!router || !holders_.messenger || !holders_.openChat) return false;
  const std::vector<RoutePage>& pages = router->rootPages();
  if (pages.size() != 1 || pages.front().pageKey != AppRouter::kShellName || router->currentBranch() != 1) return false;
  const MessengerState& s = holders_.messenger->state();
  // Other sections, and conversations known only by their members, have no page made for them
  // here.
  if (s.openedSection != OpenedSection::chat || !s.selectedChat) return false;
  const ChatEntity chat = *s.selectedChat;
  // The chat is copied and the panel read up front, so the steps below do not depend on what
  // opening a page does to the state.
  const bool panel = infoPanelOpen();
  QObject* context = parent();
  if (chat.channelId) {
    const std::optional<QString> topic = s.selectedTopic;
    const std::optional<qint64> messageId = topic ? chat.topicFirstUnreadMessageId(*topic) : firstUnread(chat);
    setTopics(true, 0);
    holders_.openChat->openChannel(context, *chat.channelId, topic, messageId);
  } else if (chat.userIds) {
    OrderedIdSet members;
    for (qint64 id : *chat.userIds) members.insert(id);
    holders_.openChat->openChat(context, chat.chatId, members, firstUnread(chat));
  } else {
    return false;
  }
  // Two root pages mean that the conversation did open over the shell; without it the info page
  // would have nothing beneath it.
  if (panel && router->rootPages().size() == 2) {
    // The path is built on the current location: "/chat" would become "/chat/chat_info".
    router->push(router->location() + (chat.channelId ? QStringLiteral("/channel_info") : QStringLiteral("/chat_info")));
  }
  return true;
}

// Topics sheet.

void MessengerViewState::setTopics(bool open, qreal progress) {
  if (isTopicsOpen_ == open && topicsDismissProgress_ == progress) return;
  isTopicsOpen_ = open;
  topicsDismissProgress_ = progress;
  Q_EMIT topicsChanged();
  // As in setWindowWidth, the signal goes out without a comparison, so the snapshot is renewed
  // with it.
  if (started_) lastViewValues_ = viewValues();
  Q_EMIT viewChanged();
}

void MessengerViewState::closeTopics() {
  setTopics(false, 0);
  // Unlike handleBack and topicsDismissed, which only close the sheet, this drops the selection
  // too.
  if (holders_.messenger) holders_.messenger->unselectChat();
}

bool MessengerViewState::handleBack() {
  // False tells the caller that there was no sheet to close and the press was not used here.
  if (!isTopicsOpen_) return false;
  setTopics(false, 0);
  return true;
}

void MessengerViewState::topicsDismissed() { setTopics(false, 0); }

void MessengerViewState::setTopicsDismissProgress(qreal progress) {
  const qreal p = std::clamp(progress, 0.0, 1.0);
  // Steps below 0.001 are dropped, which spares the views a signal for tiny movements. The
  // comparison is with the last value kept, so a slow drag adds up: after 0.4, a value of 0.4003
  // is ignored and 0.402 goes through.
  if (std::abs(p - topicsDismissProgress_) < 0.001) return;
  setTopics(isTopicsOpen_, p);
}

// Create-chat menu.

QVariantMap MessengerViewState::createChatMenuAt(qreal x, qreal y, qreal windowWidth, qreal windowHeight) const {
  const MenuPlacement p = createChatMenuPlacement(QPointF(x, y), windowWidth, windowHeight);
  // Only the edge that applies is put in: top when the menu opens down, bottom when it opens
  // upwards.
  QVariantMap out{{QStringLiteral("left"), p.left}, {QStringLiteral("opensDown"), p.opensDown}};
  if (p.opensDown) {
    out[QStringLiteral("top")] = p.top;
  } else {
    out[QStringLiteral("bottom")] = p.bottom;
  }
  return out;
}

// Call dock.

void MessengerViewState::reportCallDockRect(const QRectF& rect) {
  // An empty rectangle is ignored and does not clear the dock; that goes through
  // clearDockRectIfNeeded.
  if (rect.isEmpty()) return;
  if (lastDockRect_ && *lastDockRect_ == rect) return;
  lastDockRect_ = rect;
  if (holders_.call) holders_.call->updateDockRect(rect);
}

void MessengerViewState::clearDockRectIfNeeded() {
  if (!lastDockRect_) return;
  // Forgotten here so that the same rectangle, reported again later, is not taken for a repeat and
  // does reach the call.
  lastDockRect_.reset();
  if (holders_.call) holders_.call->updateDockRect(std::nullopt);
}

void MessengerViewState::returnToCall() {
  if (holders_.call) holders_.call->restoreCall();
}
