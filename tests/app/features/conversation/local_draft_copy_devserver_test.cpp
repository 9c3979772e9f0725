// The composer's text kept on this computer beside the server's draft: the
// newest text whichever way this computer's clock is off, never the text of
// another organization, and a word when it can be kept nowhere.

#include "conversation_race_fixture.h"

#include "core/config/app_constants.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <sys/mount.h>
#include <unistd.h>

using namespace conversation_race_testing;
using namespace std::chrono_literals;
using testing_support::await;
using testing_support::requestsSettled;
using testing_support::waitUntil;

namespace {

// This computer's clock as the application reads it, shifted for the object's span.
class ShiftedClockForDrafts {
 public:
  explicit ShiftedClockForDrafts(qint64 seconds) { qputenv("TAVREL_CLOCK_OFFSET_S", QByteArray::number(seconds)); }
  ~ShiftedClockForDrafts() { qunsetenv("TAVREL_CLOCK_OFFSET_S"); }
};

// A folder that takes no more bytes: a small file system filled up (as root), else
// a folder the user may not write to.
class FullFolderForDrafts {
 public:
  FullFolderForDrafts() {
    if (geteuid() == 0 && ::mount("tmpfs", dir_.path().toLocal8Bit().constData(), "tmpfs", 0, "size=64k") == 0) {
      mounted_ = true;
    }
  }
  ~FullFolderForDrafts() {
    if (mounted_) ::umount2(dir_.path().toLocal8Bit().constData(), MNT_DETACH);
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  QString filePath(const QString& name) const { return dir_.filePath(name); }
  // Nothing more fits (the files already there stay readable).
  void fill() {
    if (mounted_) {
      QFile filler(dir_.filePath(QStringLiteral("filler")));
      if (filler.open(QIODevice::WriteOnly)) {
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
      }
    } else {
      QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
  }
  void free() {
    if (mounted_) {
      QFile::remove(dir_.filePath(QStringLiteral("filler")));
    } else {
      QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
  }

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
};

class LocalDraftCopyTest : public ConversationRaceFixture {
 protected:
  void SetUp() override {
    ConversationRaceFixture::SetUp();
    makeChannel();
    draftsRepository = std::make_shared<DraftsRepositoryImpl>(std::make_shared<DraftsRemoteDataSourceImpl>(client));
  }
  void TearDown() override {
    failDraftSaves(0);
    ConversationRaceFixture::TearDown();
  }

  // The topic's composer as a fresh start opens it: the drafts list loaded anew.
  std::unique_ptr<ChatWidgetMixin> openFresh(const QString& topic, std::shared_ptr<LocalDraftStore> store = {}) {
    drafts.reset();
    auto mixin = openTopic(kGeneral, topic);
    withDrafts(*mixin);
    if (store) mixin->setLocalDraftStore(store);
    mixin->openDraft();
    return mixin;
  }

  // The topic's server draft as the server has it now.
  std::optional<DraftEntity> serverDraftOf(const QString& topic) {
    for (const DraftEntity& d : await(GetDraftsUseCase(draftsRepository).call()).drafts) {
      if (d.topic == topic) return d;
    }
    return std::nullopt;
  }

  DraftEntity putServerDraft(const QString& topic, const QString& content) {
    DraftEntity d;
    d.type = DraftType::stream;
    d.to = {kGeneral};
    d.topic = topic;
    d.content = content;
    await(CreateDraftsUseCase(draftsRepository).call(CreateDraftsRequestEntity{{d}}));
    return *serverDraftOf(topic);
  }

  // Another device edits the draft.
  void editElsewhere(const QString& topic, const QString& content) {
    DraftEntity d = *serverDraftOf(topic);
    const qint64 id = *d.id;
    d.content = content;
    await(EditDraftUseCase(draftsRepository).call(EditDraftRequestEntity{id, d}));
  }

  // Draft saves answer 500 (`count` of them; 0 ends it).
  void failDraftSaves(int count) {
    server().call("POST", QStringLiteral("/devserver/fail_path"),
                  {{"path", "/api/v1/drafts"}, {"count", count}, {"method", "POST"}});
    if (draftsRepository) {
      for (const DraftEntity& d : await(GetDraftsUseCase(draftsRepository).call()).drafts) {
        server().call("POST", QStringLiteral("/devserver/fail_path"),
                      {{"path", QStringLiteral("/api/v1/drafts/%1").arg(*d.id)}, {"count", count}, {"method", "PATCH"}});
      }
    }
  }

  LocalDraftStore::Owner own() const { return {AppConstants::baseUrl, me.userId}; }
};

}  // namespace

// Typed over the server's draft while saves fail, then quit: the next start shows
// the typed text, whichever way the clock is off. Edited on another device
// meanwhile, the draft is shown too, below the text the server never had.
TEST_F(LocalDraftCopyTest, TheNewestTextIsKeptWhicheverWayTheClockIsOff) {
  struct Case {
    const char* what;
    qint64 clockOffset;
    QString elsewhere;  // the draft's edit on another device after the quit
    QString shown;
  };
  const QList<Case> cases{
      {"clock set back an hour", -3600, {}, "local edit v2"},
      {"clock an hour ahead", 3600, {}, "local edit v2"},
      {"clock set back, edited elsewhere", -3600, "phone v3", "local edit v2\nphone v3"},
      {"clock ahead, edited elsewhere", 3600, "phone v3", "local edit v2\nphone v3"},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString topic = QStringLiteral("clock %1").arg(++row);
    const ShiftedClockForDrafts clock(c.clockOffset);
    putServerDraft(topic, "server draft v1");
    auto view = openFresh(topic);
    ASSERT_EQ(view->messageController()->text(), "server draft v1");
    failDraftSaves(1000);
    type(*view, "local edit v2");
    view->leaveDraft();
    ASSERT_TRUE(requestsSettled());
    ASSERT_EQ(serverDraftOf(topic)->content, "server draft v1");
    view.reset();
    failDraftSaves(0);
    if (!c.elsewhere.isEmpty()) editElsewhere(topic, c.elsewhere);

    view = openFresh(topic);
    EXPECT_EQ(view->messageController()->text(), c.shown);
    EXPECT_EQ(local->text(own(), LocalDraftStore::channelKey(kGeneral, topic)), c.shown);
    // Left again, the server holds it and the copy here has done its work.
    view->leaveDraft();
    EXPECT_TRUE(waitUntil([&] { return serverDraftOf(topic)->content == c.shown; }));
    EXPECT_TRUE(waitUntil([&] { return !local->text(own(), LocalDraftStore::channelKey(kGeneral, topic)); }));
    view.reset();
    view = openFresh(topic);
    EXPECT_EQ(view->messageController()->text(), c.shown);
  }
}

// A local copy that is not this organization's is never shown in its composer:
// another server's under the same conversation key, another user's on this server,
// and what an older version kept under a row id the database has given again.
TEST_F(LocalDraftCopyTest, AnotherOrganizationsCopyIsNeverShown) {
  const QString topic = QStringLiteral("kept apart");
  const QString key = LocalDraftStore::channelKey(kGeneral, topic);
  const QString foreign = QStringLiteral("A-ONLY LOCAL DRAFT 7781");
  struct Case {
    const char* what;
    std::function<void(LocalDraftStore&, const QString& file)> keep;
    QString shown;
  };
  // An older version's entry: text under "org<row id>", its time beside it.
  const auto rowIdEntry = [&](const QString& file) {
    QSettings ini(file, QSettings::IniFormat);
    ini.setValue(QStringLiteral("org%1/%2").arg(organizationId).arg(key), "s:" + foreign);
    ini.setValue(QStringLiteral("org%1_at/%2").arg(organizationId).arg(key), "i:1");
    ini.sync();
  };
  const QList<Case> cases{
      {"another server",
       [&](LocalDraftStore& s, const QString&) { s.setText({"https://a.tavrel.test", me.userId}, key, foreign); }, ""},
      {"another user of this server",
       [&](LocalDraftStore& s, const QString&) { s.setText({AppConstants::baseUrl, me.userId + 1000}, key, foreign); },
       ""},
      {"an older version's row id, the database set aside since",
       [&](LocalDraftStore& s, const QString& file) {
         rowIdEntry(file);
         // The first list after the start is a new database's: empty. The row id comes back later.
         LocalDraftStore(file).adoptRowIds({});
         LocalDraftStore(file).adoptRowIds({{organizationId, AppConstants::baseUrl}});
         (void)s;
       },
       ""},
      {"an older version's row id, its row still there",
       [&](LocalDraftStore& s, const QString& file) {
         rowIdEntry(file);
         LocalDraftStore(file).adoptRowIds({{organizationId, AppConstants::baseUrl}});
         (void)s;
       },
       foreign},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString file = folder.filePath(QStringLiteral("kept_apart_%1.ini").arg(++row));
    {
      LocalDraftStore writer(file);
      c.keep(writer, file);
    }
    auto store = std::make_shared<LocalDraftStore>(file);
    auto view = openFresh(topic, store);
    EXPECT_EQ(view->messageController()->text(), c.shown);
    // Left, only what was shown becomes the server's draft; another's text stays where it was.
    view->leaveDraft();
    ASSERT_TRUE(requestsSettled());
    const auto saved = serverDraftOf(topic);
    EXPECT_EQ(saved ? saved->content : QString(), c.shown);
    if (saved) await(DeleteDraftUseCase(draftsRepository).call(*saved->id));
    if (c.shown.isEmpty() && row <= 2) {
      const LocalDraftStore::Owner theirs =
          row == 1 ? LocalDraftStore::Owner{"https://a.tavrel.test", me.userId} : LocalDraftStore::Owner{AppConstants::baseUrl, me.userId + 1000};
      EXPECT_EQ(store->text(theirs, key), foreign);
    }
  }
}

// The data folder full and the server's draft saves failing: the user is told
// while the text is still in the composer; left anyway, it is said again and
// comes back when the conversation opens; the window's first close is refused
// with a word. Once the disk has room, the text is kept and all is quiet.
TEST_F(LocalDraftCopyTest, ATextKeptNowhereIsSaidAndStaysInTheComposer) {
  FullFolderForDrafts full;
  auto store = std::make_shared<LocalDraftStore>(full.filePath(QStringLiteral("local_drafts.ini")));
  const QString topic = QStringLiteral("full disk");
  auto view = openFresh(topic, store);
  full.fill();
  failDraftSaves(1000);

  QSignalSpy notices(view.get(), &ChatWidgetMixin::noticeShown);
  type(*view, "nowhere to go");
  // The pause in typing finds it kept nowhere.
  ASSERT_TRUE(waitUntil([&] { return view->textUnkept(); }, 15s));
  EXPECT_EQ(view->messageController()->text(), "nowhere to go");
  ASSERT_FALSE(notices.isEmpty());
  EXPECT_EQ(notices.last().first().toString(), t().drafts.keptNowhere);
  EXPECT_TRUE(ChatWidgetMixin::hasUnkeptText());

  view->leaveDraft();
  ASSERT_TRUE(requestsSettled());
  view.reset();
  ASSERT_TRUE(waitUntil([] { return ChatWidgetMixin::hasUnkeptText(); }));
  EXPECT_FALSE(ChatWidgetMixin::allowClose());
  EXPECT_TRUE(ChatWidgetMixin::allowClose());  // told once; a second close quits

  view = openFresh(topic, store);
  EXPECT_EQ(view->messageController()->text(), "nowhere to go");

  full.free();
  failDraftSaves(0);
  type(*view, "nowhere to go, now kept");
  ASSERT_TRUE(waitUntil([&] { return store->text(own(), LocalDraftStore::channelKey(kGeneral, topic)) == "nowhere to go, now kept"; }, 15s));
  EXPECT_FALSE(view->textUnkept());
  EXPECT_FALSE(ChatWidgetMixin::hasUnkeptText());
  view->leaveDraft();
  EXPECT_TRUE(waitUntil([&] { return serverDraftOf(topic) && serverDraftOf(topic)->content == "nowhere to go, now kept"; }));
}

// The data folder full and the server answering slowly: the pause in typing saves the
// text as the topic's server draft, and the user leaves (or sends) while that draft is
// still being created. The server ends with one draft holding the last text, or with
// none once it is sent, and the composer opens with exactly what was not sent.
TEST_F(LocalDraftCopyTest, AFullDiskLeavesOneServerDraftPerConversation) {
  FullFolderForDrafts full;
  auto store = std::make_shared<LocalDraftStore>(full.filePath(QStringLiteral("local_drafts.ini")));
  full.fill();
  const auto draftPosts = [&] {
    int posts = 0;
    for (const QJsonObject& r : requestsTo("/api/v1/drafts")) {
      posts += r["method"].toString() == "POST" && r["path"].toString() == "/api/v1/drafts";
    }
    return posts;
  };
  const auto draftsOf = [&](const QString& topic) {
    QStringList found;
    for (const DraftEntity& d : await(GetDraftsUseCase(draftsRepository).call()).drafts) {
      if (d.topic == topic) found.append(d.content);
    }
    return found;
  };
  struct Case {
    const char* what;
    bool sendWhileCreated;
  };
  for (const Case& c : {Case{"left while its draft is being created", false},
                        Case{"sent while its draft is being created", true}}) {
    SCOPED_TRACE(c.what);
    const QString topic = QString::fromLatin1(c.what);
    server().clearRequests();
    const int sentBefore = int(sends().size());
    auto view = openFresh(topic, store);
    // Created at once, answered late: the creation is under way for a while.
    hold("/api/v1/drafts", 3000, "after", "POST");
    type(*view, "typed on a full disk");
    ASSERT_TRUE(waitUntil([&] { return draftPosts() == 1; }, 15s));
    ASSERT_FALSE(drafts->getDraftForChat(std::nullopt, kGeneral, topic)) << "the creation ended before the test went on";
    if (c.sendWhileCreated) {
      await(view->sendMessage({}));
    } else {
      type(*view, "typed on a full disk, then left");
      view->leaveDraft();
    }
    const QStringList expected =
        c.sendWhileCreated ? QStringList() : QStringList{QStringLiteral("typed on a full disk, then left")};
    EXPECT_TRUE(waitUntil([&] { return requestsSettled() && draftsOf(topic) == expected; }, 15s))
        << draftsOf(topic).join(" | ").toStdString();
    hold("/api/v1/drafts", 0, "after", "POST");
    EXPECT_EQ(draftPosts(), 1);
    view.reset();

    // Opened again (as after a restart): what was not sent, and once sent, nothing.
    view = openFresh(topic, store);
    EXPECT_EQ(view->messageController()->text(), expected.isEmpty() ? QString() : expected.first());
    if (!expected.isEmpty()) {
      await(view->sendMessage({}));
      EXPECT_TRUE(waitUntil([&] { return requestsSettled() && draftsOf(topic).isEmpty(); }, 15s));
      view->leaveDraft();
      view.reset();
      view = openFresh(topic, store);
      EXPECT_EQ(view->messageController()->text(), QString());
    }
    EXPECT_EQ(int(sends().size()) - sentBefore, 1);
    view->leaveDraft();
    ASSERT_TRUE(requestsSettled());
    EXPECT_EQ(draftsOf(topic), QStringList());
  }
}
