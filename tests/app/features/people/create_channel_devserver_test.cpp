// Creating a channel against the development server: what the form carries,
// how refusals and a lost connection end, and the new channel reaching the
// chat list through its creation notice.

#include "../../data/messages/messages_chain_fixture.h"

#include "data/channels/datasources/channels_remote_data_source_impl.h"
#include "data/channels/repositories_impl/channels_repository_impl.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/create_chat/create_chat_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "services/real_time/multi_polling_service.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using testing_support::await;

namespace {

// Runs a CreateChatCubit through the channels repository and data source against the development
// server of the base fixture. A test awaits a call on the cubit, then compares the cubit's state
// with the form found in the server's recorded requests. The base SetUp has to run first, because
// the client and the organization id used here belong to it.
class CreateChannelServerTest : public messages_testing::MessagesChainTest {
 protected:
  void SetUp() override {
    MessagesChainTest::SetUp();
    // The selected organization is a static value that outlives the fixture. It is kept here and
    // put back in TearDown, so that later tests in the same process find what was there before.
    saved = AppConstants::selectedOrganizationId;
    AppConstants::selectedOrganizationId = organizationId;
    auto channels = std::make_shared<ChannelsRepositoryImpl>(std::make_shared<ChannelsRemoteDataSourceImpl>(client));
    cubit = std::make_unique<CreateChatCubit>(std::make_shared<CreateChannelUseCase>(channels));
  }
  void TearDown() override {
    AppConstants::selectedOrganizationId = saved;
    MessagesChainTest::TearDown();
  }
  // The form of the last POST "/channels/create".
  QUrlQuery lastForm() {
    const QList<QJsonObject> posts = requestsTo(QStringLiteral("/api/v1/channels/create"));
    // last() must not be called on an empty list. Without a request the form is empty, and the
    // checks on its values fail instead.
    if (posts.isEmpty()) return {};
    QString body = posts.last()[QStringLiteral("body")].toString();
    // Form encoding writes a space as "+", which QUrlQuery leaves alone, so it is replaced before
    // parsing: "Where+we+plan" becomes "Where we plan". A typed plus is "%2B" at this point and is
    // not touched.
    body.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrlQuery(body);
  }
  static QString value(const QUrlQuery& form, const QString& key) {
    return form.queryItemValue(key, QUrl::FullyDecoded);
  }

  std::optional<qint64> saved;
  std::unique_ptr<CreateChatCubit> cubit;
};

}  // namespace

TEST_F(CreateChannelServerTest, SuccessTakenNameRefusalAndLostConnection) {
  struct Case {
    const char* what;
    QString name;
    std::optional<QString> description;
    bool announce;
    bool inviteOnly;
    bool succeeds;
    // Called after the request has ended. The lambdas capture by reference and so read the state
    // of that moment.
    std::function<bool()> stateIs;
  };
  // The third name has 61 characters, one above the limit of 60 quoted in the expected message.
  // After a success the cubit is back in its initial state, ready for another channel.
  const QList<Case> cases = {
      {"created", "launch plans", QStringLiteral("Where we plan"), true, true, true,
       [&] { return std::holds_alternative<CreateChatInitial>(cubit->state()); }},
      {"name taken", "design", std::nullopt, false, false, false, [&] { return cubit->isAlreadyExistError(); }},
      {"other refusal", QString(61, QLatin1Char('n')), std::nullopt, false, false, false,
       [&] { return cubit->errorMessage() == "Channel name too long (limit: 60 characters)."; }},
  };
  for (const Case& c : cases) {
    // Drops the requests of the previous case, so lastForm() cannot return an older form.
    server().clearRequests();
    QList<bool> pendingSeen;
    // Notes the pending flag at every state change. The first entry must be true, which shows that
    // the waiting state is announced before the outcome.
    auto connection = QObject::connect(cubit.get(), &CubitBase::stateChanged,
                                       [&] { pendingSeen.append(cubit->isPending()); });
    const std::optional<qint64> id =
        await(cubit->createChannel(c.announce, c.description, c.inviteOnly, c.name, {me.userId, 9}));
    // The lambda refers to pendingSeen, which ends with this round of the loop, while the cubit
    // lives on into the next one.
    QObject::disconnect(connection);
    EXPECT_EQ(id.has_value(), c.succeeds) << c.what;
    EXPECT_TRUE(c.stateIs()) << c.what;
    ASSERT_FALSE(pendingSeen.isEmpty());
    EXPECT_TRUE(pendingSeen.first()) << c.what;

    const QUrlQuery form = lastForm();
    EXPECT_EQ(value(form, "name"), c.name) << c.what;
    // The ids travel as the text of a JSON array without spaces, in the order given: an own id of
    // 12 gives "[12,9]".
    EXPECT_EQ(value(form, "subscribers"), QStringLiteral("[%1,9]").arg(me.userId)) << c.what;
    EXPECT_EQ(value(form, "announce"), c.announce ? "true" : "false") << c.what;
    EXPECT_EQ(value(form, "invite_only"), c.inviteOnly ? "true" : "false") << c.what;
    // A missing description leaves the key out of the form altogether, it is not sent as an empty
    // value.
    EXPECT_EQ(form.hasQueryItem("description"), c.description.has_value()) << c.what;
    if (c.description) {
      EXPECT_EQ(value(form, "description"), *c.description) << c.what;
    }
  }

  // The created channel is private and has its description.
  const auto answer = server().call("GET", "/api/v1/users/me/subscriptions", {}, me.authorization());
  // Without this flag the loop would pass with no check made if the channel were not in the
  // answer.
  bool found = false;
  for (const QJsonValue& s : answer.json()["subscriptions"].toArray()) {
    if (s["name"].toString() != "launch plans") continue;
    found = true;
    EXPECT_TRUE(s["invite_only"].toBool());
    EXPECT_EQ(s["description"].toString(), "Where we plan");
  }
  EXPECT_TRUE(found);

  // No connection: an error state with the client's message, not a spinner.
  server().stop();
  // The server is stopped from here on, so any step that needs it has to come before this one.
  const std::optional<qint64> none = await(cubit->createChannel(false, std::nullopt, false, "offline", {me.userId}));
  EXPECT_FALSE(none.has_value());
  EXPECT_TRUE(cubit->isError());
  EXPECT_FALSE(cubit->isPending());
  EXPECT_FALSE(cubit->errorMessage().isEmpty());
}

TEST_F(CreateChannelServerTest, TheNewChannelReachesTheChatListThroughItsNotice) {
  const std::optional<qint64> id = await(cubit->createChannel(false, std::nullopt, false, "fresh", {me.userId}));
  ASSERT_TRUE(id);
  auto polling = std::make_shared<MultiPollingService>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                       nullptr);
  // Of the arguments just the messages use case and the polling service are set. The chat added
  // below therefore has to come from the server's messages, as the cubit is handed nothing but the
  // channel id.
  MessengerCubit messenger(nullptr, nullptr, nullptr, nullptr, std::make_shared<GetMessagesUseCase>(repository),
                           nullptr, polling, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
  messenger.resetState(organizationId);
  await(messenger.addChannelById(*id));
  bool listed = false;
  for (const ChatEntity& chat : messenger.state().chats) listed |= chat.channelId == *id;
  EXPECT_TRUE(listed);
}
