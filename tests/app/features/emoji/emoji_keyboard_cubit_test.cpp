/*
 * Tests the emoji keyboard's state holder: which emoji an organization's server offers, what they
 * are called there, and whether the keyboard shows and how high. Most tests select an
 * organization, await getEmojiForOrganization and read the codes and the name map from the state.
 * Organizations live in a real database, and address changes reach the cubit through a watch on
 * it, so tests wait until the organizations list shows a change before relying on it. The emoji
 * lists come from a scripted repository, except in the last test, which fetches them from a
 * development server.
 */
#include "features/emoji/emoji_keyboard_cubit.h"
#include "features/emoji/emoji_set.h"

#include "../../services/real_time/real_time_harness.h"
#include "../notifications/notification_fakes.h"

#include "data/organizations/repositories_impl/organizations_repository_impl.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "features/organizations/organizations_cubit.h"
#include "services/organizations/organization_switcher_service.h"
#include "support/await.h"
#include "support/devserver.h"

#include <QTest>

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include <chrono>
#include "support/test_paths.h"

using testing_support::await;
using testing_support::waitUntil;

namespace {

// Emoji lists by URL; a URL containing "slow" answers after a while, "fail" fails.
class ScriptedEmojiRepository : public OrganizationsRepositoryImpl {
 public:
  ScriptedEmojiRepository() : OrganizationsRepositoryImpl(nullptr, nullptr) {}

  // The URL is noted before the delay and the failure, so "requested" counts attempts and not
  // answers. An address without a scripted list gives an empty one. The URL is taken by value
  // because it is still needed after the suspension.
  QCoro::Task<ServerEmojiListEntity> getOrganizationEmojiList(QString url) override {
    requested.append(url);
    if (url.contains(QStringLiteral("slow"))) co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    if (url.contains(QStringLiteral("fail"))) throw std::runtime_error("emoji server down");
    co_return lists.value(url);
  }

  QHash<QString, ServerEmojiListEntity> lists;
  QStringList requested;
};

// Fills the place of the switching service without doing anything; tests choose the organization
// through select().
class NullSwitcher : public OrganizationSwitcherService {
 public:
  NullSwitcher() : OrganizationSwitcherService(nullptr) {}
  QCoro::Task<> selectOrganization(OrganizationEntity) override { co_return; }
};

// The real organizations list over a real database; the selection is set directly.
class SelectableOrganizationsCubit : public OrganizationsCubit {
 public:
  using OrganizationsCubit::OrganizationsCubit;
  // Copies the state and changes only the selection, so the organizations already delivered by the
  // watch stay in place.
  void select(std::optional<qint64> id) {
    OrganizationsState next = state();
    next.selectedOrganizationId = id;
    emitState(std::move(next));
  }
};

// Keeps codes exactly as written, so two spellings of one emoji remain two entries.
ServerEmojiListEntity list(std::initializer_list<std::pair<const char*, QStringList>> entries) {
  ServerEmojiListEntity out;
  for (const auto& [code, names] : entries) out.emojis.append(ServerEmojiEntity{QString::fromLatin1(code), names});
  return out;
}

class EmojiKeyboardCubitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order fixes what ids[n] stands for in the tests: 0 answers at once, 1 answers late, 2
    // has a blank address and 3 has none.
    for (const char* url : {"https://one.tavrel.test", "https://two.tavrel.test", "https://blank.tavrel.test",
                            "https://none.tavrel.test"}) {
      ids.append(harness.addOrganization(QString::fromLatin1(url)));
    }
    setEmojiUrl(ids[0], "https://one.tavrel.test/emoji");
    setEmojiUrl(ids[1], "https://two.tavrel.test/slow");
    setEmojiUrl(ids[2], "   ");
    organizations = std::make_shared<SelectableOrganizationsCubit>(
        std::make_shared<WatchOrganizationsUseCase>(harness.organizations), nullptr, nullptr, nullptr,
        std::make_shared<NullSwitcher>(), harness.service(), std::make_shared<notification_testing::FakeProfileCubit>(),
        nullptr);
    // The watch delivers in its own time. Without this wait a test could select an organization
    // whose address the cubit cannot see yet.
    ASSERT_TRUE(waitUntil([&] {
      const auto& all = organizations->state().organizations;
      return all.size() == 4 && all[1].emojiServerUrl.has_value();
    }));
    // Mixes spellings on purpose: upper and lower case of one code, a variation selector, leading
    // zeros and a code that is not hexadecimal.
    repository->lists.insert(QStringLiteral("https://one.tavrel.test/emoji"),
                             list({{"1F600", {"grinning"}},
                                   {"1f600", {"grinning_face", "grin"}},
                                   {"2764-fe0f", {"heart"}},
                                   {"0023-20E3", {"hash"}},
                                   {"zzz", {"custom_zzz"}},
                                   {"1f44d", {"+1", "thumbs_up"}}}));
    repository->lists.insert(QStringLiteral("https://two.tavrel.test/slow"), list({{"1f680", {"rocket"}}}));
    cubit = std::make_shared<EmojiKeyboardCubit>(organizations,
                                                 std::make_shared<GetOrganizationEmojiListUseCase>(repository));
  }

  // Writes to the database only; the organizations cubit learns of it later through its watch.
  void setEmojiUrl(qint64 id, const char* url) {
    await(UpdateOrganizationEmojiServerUrlUseCase(harness.organizations).call(QString::fromLatin1(url), id));
  }

  QSet<QString> codes() const { return cubit->state().organizationEmojiCodes; }

  // Declared first and so destroyed last, after the cubits that work on its database.
  real_time_testing::Harness harness;
  QList<qint64> ids;
  std::shared_ptr<SelectableOrganizationsCubit> organizations;
  std::shared_ptr<ScriptedEmojiRepository> repository = std::make_shared<ScriptedEmojiRepository>();
  std::shared_ptr<EmojiKeyboardCubit> cubit;
};

}  // namespace

