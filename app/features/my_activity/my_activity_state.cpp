/*
 * Keeps the counts and the current entry for the personal lists in step with three state holders,
 * and turns a tap on an entry into navigation. The holders come from setHolders or, failing that,
 * from componentComplete; both lead through watch, which subscribes to them, into refreshCounts,
 * which recomputes the published values at each state change. The mention count is cached under a
 * key describing the lists it was counted from, so key and count must change together. open reads
 * the same holders and picks between a section beside the chat list and a pushed route.
 */
#include "features/my_activity/my_activity_state.h"

#include "core/config/screen_size.h"
#include "core/dependency_injection/container.h"
#include "features/conversation/open_chat_mixin.h"
#include "features/app/app_holders.h"
#include "features/drafts/drafts_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "features/profile/profile_cubit.h"
#include "navigation/app_router.h"

MyActivityState::MyActivityState(QObject* parent) : QObject(parent) {}

// Members are destroyed before the QObject base cuts its connections, so cutting them here keeps a
// holder's late signal from calling refreshCounts on a half-destroyed object.
MyActivityState::~MyActivityState() {
  for (const auto& c : connections_) disconnect(c);
}

void MyActivityState::componentComplete() {
  // Holders given through setHolders before completion win; the messenger alone decides this.
  if (holders_.messenger) return;
  AppHolders* app = AppHolders::instance();
  Holders holders;
  holders.messenger = app->shared<MessengerCubit>();
  holders.drafts = app->shared<DraftsCubit>();
  holders.profile = app->shared<ProfileCubit>();
  if (Container::instance().isRegistered<OpenChatMixin>()) holders.openChat = Container::instance().get<OpenChatMixin>();
  setHolders(std::move(holders));
}

void MyActivityState::setHolders(Holders holders) {
  holders_ = std::move(holders);
  watch();
  // The default key has size -1, which no real list has, so the next refresh counts everything
  // instead of reusing the old messenger's number.
  mentionsKey_ = {};
  refreshCounts();
  // Emitted even if refreshCounts found nothing new or has already emitted, so bindings are read
  // again after a change of holders.
  Q_EMIT countsChanged();
}

void MyActivityState::watch() {
  // The connections belong to the previous holders; left in place, they would keep triggering
  // recounts after a swap.
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  for (CubitBase* holder :
       std::initializer_list<CubitBase*>{holders_.messenger.get(), holders_.drafts.get(), holders_.profile.get()}) {
    if (holder) connections_.append(connect(holder, &CubitBase::stateChanged, this, &MyActivityState::refreshCounts));
  }
}

