// The chat list's hot paths: folding 26,000 messages into 5,000 chats and
// sorting them, and one live message applied to a list of 5,000 chats (state,
// sort and list-model update together).

#include "core/config/app_constants.h"
#include "data/messages/dto/message_dto.h"
#include "data/messages/repositories_impl/messages_repository_impl.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/messenger/chat_list_model.h"
#include "features/messenger/messenger_cubit.h"
#include "services/real_time/multi_polling_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <random>

namespace {

constexpr qint64 kOrganization = 1;
constexpr int kChats = 5000;
constexpr int kMessages = 26000;

MessageEntity makeMessage(qint64 id, int chat, qint64 time, bool unread) {
  QJsonObject json{{"id", id},
                   {"is_me_message", false},
                   {"content", QStringLiteral("<p>Message number %1 with a little text</p>").arg(id)},
                   {"sender_id", 100 + chat % 50},
                   {"sender_full_name", QStringLiteral("Sender %1").arg(chat % 50)},
                   {"timestamp", 1700000000 + time},
                   {"reactions", QJsonArray()},
                   {"flags", unread ? QJsonArray() : QJsonArray{"read"}},
                   {"recipient_id", 10000 + chat}};
  if (chat % 5 != 0) {
    json.insert("display_recipient", QStringLiteral("channel %1").arg(chat));
    json.insert("type", "stream");
    json.insert("stream_id", chat);
    json.insert("subject", QStringLiteral("topic %1").arg(id % 3));
  } else {
    json.insert("display_recipient",
                QJsonArray{QJsonObject{{"id", 1}, {"email", "me@x"}, {"full_name", "Me"}},
                           QJsonObject{{"id", 100 + chat % 50}, {"email", "o@x"},
                                       {"full_name", QStringLiteral("Sender %1").arg(chat % 50)}}});
    json.insert("type", "private");
    json.insert("subject", "");
  }
  return MessageDto::fromJson(JsonReader(json)).toEntity();
}

// Answers every page at once with the prepared messages.
class PreparedMessages : public MessagesRepositoryImpl {
 public:
  PreparedMessages() : MessagesRepositoryImpl(nullptr, nullptr, nullptr) {
    std::mt19937 random(11);
    page.organizationId = kOrganization;
    for (int i = 0; i < kMessages; ++i) {
      const int chat = i < kChats ? i : int(random() % kChats);
      page.messages.append(makeMessage(i + 1, chat, i, random() % 10 == 0));
    }
  }
  // A copy: QCoro moves from a named value that is co_returned, which would empty the page.
  QCoro::Task<MessagesResponseEntity> getMessages(MessagesRequestEntity) override {
    co_return MessagesResponseEntity(page);
  }
  MessagesResponseEntity page;
};

struct Fixture {
  Fixture() {
    AppConstants::selectedOrganizationId = kOrganization;
    service = std::make_shared<MultiPollingService>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr);
    cubit = std::make_shared<MessengerCubit>(nullptr, nullptr, nullptr, nullptr,
                                             std::make_shared<GetMessagesUseCase>(messages), nullptr, service, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr);
  }
  void load() {
    cubit->resetState(kOrganization);
    auto task = cubit->getInitialMessages();
    QCoreApplication::processEvents();
  }
  std::shared_ptr<PreparedMessages> messages = std::make_shared<PreparedMessages>();
  std::shared_ptr<MultiPollingService> service;
  std::shared_ptr<MessengerCubit> cubit;
};

void BM_FoldAndSort26000MessagesInto5000Chats(benchmark::State& state) {
  Fixture fixture;
  for (auto _ : state) {
    fixture.load();
    if (fixture.cubit->state().chats.size() != kChats) state.SkipWithError("the page was not folded");
  }
}
BENCHMARK(BM_FoldAndSort26000MessagesInto5000Chats)->Unit(benchmark::kMillisecond);

void BM_OneLiveMessageOn5000Chats(benchmark::State& state) {
  Fixture fixture;
  fixture.load();
  ChatListModel model(fixture.cubit);
  int moves = 0;
  QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
  std::mt19937 random(5);
  std::vector<std::shared_ptr<MessageEventEntity>> events;
  for (int i = 0; i < 4096; ++i) {
    const qint64 id = kMessages + 1 + i;
    auto event = std::make_shared<MessageEventEntity>(id, EventType::message,
                                                      makeMessage(id, int(random() % kChats), id, true), QStringList());
    event->organizationId = kOrganization;
    events.push_back(std::move(event));
  }
  size_t next = 0;
  for (auto _ : state) {
    Q_EMIT fixture.service->messageEventsStream(events[next++ % events.size()]);
    QCoreApplication::processEvents();  // the sort and the model update of this turn
  }
  state.counters["rows moved per message"] = benchmark::Counter(double(moves) / double(state.iterations()));
}
BENCHMARK(BM_OneLiveMessageOn5000Chats)->Unit(benchmark::kMicrosecond);

}  // namespace