TEST(EmojiCodes, Normalisation) {
  struct Case {
    const char* code;
    const char* expected;
  };
  // A code is trimmed, lowercased and split at dashes. Empty parts and the selectors fe0e and fe0f
  // are dropped, and leading zeros go, so "0023-20E3" becomes "23-20e3". One part that is not
  // plain hexadecimal, a 0x prefix included, empties the whole result.
  const Case cases[] = {
      {"1F44D", "1f44d"},   {"2764-FE0F", "2764"},   {"0023-20E3", "23-20e3"}, {"  1f600 ", "1f600"},
      {"1f441-fe0e", "1f441"}, {"zzz", ""},          {"1f44d-xyz", ""},       {"", ""},
      {"   ", ""},          {"1f3f3--200d-1f308", "1f3f3-200d-1f308"},       {"-1f600-", "1f600"},
      {"0x1f600", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizeEmojiCode(QString::fromLatin1(c.code)), QString::fromLatin1(c.expected)) << c.code;
  }
}

TEST_F(EmojiKeyboardCubitTest, LoadsTheSelectedOrganizationsEmoji) {
  organizations->select(ids[0]);
  await(cubit->getEmojiForOrganization());
  // Six entries give four codes: 1F600 and 1f600 fall together, and zzz has no normalized form.
  EXPECT_EQ(codes(), (QSet<QString>{"1f600", "2764", "23-20e3", "1f44d"}));
  const auto& map = cubit->state().emojiMap;
  EXPECT_EQ(map.size(), 6);  // both spellings of 1f600 and the non-hexadecimal code stay
  EXPECT_EQ(map.value(QStringLiteral("zzz")), QStringList{"custom_zzz"});
  // The map is keyed by the server's own spelling, so the names listed under 1F600 are not mixed
  // in.
  EXPECT_EQ(map.value(QStringLiteral("1f600")), (QStringList{"grinning_face", "grin"}));

  struct Case {
    const char* emoji;
    const char* expected;
  };
  // The first of several names is used, so 1f44d gives "+1" and not "thumbs_up". The rocket is not
  // in this list and falls back to the picker's name.
  const Case names[] = {
      {"😀", "grinning_face"},  // the exact code first
      {"❤️", "heart"},          // the server wrote 2764-fe0f
      {"#️⃣", "hash"},         // and 0023-20E3
      {"👍", "+1"},
      {"🚀", "picker_name"},
  };
  for (const Case& c : names) {
    EXPECT_EQ(cubit->serverNameFor(QString::fromUtf8(c.emoji), QStringLiteral("picker_name")),
              QString::fromLatin1(c.expected))
        << c.emoji;
  }
}

