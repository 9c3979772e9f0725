// Two organizations on two development servers, one of them frozen (SIGSTOP:
// connections are accepted, nothing answers), over the real container: a real
// SQLite file, the real Secret Service, real HTTP. Removing an organization
// takes its key, drafts and rows with it; a switch to the silent one or a start
// with it selected shows its reason, never the other organization's user or chats;
// a switch between two answering ones asks the new one for its drafts once.

#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "data/database/app_database.h"
#include "data/organizations/tables/organizations_table.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "features/app/app_holders.h"
#include "features/app/navigation_scaffold.h"
#include "features/authentication/auth_cubit.h"
#include "features/drafts/drafts_cubit.h"
#include "features/drafts/local_draft_store.h"
#include "features/messenger/messenger_cubit.h"
#include "features/messenger/messenger_view_state.h"
#include "features/organizations/organization_list_model.h"
#include "features/organizations/organizations_cubit.h"
#include "features/profile/profile_cubit.h"
#include "features/real_time/real_time_cubit.h"
#include "services/real_time/multi_polling_service.h"
#include "services/token_storage/secure_store.h"
#include "services/token_storage/secure_token_storage.h"
#include "startup/dependencies/configure_dependencies.h"
#include "startup/startup.h"

#include "support/app_holders_settle.h"
#include "support/await.h"
#include "support/devserver.h"
#include "support/test_core_module.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::DevServer;
using testing_support::waitUntil;

namespace {

bool secretServiceRunning() {
  auto bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() &&
         bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

// The test's stores in a temporary folder; the credentials in the Secret Service,
// under a service name of the test's own.
class KeyringCoreModule : public testing_support::TestCoreModule {
 public:
  KeyringCoreModule(QString folder, QString service)
      : TestCoreModule(std::move(folder)), service_(std::move(service)) {}
  std::shared_ptr<SecureStore> secureStore() override { return std::make_shared<KeychainSecureStore>(service_); }

 private:
  QString service_;
};

class OrganizationsSilentServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!secretServiceRunning()) GTEST_SKIP() << "no Secret Service on the session bus";
    saved_ = {AppConstants::baseUrl, AppConstants::selectedOrganizationId};
    await(configureDependencies(Container::instance(), std::make_shared<KeyringCoreModule>(folder_.path(), service_)));
    Container& c = Container::instance();
    talking_.id = await(c.get<AddOrganizationUseCase>()->call({"Talking", "", talking_.server.baseUrl(), {}})).id;
    silent_.id = await(c.get<AddOrganizationUseCase>()->call({"Silent", "", silent_.server.baseUrl(), {}})).id;
    // Different users on the two servers: a name tells whose data is shown.
    for (Organization* o : {&talking_, &silent_}) {
      const auto user = o->server.user(o->email);
      await(c.get<TokenStorage>()->saveToken(o->server.baseUrl(), user.email, user.apiKey));
    }
  }

  void TearDown() override {
    talking_.server.resume();
    silent_.server.resume();
    scaffold_.reset();
    view_.reset();
    if (Container::instance().isRegistered<AuthCubit>()) {
      testing_support::settleAppHolders();
      // Ends as the program does: the connections stopped, the requests the silent
      // server held cancelled, so nothing keeps the client (and its callers) alive.
      shutdownApp();
    }
    AppConstants::baseUrl = saved_.first;
    AppConstants::selectedOrganizationId = saved_.second;
  }

  // Starts as the program does with `selected` selected: the sign-in check, the
  // shell's first data (connections, own user, drafts), then the home screen.
  void start(qint64 selected) {
    Container& c = Container::instance();
    c.get<PreferenceStore>()->setInt("selectedOrganizationId", selected);
    AppHolders* holders = AppHolders::instance();
    auth_ = holders->get<AuthCubit>();
    organizations_ = holders->get<OrganizationsCubit>();
    profile_ = holders->get<ProfileCubit>();
    messenger_ = holders->get<MessengerCubit>();
    ASSERT_TRUE(waitUntil([&] { return !auth_->state().isPending && auth_->state().isAuthorized; }, 10s));
    scaffold_ = std::make_unique<NavigationScaffold>(ScaffoldActions::fromContainer(), nullptr, nullptr);
    scaffold_->start();
    view_ = std::make_unique<MessengerViewState>();
    ASSERT_TRUE(waitUntil([&] { return scaffold_->isContentReady(); }, 20s));
    view_->componentComplete();
  }

  OrganizationEntity organization(qint64 id) {
    for (const auto& o : organizations_->state().organizations) {
      if (o.id == id) return o;
    }
    throw std::runtime_error("not listed");
  }

  // Names of the chats the home shows, and the own user's, as the screen reads them.
  QStringList chatTitles() const {
    QStringList titles;
    for (const auto& chat : messenger_->state().chats) titles.append(chat.displayTitle);
    return titles;
  }
  QString shownUser() const { return profile_->hasUser() ? profile_->fullName() : QString(); }

  struct Organization {
    QString email;
    DevServer server;
    qint64 id = -1;
  };

  QTemporaryDir folder_;
  const QString service_ = QStringLiteral("Tavrel test %1").arg(QUuid::createUuid().toString(QUuid::Id128));
  std::pair<QString, std::optional<qint64>> saved_;
  Organization talking_{QStringLiteral("iago@tavrel.test")};
  Organization silent_{QStringLiteral("othello@tavrel.test")};
  AuthCubit* auth_ = nullptr;
  OrganizationsCubit* organizations_ = nullptr;
  ProfileCubit* profile_ = nullptr;
  MessengerCubit* messenger_ = nullptr;
  std::unique_ptr<NavigationScaffold> scaffold_;
  std::unique_ptr<MessengerViewState> view_;
};

}  // namespace

