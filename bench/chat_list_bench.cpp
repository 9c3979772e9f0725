// The chat list's hot paths: folding 26,000 messages into 5,000 chats and
// sorting them (against sorting 5,000 pairs), how that grows with the history,
// the history's pages folded one after another as the program meets them, and one
// live message applied to a list of 5,000 chats (state, sort and list-model update
// together).

#include "core/config/app_constants.h"
#include "core/utils/freed_memory.h"
#include "data/messages/dto/message_dto.h"
#include "data/messages/repositories_impl/messages_repository_impl.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/messenger/chat_list_model.h"
#include "features/messenger/messenger_cubit.h"
#include "fixtures/allocator_settings.h"
#include "fixtures/paired_timing.h"
#include "services/real_time/multi_polling_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <sys/resource.h>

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

// The generated history: `count` messages over 5,000 chats, oldest first; the
// first 5,000 open one chat each. Built once per size.
const QList<MessageEntity>& history(int count) {
  static std::map<int, QList<MessageEntity>> built;
  auto& messages = built[count];
  if (messages.isEmpty()) {
    std::mt19937 random(11);
    for (int i = 0; i < count; ++i) {
      const int chat = i < kChats ? i : int(random() % kChats);
      messages.append(makeMessage(i + 1, chat, i, random() % 10 == 0));
    }
  }
  return messages;
}

// Answers from the prepared history: every message at once, or page by page as
// the server does (the newest `numBefore` before the anchor).
class PreparedMessages : public MessagesRepositoryImpl {
 public:
  explicit PreparedMessages(int count = kMessages, bool paged = false)
      : MessagesRepositoryImpl(nullptr, nullptr, nullptr), paged_(paged) {
    page.organizationId = kOrganization;
    page.messages = history(count);
    page.foundOldest = true;
  }
  // Each page as a list of its own, as the decoder hands it over: made here, outside
  // the timed part, and given away by the answer.
  void preparePages(std::initializer_list<qsizetype> sizes) {
    pages_.clear();
    qsizetype end = page.messages.size();
    for (qsizetype size : sizes) {
      const qsizetype begin = std::max<qsizetype>(0, end - size);
      pages_[end] = page.messages.mid(begin, end - begin);
      end = begin;
    }
  }
  // A copy: QCoro moves from a named value that is co_returned, which would empty the page.
  QCoro::Task<MessagesResponseEntity> getMessages(MessagesRequestEntity request) override {
    if (!paged_) co_return MessagesResponseEntity(page);
    qsizetype end = page.messages.size();
    if (request.anchor && request.anchor->type() == MessageAnchor::AnchorType::customId) {
      end = qsizetype(request.anchor->messageId().value_or(1) - 1);  // ids are positions + 1
    }
    const qsizetype begin = std::max<qsizetype>(0, end - request.numBefore.value_or(0));
    MessagesResponseEntity answer;
    answer.organizationId = kOrganization;
    auto prepared = pages_.find(end);
    if (prepared != pages_.end() && prepared->second.size() == end - begin) {
      answer.messages = std::move(prepared->second);
      pages_.erase(prepared);
    } else {
      answer.messages = page.messages.mid(begin, end - begin);
    }
    answer.foundOldest = begin == 0;
    co_return answer;
  }
  MessagesResponseEntity page;

 private:
  bool paged_;
  std::map<qsizetype, QList<MessageEntity>> pages_;  // by the end of the page
};

struct Fixture {
  explicit Fixture(int count = kMessages, bool paged = false)
      : messages(std::make_shared<PreparedMessages>(count, paged)) {
    AppConstants::selectedOrganizationId = kOrganization;
    service = std::make_shared<MultiPollingService>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr);
    cubit = std::make_shared<MessengerCubit>(nullptr, nullptr, nullptr, nullptr,
                                             std::make_shared<GetMessagesUseCase>(messages), nullptr, service, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr);
  }
  void load() {
    reset();
    fold();
  }
  // A new list: the old one goes (outside the timed part).
  void reset() { cubit->resetState(kOrganization); }
  // The first page.
  void fold() {
    auto task = cubit->getInitialMessages();
    QCoreApplication::processEvents();
  }
  // The first page, then the older pages as the home walks the history.
  void foldHistory() {
    fold();
    auto task = cubit->lazyLoadAllMessages();
    QCoreApplication::processEvents();
  }
  std::shared_ptr<PreparedMessages> messages;
  std::shared_ptr<MultiPollingService> service;
  std::shared_ptr<MessengerCubit> cubit;
};