TEST_F(EmojiKeyboardCubitTest, WithoutAUsableUrlTheCodesEmptyButTheMapStays) {
  organizations->select(ids[0]);
  await(cubit->getEmojiForOrganization());
  const auto map = cubit->state().emojiMap;
  struct Case {
    const char* label;
    std::optional<qint64> selected;
  };
  const Case cases[] = {
      {"blank URL", ids[2]},
      {"no URL", ids[3]},
      {"no selection", std::nullopt},
      {"unknown organization", 9999},
  };
  for (const Case& c : cases) {
    // Each round starts from loaded codes again; otherwise the emptiness left by the previous case
    // would pass for this one's result.
    organizations->select(ids[0]);
    await(cubit->getEmojiForOrganization());
    ASSERT_FALSE(codes().isEmpty());
    organizations->select(c.selected);
    await(cubit->getEmojiForOrganization());
    EXPECT_TRUE(codes().isEmpty()) << c.label;
    // The map loaded for the first organization remains, so names can still be looked up in it.
    EXPECT_EQ(cubit->state().emojiMap, map) << c.label;
  }
  // A blank address is turned away before any request is made.
  EXPECT_FALSE(repository->requested.contains(QStringLiteral("   ")));
}

// After the first sign-in the list's address is stored only once the event queue is
// made, after the sign-in asked for the emoji: they load then.
TEST_F(EmojiKeyboardCubitTest, TheEmojiLoadOnceTheirAddressArrives) {
  organizations->select(ids[3]);
  await(cubit->getEmojiForOrganization());
  ASSERT_TRUE(codes().isEmpty());
  setEmojiUrl(ids[3], "https://one.tavrel.test/emoji");
  // No further call is made here: the cubit loads by itself once the watch reports the address of
  // the selected organization.
  EXPECT_TRUE(waitUntil([&] { return codes() == QSet<QString>{"1f600", "2764", "23-20e3", "1f44d"}; }));
  // Another organization's address changes nothing here.
  const qsizetype asked = repository->requested.size();
  setEmojiUrl(ids[1], "https://two.tavrel.test/slow2");
  // First the change must have reached the organizations list, then pending events are run, so a
  // wrongly triggered request would have been recorded by the time the count is compared.
  ASSERT_TRUE(waitUntil([&] { return organizations->state().organizations[1].emojiServerUrl->endsWith("slow2"); }));
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_EQ(repository->requested.size(), asked);
}

TEST_F(EmojiKeyboardCubitTest, AFailureKeepsThePreviousState) {
  organizations->select(ids[0]);
  await(cubit->getEmojiForOrganization());
  const EmojiKeyboardState before = cubit->state();
  setEmojiUrl(ids[1], "https://two.tavrel.test/fail");
  // Selecting earlier could still use the old slow address, which answers without failing.
  ASSERT_TRUE(waitUntil([&] { return organizations->state().organizations[1].emojiServerUrl->contains("fail"); }));
  organizations->select(ids[1]);
  // The repository throws, and the cubit has to swallow it instead of passing it to the caller.
  EXPECT_NO_THROW(await(cubit->getEmojiForOrganization()));
  // Compares the whole state, so the map and keyboard fields must be unchanged as well as the
  // codes.
  EXPECT_EQ(cubit->state(), before);
}

TEST_F(EmojiKeyboardCubitTest, ALateAnswerAfterASwitchIsDropped) {
  organizations->select(ids[1]);  // slow
  // The task runs at once as far as the repository's 300 ms pause, so it has already asked for the
  // second organization's list when the selection changes.
  auto slow = cubit->getEmojiForOrganization();
  organizations->select(ids[0]);
  await(cubit->getEmojiForOrganization());
  // The slow answer arrives last, after the first organization's codes are in place, and must not
  // overwrite them.
  await(std::move(slow));
  EXPECT_EQ(codes(), (QSet<QString>{"1f600", "2764", "23-20e3", "1f44d"}));
  EXPECT_FALSE(cubit->state().emojiMap.contains(QStringLiteral("1f680")));

  // Without a switch the slow answer is taken.
  organizations->select(ids[1]);
  await(cubit->getEmojiForOrganization());
  // A new list replaces the codes of the previous one and does not add to them.
  EXPECT_EQ(codes(), QSet<QString>{"1f680"});
}