TEST_F(OrganizationsSilentServerTest, RemovingTakesTheKeyDraftsAndRowsAndTheLastLeavesNothingCurrent) {
  ASSERT_NO_FATAL_FAILURE(start(talking_.id));
  ASSERT_TRUE(waitUntil([&] { return !chatTitles().isEmpty(); }, 15s));
  Container& c = Container::instance();
  auto drafts = c.get<LocalDraftStore>();
  auto db = c.get<AppDatabase>();
  const QString key = LocalDraftStore::channelKey(1, QStringLiteral("lunch"));
  for (const Organization* o : {&talking_, &silent_}) {
    drafts->setText({o->server.baseUrl()}, key, QStringLiteral("draft of %1").arg(o->id));
    await(db->execute(QStringLiteral("INSERT INTO folders (uuid, title, system_type, organization_id) "
                                     "VALUES (?, 't', 'custom', ?)"),
                      {QUuid::createUuid().toString(), o->id}));
  }
  const auto rowsOf = [&](qint64 id) {
    return await(db->selectFirst(QStringLiteral("SELECT COUNT(*) FROM folders WHERE organization_id = ?"), {id},
                                 [](const SqlRow& row) { return row.integer(0); }))
        .value_or(-1);
  };
  // A store of its own reads the Secret Service afresh, without the program's cache.
  const auto keyringHolds = [&](const Organization& o) {
    SecureTokenStorage fresh(std::make_shared<KeychainSecureStore>(service_));
    return await(fresh.getToken(o.server.baseUrl())).has_value() ||
           await(fresh.scopes()).contains(o.server.baseUrl());
  };
  ASSERT_TRUE(keyringHolds(silent_));
  ASSERT_EQ(rowsOf(silent_.id), 1);

  const qint64 talkingRows = rowsOf(talking_.id);
  // The background one is removed while its server gives no answer.
  silent_.server.pause();
  struct Removal {
    const char* what;
    Organization* removed;
    Organization* stays;  // none: it was the last
  };
  for (const Removal& row : {Removal{"a background one", &silent_, &talking_}, Removal{"the last", &talking_, nullptr}}) {
    SCOPED_TRACE(row.what);
    QElapsedTimer took;
    took.start();
    await(organizations_->removeOrganization(row.removed->id), 60s);
    // The removal gives a silent server a few seconds; a busy machine may stretch that, a wait
    // on the server itself would not end.
    EXPECT_LT(took.elapsed(), 30'000) << "the removal waited for a silent server";
    EXPECT_FALSE(keyringHolds(*row.removed));
    EXPECT_EQ(drafts->text({row.removed->server.baseUrl()}, key), std::nullopt);
    EXPECT_EQ(rowsOf(row.removed->id), 0);
    if (row.stays) {
      EXPECT_TRUE(keyringHolds(*row.stays));
      EXPECT_TRUE(drafts->text({row.stays->server.baseUrl()}, key).has_value());
      EXPECT_EQ(rowsOf(row.stays->id), talkingRows);
      EXPECT_EQ(AppConstants::selectedOrganizationId, row.stays->id);
      EXPECT_TRUE(auth_->state().isAuthorized);
    } else {
      // Nothing is current, and the sign-in starts again at the link.
      EXPECT_EQ(AppConstants::selectedOrganizationId, std::nullopt);
      EXPECT_TRUE(AppConstants::baseUrl.isEmpty());
      EXPECT_FALSE(auth_->state().isAuthorized);
      EXPECT_FALSE(auth_->state().hasBaseUrl);
      EXPECT_EQ(shownUser(), QString());
      EXPECT_TRUE(waitUntil([&] { return organizations_->state().organizations.isEmpty(); }));
      EXPECT_EQ(organizations_->state().selectedOrganizationId, std::nullopt);
    }
  }

  // A removed organization's link added again is a new sign-in: the password is asked
  // for, and its server never sees the old key.
  silent_.server.resume();
  silent_.server.clearRequests();
  await(organizations_->addOrganization(silent_.server.baseUrl()), 30s);
  ASSERT_TRUE(waitUntil([&] { return organizations_->state().organizations.size() == 1; }));
  EXPECT_EQ(AppConstants::selectedOrganizationId, organizations_->state().organizations.first().id);
  EXPECT_TRUE(waitUntil([&] { return !auth_->state().isPending; }));
  EXPECT_FALSE(auth_->state().isAuthorized);
  int keyed = 0;
  for (const auto& request : silent_.server.requests()) {
    if (request.toObject()["headers"].toObject().contains("authorization")) ++keyed;
  }
  EXPECT_EQ(keyed, 0);
}

// One server under two spellings of its address. A link that differs only in letter case
// goes to the organization stored under it; two rows an older version made for two users
// of that server keep their composer texts apart, and signing out of one leaves the
// other's texts and key.
TEST_F(OrganizationsSilentServerTest, TwoSpellingsOfOneServerKeepTwoUsersApart) {
  ASSERT_NO_FATAL_FAILURE(start(talking_.id));
  Container& c = Container::instance();
  const QString plain = talking_.server.baseUrl();
  const QString shouted = plain.left(plain.indexOf(QLatin1Char(':'))).toUpper() + plain.mid(plain.indexOf(QLatin1Char(':')));
  ASSERT_NE(shouted, plain);
  const auto stored = [&] { return await(c.get<GetAllOrganizationsUseCase>()->call()).size(); };
  await(organizations_->addOrganization(shouted + QLatin1Char('/')), 30s);
  EXPECT_EQ(stored(), 2);
  EXPECT_EQ(AppConstants::selectedOrganizationId, talking_.id);
  EXPECT_EQ(AppConstants::baseUrl, plain);
  EXPECT_TRUE(auth_->state().isAuthorized);

  // The second row an older version made, for another user of the same server.
  auto db = c.get<AppDatabase>();
  const qint64 shoutedId = await(db->run([shouted](SqlConnection& conn) {
    return conn.insert(OrganizationsCompanion::insert(QStringLiteral("Shouted"), QString(), shouted));
  }));
  const auto ann = talking_.server.user(talking_.email);
  const auto bob = talking_.server.user(QStringLiteral("othello@tavrel.test"));
  await(c.get<TokenStorage>()->saveToken(shouted, bob.email, bob.apiKey));
  auto local = c.get<LocalDraftStore>();
  const QString key = LocalDraftStore::channelKey(1, QStringLiteral("two spellings"));
  const LocalDraftStore::Owner annOwner{plain, ann.userId, talking_.id};
  const LocalDraftStore::Owner bobOwner{shouted, bob.userId, shoutedId};
  ASSERT_TRUE(local->setText(annOwner, key, QStringLiteral("Ann's unsent words")));
  ASSERT_TRUE(local->setText(bobOwner, key, QStringLiteral("Bob's unsent words")));
  EXPECT_EQ(local->text(annOwner, key), "Ann's unsent words");
  EXPECT_EQ(local->text(bobOwner, key), "Bob's unsent words");

  // Bob signs out of his row.
  ASSERT_TRUE(waitUntil([&] { return organizations_->state().organizations.size() == 3; }));
  await(organizations_->selectOrganization(organization(shoutedId)), 30s);
  ASSERT_EQ(AppConstants::baseUrl, shouted);
  ASSERT_TRUE(auth_->state().isAuthorized);
  await(auth_->logout(), 30s);
  EXPECT_EQ(local->text(bobOwner, key), std::nullopt);
  EXPECT_EQ(local->text(annOwner, key), "Ann's unsent words");
  SecureTokenStorage fresh(std::make_shared<KeychainSecureStore>(service_));
  EXPECT_FALSE(await(fresh.getToken(shouted)).has_value());
  EXPECT_TRUE(await(fresh.getToken(plain)).has_value());
}

namespace {

// What the organization's tile shows of its connection: "", "connecting", "offline", ...
QString tileState(QObject* list, qint64 id) {
  auto* model = qobject_cast<OrganizationListModel*>(list);
  if (!model) return QStringLiteral("no list");
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex index = model->index(row);
    if (model->data(index, OrganizationListModel::IdRole).toLongLong() == id) {
      return model->data(index, OrganizationListModel::ConnectionStateRole).toString();
    }
  }
  return QStringLiteral("not listed");
}

}  // namespace

