// One live message through the whole home on 5,000 chats: the messenger holder
// with its folders, the chat list's model, the folder strip, the pin-ordering
// list, my activity's counts and the screen state, next to the holder alone.

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "data/messages/dto/message_dto.h"
#include "data/messages/repositories_impl/messages_repository_impl.h"
#include "domain/korvane/repositories/folder_repository.h"
#include "domain/korvane/usecases/folder_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/messenger/chat_list_controller.h"
#include "features/messenger/folders/messenger_folders.h"
#include "features/messenger/folders/pinned_chats_order.h"
#include "features/messenger/messenger_cubit.h"
#include "features/messenger/messenger_view_state.h"
#include "features/my_activity/my_activity_state.h"
#include "services/real_time/multi_polling_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <random>

namespace {

constexpr qint64 kOrganization = 1;
// Must not exceed kMessages: the first kChats messages open one chat each, and the remaining
// 21,000 fall on random chats.
constexpr int kChats = 5000;
constexpr int kMessages = 26000;

// Builds the message as server JSON and decodes it through MessageDto, so the entity is filled by
// the real decoder. The time is an offset in seconds from a fixed base. The sender depends on the
// chat alone and is never user 1, the "me" of the direct chats.
MessageEntity homeMessage(qint64 id, int chat, qint64 time, bool unread, bool mentioned = false) {
  QJsonArray flags;
  if (!unread) flags.append("read");
  if (mentioned) flags.append("mentioned");
  QJsonObject json{{"id", id},
                   {"is_me_message", false},
                   {"content", QStringLiteral("<p>Message number %1 with a little text</p>").arg(id)},
                   {"sender_id", 100 + chat % 50},
                   {"sender_full_name", QStringLiteral("Sender %1").arg(chat % 50)},
                   {"timestamp", 1700000000 + time},
                   {"reactions", QJsonArray()},
                   {"flags", flags},
                   {"recipient_id", 10000 + chat}};
  // Every fifth chat is direct, the rest are channels: 1,000 and 4,000 of the 5,000. The direct
  // ones share ten partners (chats 5 and 55 both have user 105), so recipient_id is what tells
  // them apart. A channel's messages spread over three topics by id.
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

// The newest page holds everything; older pages are empty, so the history walk ends at once.
class HomeMessages : public MessagesRepositoryImpl {
 public:
  // The base class gets null dependencies, so the bench may only use calls overridden here. The
  // page is filled once, in ascending id and time, from a fixed seed.
  HomeMessages() : MessagesRepositoryImpl(nullptr, nullptr, nullptr) {
    std::mt19937 random(11);
    page.organizationId = kOrganization;
    for (int i = 0; i < kMessages; ++i) {
      // The first 5,000 messages go through the chats in order, so each chat has at least one
      // message and is listed. Drawing all of them at random could leave some chats out.
      const int chat = i < kChats ? i : int(random() % kChats);
      page.messages.append(homeMessage(i + 1, chat, i, random() % 10 == 0, random() % 50 == 0));
    }
  }
  QCoro::Task<MessagesResponseEntity> getMessages(MessagesRequestEntity request) override {
    MessagesResponseEntity answer;
    answer.organizationId = kOrganization;
    answer.foundOldest = true;
    // Only the unnarrowed request for the newest messages gets the page. The assignment replaces
    // the whole answer, foundOldest included, so the true set above reaches only the empty
    // answers.
    if (request.anchor && request.anchor->type() == MessageAnchor::AnchorType::newest && !request.narrow) answer = page;
    co_return answer;
  }
  MessagesResponseEntity page;
};

FolderEntity folder(const QString& uuid, FolderSystemType type) {
  FolderEntity f;
  f.uuid = uuid;
  f.title = uuid;
  f.backgroundColor = QColor(Qt::blue);
  f.systemType = type;
  return f;
}

// "All" and three folders of the user's.
class HomeFolders : public FolderRepository {
 public:
  QCoro::Task<QList<FolderEntity>> getFolders(qint64) override {
    co_return QList<FolderEntity>{folder("all", FolderSystemType::all), folder("work", FolderSystemType::created),
                                  folder("family", FolderSystemType::created),
                                  folder("later", FolderSystemType::created)};
  }
  // Neither this nor updateFolder is a coroutine, so the exception leaves the call itself and is
  // not stored in a task.
  QCoro::Task<FolderEntity> addFolder(CreateFolderEntity) override { throw std::runtime_error("unused"); }
  QCoro::Task<FolderEntity> updateFolder(UpdateFolderEntity) override { throw std::runtime_error("unused"); }
  QCoro::Task<> deleteFolder(DeleteFolderEntity) override { co_return; }
};

// A loaded home, either the messenger holder alone or the holder with the parts that follow it.
// Both variants load the same messages and folders, so the difference between their timings comes
// from the attached parts.
struct Home {
  explicit Home(bool whole) {
    AppConstants::selectedOrganizationId = kOrganization;
    // The service has no dependencies because nothing is polled: the benchmark emits its signal by
    // hand.
    service = std::make_shared<MultiPollingService>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr);
    auto folders = std::make_shared<HomeFolders>();
    cubit = std::make_shared<MessengerCubit>(nullptr, std::make_shared<GetFoldersUseCase>(folders), nullptr, nullptr,
                                             std::make_shared<GetMessagesUseCase>(messages), nullptr, service, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr);
    if (whole) {
      // The screen state starts the first loads as the home does.
      screen = std::make_unique<MessengerViewState>();
      MessengerViewState::Holders holders;
      holders.messenger = cubit;
      // The holders go in before start(), which begins the loads through them.
      screen->setHolders(holders);
      screen->start();
      controller = std::make_unique<ChatListController>(ChatListController::Holders{cubit, nullptr, nullptr});
      folderState = std::make_unique<MessengerFolders>();
      folderState->setCubit(cubit.get());
      pinOrder = std::make_unique<PinnedChatsOrder>();
      pinOrder->setCubit(cubit.get());
      activity = std::make_unique<MyActivityState>();
      activity->setHolders(MyActivityState::Holders{cubit, nullptr, nullptr, nullptr});
    } else {
      // Without a screen state nothing else starts the loads, so they are started here, after the
      // state is reset to the organization.
      cubit->resetState(kOrganization);
      spawn(cubit->loadFolders(), "home bench folders");
      spawn(cubit->getInitialMessages(), "home bench first page");
    }
    // Gives the event loop turns to finish the queued loads and updates. oneLiveMessage checks the
    // outcome, so a load needing more turns shows up as an error.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
  ~Home() { cubit->close(); }

  // Created before the constructor body runs, which hands it to the use case. The order of the
  // members matters: they are destroyed in reverse, so the parts below go before the holder, to
  // which two of them were given a raw pointer.
  std::shared_ptr<HomeMessages> messages = std::make_shared<HomeMessages>();
  std::shared_ptr<MultiPollingService> service;
  std::shared_ptr<MessengerCubit> cubit;
  std::unique_ptr<MessengerViewState> screen;
  std::unique_ptr<ChatListController> controller;
  std::unique_ptr<MessengerFolders> folderState;
  std::unique_ptr<PinnedChatsOrder> pinOrder;
  std::unique_ptr<MyActivityState> activity;
};

// Loads a fresh home, then times the delivery of one message per iteration. A search needs the
// whole home, since the screen state does not exist otherwise.
void oneLiveMessage(benchmark::State& state, bool whole, const QString& search) {
  Home home(whole);
  // The four folders are those HomeFolders returns. A home that loaded only in part would give
  // times for a smaller list.
  if (home.cubit->state().chats.size() != kChats || home.cubit->state().folders.size() != 4) {
    state.SkipWithError("the home did not load");
    return;
  }
  if (!search.isEmpty()) home.screen->onSearchChanged(search);
  int screenChanges = 0;
  // Connected after the load and the search, so their notifications are not counted.
  if (home.screen) QObject::connect(home.screen.get(), &MessengerViewState::viewChanged, [&] { ++screenChanges; });
  std::mt19937 random(5);
  std::vector<std::shared_ptr<MessageEventEntity>> events;
  // The events are made ahead so that decoding them is not timed. Ids run from 26001 to 30096 and
  // also serve as times, which makes each message newer than the loaded history and moves its
  // chat.
  for (int i = 0; i < 4096; ++i) {
    const qint64 id = kMessages + 1 + i;
    auto event = std::make_shared<MessageEventEntity>(
        id, EventType::message, homeMessage(id, int(random() % kChats), id, true), QStringList());
    // Matches the organization the home was loaded for.
    event->organizationId = kOrganization;
    events.push_back(std::move(event));
  }
  size_t next = 0;
  for (auto _ : state) {
    // The index wraps after 4,096 iterations, when the event with id 26001 is sent again.
    Q_EMIT home.service->messageEventsStream(events[next++ % events.size()]);
    QCoreApplication::processEvents();  // the sort and the model updates of this turn
  }
  // An average over the iterations; it stays 0 for the holder alone, which has no screen state.
  state.counters["screen notifications per message"] =
      benchmark::Counter(double(screenChanges) / double(state.iterations()));
}

void BM_HomeOneLiveMessage_HolderOnly(benchmark::State& state) { oneLiveMessage(state, false, {}); }
BENCHMARK(BM_HomeOneLiveMessage_HolderOnly)->Unit(benchmark::kMicrosecond);

void BM_HomeOneLiveMessage_Whole(benchmark::State& state) { oneLiveMessage(state, true, {}); }
BENCHMARK(BM_HomeOneLiveMessage_Whole)->Unit(benchmark::kMicrosecond);

void BM_HomeOneLiveMessage_WholeWhileSearching(benchmark::State& state) {
  // The term begins many of the names homeMessage gives out, such as "channel 1", "channel 11" and
  // "channel 1234".
  oneLiveMessage(state, true, QStringLiteral("channel 1"));
}
BENCHMARK(BM_HomeOneLiveMessage_WholeWhileSearching)->Unit(benchmark::kMicrosecond);

}  // namespace