TEST_F(EmojiKeyboardCubitTest, ShowAndHeight) {
  EXPECT_FALSE(cubit->state().showEmojiKeyboard);
  EXPECT_EQ(cubit->state().keyboardHeight, 0);
  struct Step {
    const char* action;
    bool show;
    double height;
  };
  // The steps build on each other. Hiding alone keeps the height at 300, hiding with the closing
  // flag sets it to 0, and showing again does not bring it back: only setHeight does.
  const Step steps[] = {
      {"setHeight", false, 300}, {"show", true, 300},        {"hide", false, 300},
      {"show", true, 300},       {"hideClosing", false, 0}, {"show", true, 0},
  };
  for (const Step& s : steps) {
    const QString action = QString::fromLatin1(s.action);
    if (action == u"setHeight") cubit->setHeight();
    if (action == u"show") cubit->setShowEmojiKeyboard(true);
    if (action == u"hide") cubit->setShowEmojiKeyboard(false);
    if (action == u"hideClosing") cubit->setShowEmojiKeyboard(false, true);
    EXPECT_EQ(cubit->showEmojiKeyboard(), s.show) << s.action;
    EXPECT_EQ(cubit->keyboardHeight(), s.height) << s.action;
  }
}

TEST(EmojiKeyboardDevServer, TheSignedInOrganizationsListLoads) {
  testing_support::DevServer server(
      testing_support::DevServer::Options{testing_support::sourceDir() + QStringLiteral("/tools/devserver/fixtures/emoji.json"), 0.3, {}});
  real_time_testing::Harness harness;
  const qint64 id = harness.addOrganization(server.baseUrl(), server.user());
  // The queue registration stores the organization's emoji list URL.
  auto connection = harness.connection(id, server.baseUrl());
  await(connection->start());
  ASSERT_TRUE(waitUntil([&] { return harness.organization(id).emojiServerUrl.has_value(); }));
  // The address is in the database by now, so the rest of the test needs no live connection.
  await(connection->stop());

  auto organizations = std::make_shared<SelectableOrganizationsCubit>(
      std::make_shared<WatchOrganizationsUseCase>(harness.organizations), nullptr, nullptr, nullptr,
      std::make_shared<NullSwitcher>(), harness.service(), std::make_shared<notification_testing::FakeProfileCubit>(),
      nullptr);
  // Selecting makes sense only once the watch has delivered the organization, because its address
  // is read from that list.
  ASSERT_TRUE(waitUntil([&] { return !organizations->state().organizations.isEmpty(); }));
  organizations->select(id);
  // Uses the harness's own repository, so the list is really fetched from the development server.
  EmojiKeyboardCubit cubit(organizations, std::make_shared<GetOrganizationEmojiListUseCase>(harness.organizations));
  await(cubit.getEmojiForOrganization());
  EXPECT_EQ(cubit.state().organizationEmojiCodes,
            (QSet<QString>{"1f600", "1f44d", "2764", "1f34f", "1f680", "1f1fa-1f1f8"}));
  // Eight entries for six codes: as in the scripted list, the map keeps entries that add no code
  // of their own.
  EXPECT_EQ(cubit.state().emojiMap.size(), 8);
  // The fallback differs from the server's name here, so the result shows that the server's name
  // wins.
  EXPECT_EQ(cubit.serverNameFor(QString::fromUtf8("❤️"), QStringLiteral("red_heart")), QStringLiteral("heart"));
  EXPECT_EQ(cubit.serverNameFor(QString::fromUtf8("😀"), QStringLiteral("grinning_face")), QStringLiteral("grinning"));

  // The limited picker set of that list spans its categories.
  const EmojiSet limited = buildLimitedEmojiSet(QStringLiteral("en"), cubit.state().organizationEmojiCodes);
  QStringList ids;
  for (const auto& c : limited) ids.append(c.id);
  // The limited set keeps only categories that have something to show: 1f34f is food, 1f680 travel
  // and 1f1fa-1f1f8 a flag.
  EXPECT_EQ(ids, (QStringList{"smileys", "food", "travel", "flags"}));
}