TEST_F(OrganizationsSilentServerTest, ASwitchToTheSilentOneShowsItsReasonAndNothingOfTheOther) {
  ASSERT_NO_FATAL_FAILURE(start(talking_.id));
  ASSERT_TRUE(waitUntil([&] { return !chatTitles().isEmpty() && !shownUser().isEmpty(); }, 15s));
  const QString talkingUser = shownUser();
  silent_.server.pause();

  // From the switch on, what the screen would draw after each change (once the change's
  // own turn of the event loop is over): no user or chat of the organization left.
  QStringList leaked;
  bool sawConnecting = false;
  const auto look = [&] {
    if (!shownUser().isEmpty()) leaked.append(shownUser());
    leaked.append(chatTitles());
    sawConnecting = sawConnecting || (!view_->showsNoAnswer() && view_->showsConnecting());
  };
  organizations_->selectOrganizationById(silent_.id);
  look();
  QObject guard;
  for (CubitBase* holder : std::initializer_list<CubitBase*>{profile_, messenger_, organizations_}) {
    QObject::connect(holder, &CubitBase::stateChanged, &guard, [&] { QTimer::singleShot(0, &guard, look); });
  }
  ASSERT_TRUE(waitUntil([&] { return view_->showsNoAnswer(); }, 15s));
  EXPECT_TRUE(sawConnecting);
  EXPECT_TRUE(leaked.isEmpty()) << leaked.join(", ").toStdString();
  EXPECT_EQ(organizations_->state().selectedOrganizationId, silent_.id);
  EXPECT_NE(shownUser(), talkingUser);
  QObject::disconnect(&guard, nullptr, nullptr, nullptr);
  for (CubitBase* holder : std::initializer_list<CubitBase*>{profile_, messenger_, organizations_}) {
    QObject::disconnect(holder, nullptr, &guard, nullptr);
  }

  // Once it answers again, Retry brings its own chats.
  silent_.server.resume();
  view_->retry();
  EXPECT_FALSE(view_->showsNoAnswer());
  EXPECT_TRUE(waitUntil([&] { return !chatTitles().isEmpty(); }, 15s));
  EXPECT_FALSE(view_->showsNoAnswer());
}