// The floor: sorting 5,000 (date, id) pairs, newest first.
class SortFloor {
 public:
  SortFloor() {
    std::mt19937 random(3);
    for (int i = 0; i < kChats; ++i) pairs_.emplace_back(qint64(random() % 1000000), qint64(i));
  }
  void operator()() const {
    auto sorted = pairs_;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    benchmark::DoNotOptimize(sorted.data());
  }

 private:
  std::vector<std::pair<qint64, qint64>> pairs_;
};

void BM_FoldAndSort26000MessagesInto5000Chats(benchmark::State& state) {
  Fixture fixture;
  const SortFloor floor;
  paired_timing::Pairs pairs(10);
  for (auto _ : state) {
    fixture.reset();
    pairs.measure(state, floor, [&] { fixture.fold(); });
    if (fixture.cubit->state().chats.size() != kChats) state.SkipWithError("the page was not folded");
  }
  pairs.report(state);
}
BENCHMARK(BM_FoldAndSort26000MessagesInto5000Chats)->Unit(benchmark::kMillisecond)->UseManualTime();

// Growth: the cost per message folding 104,000 messages against folding 5,000
// (the floor, scaled to 104,000 messages), both into 5,000 chats.
void BM_FoldGrowth5000To104000Messages(benchmark::State& state) {
  Fixture small(kChats);
  Fixture large(104000);
  paired_timing::Pairs pairs(1.5);
  for (auto _ : state) {
    small.reset();
    large.reset();
    const double smallSeconds = paired_timing::timed([&] { small.fold(); });
    const double largeSeconds = paired_timing::timed([&] { large.fold(); });
    pairs.add(state, smallSeconds * 104000.0 / kChats, largeSeconds);
    if (large.cubit->state().chats.size() != kChats) state.SkipWithError("the page was not folded");
  }
  pairs.report(state);
}
BENCHMARK(BM_FoldGrowth5000To104000Messages)->Unit(benchmark::kMillisecond)->UseManualTime();

// Page faults the calling thread has taken so far.
long pageFaultsOfThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// The history walk as the program meets it: a first page of 1,000, then older pages
// of 5,000 up to 26,000 messages, against folding all 26,000 at once (the floor).
// The program walks the history at its start, on a switch and on Retry, each time
// after its idle release has given the freed memory back to the system: so both
// run with the program's allocator settings, each right after that release (the
// program's own, run at once instead of after the idle wait), and are timed on the
// UI thread's CPU clock, which counts the kernel's time faulting pages in. The
// page faults of each are counted beside the times.
void BM_HistoryPagesFolded26000(benchmark::State& state) {
  const allocator_settings::ProgramsWhileAlive programs;
  Fixture once;
  Fixture paged(kMessages, true);
  paired_timing::Pairs pairs(1.5);
  std::vector<double> floorFaults;
  std::vector<double> subjectFaults;
  for (auto _ : state) {
    once.reset();
    paged.reset();
    paged.messages->preparePages({1000, 5000, 5000, 5000, 5000, 5000});
    freed_memory::releaseNow();
    long faults = pageFaultsOfThread();
    const double floorSeconds = paired_timing::timed([&] { once.fold(); });
    floorFaults.push_back(double(pageFaultsOfThread() - faults));
    once.reset();
    freed_memory::releaseNow();
    faults = pageFaultsOfThread();
    const double subjectSeconds = paired_timing::timed([&] { paged.foldHistory(); });
    subjectFaults.push_back(double(pageFaultsOfThread() - faults));
    pairs.add(state, floorSeconds, subjectSeconds);
    const auto& s = paged.cubit->state();
    if (s.chats.size() != kChats || s.messages.size() != kMessages) state.SkipWithError("the history was not folded");
  }
  pairs.report(state);
  state.counters["floor_page_faults"] = paired_timing::median(floorFaults);
  state.counters["subject_page_faults"] = paired_timing::median(subjectFaults);
  state.SetLabel("program's allocator, each walk after the idle release");
}
BENCHMARK(BM_HistoryPagesFolded26000)->Unit(benchmark::kMillisecond)->UseManualTime();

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
