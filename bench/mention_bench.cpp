// One keystroke of a mention over 10,000 users: the filter and member-first
// rank, and the same with the popup's list model brought up to date.

#include "features/conversation/mention_candidates.h"
#include "core/widgets/message/composer/mention_suggestions_state.h"

#include <benchmark/benchmark.h>

namespace {

// Generates 10,000 users and times the mention filter over them with a fixed list of 50 member ids
// as the preferred order. One benchmark measures the filter alone over queries of growing length;
// the other also syncs each result into a MentionListModel, whose content carries over from one
// keystroke to the next. Users, members and queries are the same in every run.
MentionCandidates tenThousandUsers() {
  static const char* first[] = {"Anna", "Boris", "Daniel", "Elena", "Ivan", "Maria", "Oleg", "Sofia", "Hannah", "Yan"};
  static const char* last[] = {"Petrova", "Smith", "Andersen", "Ivanov", "Kowalski", "Novak", "Lind", "Moreau"};
  QList<UserEntity> users;
  users.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    UserEntity u;
    u.userId = 1000 + i;
    // The number keeps repeated name pairs distinct: 123 gives "Elena Kowalski 123" with id 1123.
    u.fullName = QStringLiteral("%1 %2 %3").arg(QLatin1String(first[i % 10]), QLatin1String(last[(i / 10) % 8])).arg(i);
    u.email = QStringLiteral("user%1@example.test").arg(i);
    users.append(u);
  }
  return MentionCandidates(std::move(users));
}

QList<qint64> members() {
  QList<qint64> ids;
  // Ids run from 1000 to 2813 in steps of 37, so each belongs to a generated user.
  for (int i = 0; i < 50; ++i) ids.append(1000 + i * 37);
  return ids;
}

void BM_Mention_FilterAndRank10000(benchmark::State& state) {
  const MentionCandidates users = tenThousandUsers();
  const QList<qint64> order = members();
  const QStringList queries{"", "a", "an", "ann", "anna"};
  int i = 0;
  qsizetype kept = 0;
  for (auto _ : state) {
    const QList<UserEntity> result = users.filter(queries[i++ % queries.size()], order);
    kept += result.size();
    benchmark::DoNotOptimize(result.constData());
  }
  // The mean result size over the whole query cycle, the empty query included.
  state.counters["users_kept_per_keystroke"] = benchmark::Counter(double(kept) / double(state.iterations()));
}
BENCHMARK(BM_Mention_FilterAndRank10000)->Unit(benchmark::kMillisecond);

void BM_Mention_KeystrokeWithListModel10000(benchmark::State& state) {
  const MentionCandidates users = tenThousandUsers();
  const QList<qint64> order = members();
  // Typing on from "@an": each keystroke narrows the list the popup shows.
  const QStringList queries{"an", "ann", "anna", "anna ", "anna p"};
  MentionListModel model;
  // Filled with the results for "a" first, so the first timed sync changes an existing list
  // instead of filling an empty one.
  model.sync(users.filter("a", order));
  int i = 0;
  for (auto _ : state) {
    const QString query = queries[i++ % queries.size()];
    // After "anna p" the cycle returns to "an", which would widen the list. Going back to "a" with
    // the clock stopped keeps each timed sync a step from a shorter query to a longer one.
    if (query == queries.first()) {
      state.PauseTiming();
      model.sync(users.filter("a", order));
      state.ResumeTiming();
    }
    model.sync(users.filter(query, order));
  }
}
BENCHMARK(BM_Mention_KeystrokeWithListModel10000)->Unit(benchmark::kMillisecond);

}  // namespace