// The drafts of the organization switched to are asked for once, and the one left
// behind is asked for nothing more of them.
TEST_F(OrganizationsSilentServerTest, ASwitchAsksTheNewOrganizationForItsDraftsOnce) {
  ASSERT_NO_FATAL_FAILURE(start(talking_.id));
  auto* drafts = AppHolders::instance()->get<DraftsCubit>();
  ASSERT_NE(drafts, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !chatTitles().isEmpty() && drafts->state().organizationId == talking_.id; }, 15s));
  const auto draftRequests = [](const DevServer& server) {
    QStringList found;
    for (const QJsonValue& r : server.requests()) {
      const QString path = r["path"].toString();
      if (path.startsWith(QLatin1String("/api/v1/drafts"))) found.append(r["method"].toString() + ' ' + path);
    }
    return found;
  };
  talking_.server.clearRequests();
  silent_.server.clearRequests();

  organizations_->selectOrganizationById(silent_.id);
  ASSERT_TRUE(waitUntil([&] {
    return organizations_->state().selectedOrganizationId == silent_.id && !chatTitles().isEmpty() &&
           drafts->state().organizationId == silent_.id && scaffold_->isContentReady();
  }, 15s));
  // Every load the switch began has ended once the history walk has.
  ASSERT_TRUE(waitUntil([&] { return messenger_->state().foundOldestMessage; }, 15s));
  EXPECT_EQ(draftRequests(silent_.server), QStringList{QStringLiteral("GET /api/v1/drafts")});
  EXPECT_EQ(draftRequests(talking_.server), QStringList());
}