void MyActivityState::refreshCounts() {
  int mentions = 0;
  if (holders_.messenger) {
    // A read flag always changes the unread list; a new or dropped message the loaded one.
    const MessengerState& s = holders_.messenger->state();
    const MentionsKey key{s.messages.identity(), s.messages.size(), s.unreadMessages.constData(),
                          s.unreadMessages.size()};
    // The holder signals any state change, so most of the work is avoided here: unchanged lists
    // reuse the stored count.
    if (key == mentionsKey_) {
      mentions = mentionsUnreadCount_;
    } else if (key.messages == mentionsKey_.messages && key.messagesSize > mentionsKey_.messagesSize &&
               key.unreadSize >= mentionsKey_.unreadSize && mentionsKey_.messagesSize >= 0) {
      // Messages appended to the same list (a live message): only the new ones are counted;
      // a read (an unread list that shrank) or another list counts all again.
      mentions = mentionsUnreadCount_;
      // With 200 messages counted before and 203 now, only indexes 200 to 202 are looked at. The
      // check for a size of at least 0 above keeps a freshly reset key from starting this loop at
      // -1.
      for (qsizetype i = mentionsKey_.messagesSize; i < key.messagesSize; ++i) {
        const MessageEntity& message = s.messages.at(i);
        if (message.isUnread() && message.isMentioned()) ++mentions;
      }
      mentionsKey_ = key;
    } else {
      mentionsKey_ = key;
      mentions = s.mentionsUnreadCount();
    }
  }
  const int drafts = holders_.drafts ? int(holders_.drafts->state().drafts.size()) : 0;
  // -1 stands for no loaded user, and open refuses Favorite while it holds.
  qint64 user = -1;
  if (holders_.profile && holders_.profile->state().user) user = holders_.profile->state().user->userId;
  int shown = -1;
  if (holders_.messenger) {
    const MessengerState& s = holders_.messenger->state();
    switch (s.openedSection) {
      case OpenedSection::starredMessages: shown = Starred; break;
      case OpenedSection::mentions: shown = Mentions; break;
      case OpenedSection::reactions: shown = Reactions; break;
      case OpenedSection::drafts: shown = Drafts; break;
      case OpenedSection::chat: {
        const auto self = s.mySelfChatId();
        // Another open chat leaves shown at -1: Favorite is marked just for the chat with oneself.
        if (self && s.selectedChat && s.selectedChat->chatId == *self) shown = Favorite;
        break;
      }
    }
  }
  if (mentions == mentionsUnreadCount_ && drafts == draftsCount_ && user == userId_ && shown == shownEntry_) return;
  // All four fields are stored before the one signal they share, so a slot reading any of the
  // properties sees values of the same refresh.
  mentionsUnreadCount_ = mentions;
  draftsCount_ = drafts;
  userId_ = user;
  shownEntry_ = shown;
  Q_EMIT countsChanged();
}

void MyActivityState::setWindowWidth(qreal width) {
  if (qFuzzyCompare(windowWidth_, width)) return;
  windowWidth_ = width;
  Q_EMIT windowWidthChanged();
}

void MyActivityState::setInList(bool inList) {
  if (inList_ == inList) return;
  inList_ = inList;
  // inList shares its notify signal with windowWidth, as declared in the header.
  Q_EMIT windowWidthChanged();
}

int MyActivityState::mentionsUnreadCount() const { return mentionsUnreadCount_; }

int MyActivityState::draftsCount() const { return draftsCount_; }

qint64 MyActivityState::userId() const { return userId_; }

void MyActivityState::open(int entry) {
  if (!holders_.messenger) return;
  // The router is installed on first use, so a navigator set earlier is kept.
  if (!push_) {
    push_ = [](const QString& name, const QVariantMap& params) { AppRouter::router()->pushNamed(name, params); };
  }
  // Desktop and laptop windows show the lists beside the chat list.
  const bool beside = static_cast<int>(currentSize(windowWidth_)) < static_cast<int>(ScreenSize::lTablet);
  if (entry == Favorite) {
    const qint64 user = userId();
    if (user < 0) return;
    // If the messenger state has no chat with oneself, -1 is passed on together with the user id.
    const qint64 chatId = holders_.messenger->state().mySelfChatId().value_or(-1);
    if (inList_ && !beside) {
      push_(QStringLiteral("/chat"),
            {{QStringLiteral("chatId"), QString::number(chatId)}, {QStringLiteral("userId"), QString::number(user)}});
    } else if (holders_.openChat) {
      holders_.openChat->openChat(parent(), chatId, OrderedIdSet{user});
    }
    return;
  }
  struct Target {
    OpenedSection section;
    const char* route;
  };
  static const Target targets[] = {{OpenedSection::starredMessages, "/starred"},
                                   {OpenedSection::mentions, "/mentions"},
                                   {OpenedSection::reactions, "/reactions"},
                                   {OpenedSection::drafts, "/drafts"}};
  if (entry < Starred || entry > Drafts) return;
  // The table must follow the order of Entry from Starred on: Mentions is 2, minus Starred (1)
  // gives index 1, "/mentions". The range check above keeps the index within 0 to 3.
  const Target& target = targets[entry - Starred];
  if (beside) {
    // shownEntry_ is not set here; refreshCounts derives it from openedSection when the
    // messenger's state changes.
    holders_.messenger->openSection(target.section);
  } else {
    push_(QString::fromLatin1(target.route), {});
  }
}
