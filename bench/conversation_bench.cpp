// The open conversation's hot paths: one live message applied to a
// 1,000-message conversation, and the catch-up merge of 5,000 unread messages
// into 1,000 listed ones.

#include "../tests/app/features/chat/conversation_fakes.h"
#include "../tests/support/await.h"

#include <benchmark/benchmark.h>

namespace {

using namespace conversation_testing;

QList<MessageEntity> conversation(qint64 firstId, int count) {
  QList<MessageEntity> list;
  list.reserve(count);
  for (int i = 0; i < count; ++i) list.append(directMessage(firstId + i, {1, 2}));
  return list;
}

void BM_Conversation_LiveMessageInto1000(benchmark::State& state) {
  Holders h;
  const QList<MessageEntity> loaded = conversation(1, 1000);
  h.messages->answer = [&](const MessagesRequestEntity&) { return page(loaded, true, true); };
  auto cubit = h.chat();
  testing_support::await(cubit->getInitialData(std::nullopt, 1, {1, 2, 3}));
  qint64 next = 100000;
  int sinceReset = 0;
  for (auto _ : state) {
    if (++sinceReset == 1000) {
      // Back to 1,000 listed messages now and then.
      state.PauseTiming();
      testing_support::await(cubit->getMessages(1));
      sinceReset = 0;
      state.ResumeTiming();
    }
    h.deliver(directMessage(next++, {2, 1, 3}));
  }
  if (cubit->state().messages.size() <= 1000) state.SkipWithError("the message was not applied");
}

void BM_Conversation_CatchUp5000Into1000(benchmark::State& state) {
  const QList<MessageEntity> listed = conversation(1, 1000);
  // Overlaps the listed messages' newer half.
  const QList<MessageEntity> unread = conversation(501, 5000);
  for (auto _ : state) {
    const QList<MessageEntity> merged = ChatCubitMixin::mergeUniqueMessages(listed, unread);
    benchmark::DoNotOptimize(merged.constData());
    if (merged.size() != 5500) state.SkipWithError("wrong merge");
  }
}

}  // namespace

BENCHMARK(BM_Conversation_LiveMessageInto1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Conversation_CatchUp5000Into1000)->Unit(benchmark::kMicrosecond);