class SilentStartTest : public OrganizationsSilentServerTest, public ::testing::WithParamInterface<bool> {};

// Selected or in the background, the silent organization says so within the start-up's 15 s.
TEST_P(SilentStartTest, TheSilentOneShowsItsStateWithinTheStartupDeadline) {
  const bool silentSelected = GetParam();
  silent_.server.clearRequests();
  silent_.server.pause();
  QElapsedTimer clock;
  clock.start();
  const auto left = [&] { return std::chrono::milliseconds(std::max<qint64>(0, 15'000 - clock.elapsed())); };
  bool sawConnecting = false;
  ASSERT_NO_FATAL_FAILURE(start(silentSelected ? silent_.id : talking_.id));
  QObject* list = scaffold_->organizationList();
  QObject::connect(qobject_cast<OrganizationListModel*>(list), &QAbstractItemModel::dataChanged, [&] {
    sawConnecting = sawConnecting || tileState(list, silent_.id) == QLatin1String("connecting");
  });
  sawConnecting = sawConnecting || tileState(list, silent_.id) == QLatin1String("connecting");
  if (silentSelected) {
    EXPECT_TRUE(waitUntil([&] { return view_->showsNoAnswer(); }, left())) << clock.elapsed() << " ms";
    EXPECT_TRUE(chatTitles().isEmpty());
  } else {
    EXPECT_TRUE(waitUntil([&] { return !chatTitles().isEmpty(); }, left()));
    EXPECT_FALSE(view_->showsNoAnswer());
  }
  EXPECT_TRUE(waitUntil([&] { return tileState(list, silent_.id) == QLatin1String("noAnswer"); }, left()))
      << tileState(list, silent_.id).toStdString() << " after " << clock.elapsed() << " ms";

  if (!silentSelected) {
    EXPECT_TRUE(sawConnecting);
    return;
  }
  // Once it answers, the first page is asked for again, the newest one; never the history from its start.
  silent_.server.resume();
  view_->retry();
  EXPECT_TRUE(waitUntil([&] { return !chatTitles().isEmpty(); }, 15s));
  QStringList anchors;
  for (const auto& request : silent_.server.requests()) {
    const auto query = request.toObject()["query"].toObject();
    if (request.toObject()["path"].toString() == QLatin1String("/api/v1/messages") && !query.contains("narrow")) {
      anchors.append(query["anchor"].toString());
    }
  }
  ASSERT_FALSE(anchors.isEmpty());
  EXPECT_EQ(anchors.first(), "newest") << anchors.join(", ").toStdString();
  EXPECT_FALSE(anchors.contains("0")) << anchors.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(SelectedOrInTheBackground, SilentStartTest, ::testing::Bool());

namespace {

// The states a tile went through, each change once, in order.
class SilentTileStates {
 public:
  SilentTileStates(QObject* list, qint64 id) : list_(list), id_(id) {
    seen.append(tileState(list_, id_));
    QObject::connect(qobject_cast<OrganizationListModel*>(list_), &QAbstractItemModel::dataChanged, &guard_, [this] {
      const QString now = tileState(list_, id_);
      if (now != seen.last()) seen.append(now);
    });
  }
  QString now() const { return seen.last(); }

  QStringList seen;

 private:
  QObject* list_;
  qint64 id_;
  QObject guard_;
};

}  // namespace

// A background organization's server falls silent while the program runs: its tile says
// "Connecting..." within 15 s, then that the server does not answer (never that the network
// is gone); answering again, the same connection goes live without a new registration.
// Stopped, the server refuses connections, and the tile says so.
TEST_F(OrganizationsSilentServerTest, ABackgroundServerFallingSilentOrRefusingSaysWhichAndComesBack) {
  ASSERT_NO_FATAL_FAILURE(start(talking_.id));
  ASSERT_TRUE(waitUntil([&] { return !chatTitles().isEmpty(); }, 15s));
  QObject* list = scaffold_->organizationList();
  auto service = Container::instance().get<MultiPollingService>();
  ASSERT_TRUE(waitUntil([&] {
    const QJsonArray queues = silent_.server.queues();
    return tileState(list, silent_.id).isEmpty() && !queues.isEmpty() && queues[0].toObject()["active_polls"].toInt() == 1;
  }, 15s));
  const auto live = service->connection(silent_.id);
  ASSERT_NE(live, nullptr);

  // Frozen in the middle of a long poll.
  SilentTileStates tile(list, silent_.id);
  silent_.server.clearRequests();
  silent_.server.pause();
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(waitUntil([&] { return tile.now() == QLatin1String("connecting"); }, 15s))
      << tile.seen.join(", ").toStdString() << " after " << clock.elapsed() << " ms";
  EXPECT_TRUE(waitUntil([&] { return tile.now() == QLatin1String("noAnswer"); }, 20s))
      << tile.seen.join(", ").toStdString() << " after " << clock.elapsed() << " ms";
  EXPECT_FALSE(tile.seen.contains(QStringLiteral("offline"))) << tile.seen.join(", ").toStdString();
  // The other organization is not touched.
  EXPECT_EQ(tileState(list, talking_.id), QString());

  // Back: the same queue goes on, and a new message arrives on it.
  silent_.server.resume();
  EXPECT_TRUE(waitUntil([&] { return tile.now().isEmpty(); }, 25s)) << tile.seen.join(", ").toStdString();
  EXPECT_EQ(service->connection(silent_.id), live);
  qint64 delivered = 0;
  QObject receiver;
  QObject::connect(service.get(), &MultiPollingService::messageEventsStream, &receiver,
                   [&](std::shared_ptr<const MessageEventEntity> event) {
                     if (event->organizationId == silent_.id) delivered = event->message.id;
                   });
  const qint64 id = silent_.server.injectMessage(QJsonObject{{"sender", "iago@tavrel.test"},
                                                             {"type", "private"},
                                                             {"to", QJsonArray{"othello@tavrel.test"}},
                                                             {"content", "<p>back again</p>"}});
  EXPECT_TRUE(waitUntil([&] { return delivered == id; }, 10s));
  int registrations = 0;
  for (const QJsonValue& r : silent_.server.requests()) registrations += r["path"].toString() == "/api/v1/register";
  EXPECT_EQ(registrations, 0);

  // Stopped: connections are refused, and that is what the tile says.
  silent_.server.stop();
  EXPECT_TRUE(waitUntil([&] { return tile.now() == QLatin1String("refused"); }, 15s)) << tile.seen.join(", ").toStdString();
  EXPECT_FALSE(tile.seen.contains(QStringLiteral("offline"))) << tile.seen.join(", ").toStdString();
}

// Signing out of an organization whose server has gone silent: the key leaves the
// keyring within the few seconds a removal gives a silent server, the window keeps its
// screens (never a bare progress indicator), and the other organization is usable
// straight away.
TEST_F(OrganizationsSilentServerTest, SigningOutOfASilentOneTakesTheKeyAtOnceAndKeepsTheOtherAtHand) {
  ASSERT_NO_FATAL_FAILURE(start(silent_.id));
  ASSERT_TRUE(waitUntil([&] { return !chatTitles().isEmpty(); }, 15s));
  const auto keyHeld = [&](const Organization& o) {
    SecureTokenStorage fresh(std::make_shared<KeychainSecureStore>(service_));
    return await(fresh.getToken(o.server.baseUrl())).has_value();
  };
  ASSERT_TRUE(keyHeld(silent_));
  silent_.server.pause();

  bool bareSpinner = false;
  QObject guard;
  QObject::connect(scaffold_.get(), &NavigationScaffold::contentReadyChanged, &guard,
                   [&] { bareSpinner = bareSpinner || !scaffold_->isContentReady(); });
  bool ended = false;
  QObject::connect(auth_, &AuthCubit::operationFinished, &guard, [&](int, bool) { ended = true; });
  QElapsedTimer took;
  took.start();
  auth_->logoutAsync();
  EXPECT_TRUE(scaffold_->isContentReady());
  // The other organization while the sign-out still waits for the silent server.
  organizations_->selectOrganizationById(talking_.id);
  EXPECT_TRUE(waitUntil([&] {
    return organizations_->state().selectedOrganizationId == talking_.id && auth_->state().isAuthorized &&
           scaffold_->isContentReady();
  }, 3s));
  EXPECT_TRUE(waitUntil([&] { return !chatTitles().isEmpty() && !shownUser().isEmpty() && view_->ready(); }, 15s));
  // Its home came while the sign-out still waits on the silent server (two bounded waits
  // of three seconds): the sign-out held nothing of it.
  EXPECT_FALSE(ended) << "the other organization's home waited " << took.elapsed() << " ms, until the sign-out ended";
  // Three seconds for the silent server, then the key goes; a busy machine may stretch that,
  // a wait on the server itself takes 15 s or more.
  EXPECT_TRUE(waitUntil([&] { return !keyHeld(silent_); }, 9s)) << "the key stayed while the server was silent";
  EXPECT_TRUE(waitUntil([&] { return ended; }, 9s));
  EXPECT_LT(took.elapsed(), 12'000);
  EXPECT_FALSE(bareSpinner);
  // The one signed out stays signed out; the other keeps its key and its screens.
  EXPECT_FALSE(keyHeld(silent_));
  EXPECT_TRUE(keyHeld(talking_));
  EXPECT_TRUE(auth_->state().isAuthorized);
  EXPECT_FALSE(auth_->state().isPending);
}

// A start with the selected server silent: while its first data is awaited the user
// goes on to the other organization, whose screens show without the silent one's time-out.
TEST_F(OrganizationsSilentServerTest, AStartWaitingOnASilentOneLetsTheUserGoToAnother) {
  silent_.server.pause();
  Container& c = Container::instance();
  c.get<PreferenceStore>()->setInt("selectedOrganizationId", silent_.id);
  AppHolders* holders = AppHolders::instance();
  auth_ = holders->get<AuthCubit>();
  organizations_ = holders->get<OrganizationsCubit>();
  profile_ = holders->get<ProfileCubit>();
  messenger_ = holders->get<MessengerCubit>();
  ASSERT_TRUE(waitUntil([&] { return !auth_->state().isPending && auth_->state().isAuthorized; }, 10s));
  scaffold_ = std::make_unique<NavigationScaffold>(ScaffoldActions::fromContainer(), nullptr, nullptr);
  scaffold_->start();
  view_ = std::make_unique<MessengerViewState>();
  view_->componentComplete();
  ASSERT_TRUE(waitUntil([&] { return organizations_->state().organizations.size() == 2; }, 10s));
  ASSERT_FALSE(scaffold_->isContentReady());

  QElapsedTimer took;
  took.start();
  organizations_->selectOrganizationById(talking_.id);
  EXPECT_TRUE(waitUntil([&] { return scaffold_->isContentReady(); }, 5s)) << took.elapsed() << " ms";
  EXPECT_TRUE(waitUntil([&] { return !chatTitles().isEmpty(); }, 15s));
  EXPECT_EQ(AppConstants::selectedOrganizationId, talking_.id);
}

// The same sign-out against an answering server: the key leaves at once, yet the server is
// still told of the idle presence and its event queue is deleted, both with the key.
TEST_F(OrganizationsSilentServerTest, SigningOutOfAnAnsweringOneTellsItsServerWithTheKey) {
  ASSERT_NO_FATAL_FAILURE(start(talking_.id));
  const QString queue = QStringLiteral("/api/v1/events");
  ASSERT_TRUE(waitUntil([&] { return !talking_.server.queues().isEmpty(); }, 15s));
  talking_.server.clearRequests();
  await(auth_->logout(), 30s);
  // A queue still being set up when the sign-out began is deleted once it is.
  EXPECT_TRUE(waitUntil([&] { return talking_.server.queues().isEmpty(); }, 15s));
  QStringList keyed, bare;
  for (const QJsonValue& r : talking_.server.requests()) {
    const QString what = r["method"].toString() + ' ' + r["path"].toString();
    const bool withKey = r.toObject()["headers"].toObject().keys().join(',').toLower().contains("authorization");
    (withKey ? keyed : bare).append(what);
  }
  EXPECT_TRUE(keyed.contains(QStringLiteral("POST /api/v1/users/me/presence"))) << keyed.join(", ").toStdString();
  EXPECT_TRUE(keyed.contains(QStringLiteral("DELETE ") + queue)) << keyed.join(", ").toStdString();
  EXPECT_TRUE(bare.isEmpty()) << bare.join(", ").toStdString();
  SecureTokenStorage fresh(std::make_shared<KeychainSecureStore>(service_));
  EXPECT_FALSE(await(fresh.getToken(talking_.server.baseUrl())).has_value());
  EXPECT_FALSE(auth_->state().isAuthorized);
}
