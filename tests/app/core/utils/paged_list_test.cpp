/*
 * Checks that a list kept in pages reads exactly like a flat one, using a std::vector that goes
 * through the same steps as the reference. Further tests look at what a flat list does not have:
 * iterators that cross page borders, pages shared with their source until they are written to, and
 * an identity number that tells appending from other changes. Each test builds its own list, but
 * inside a test the steps build on one another.
 */
#include "core/utils/paged_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<int> items(const PagedList<int>& list) { return std::vector<int>(list.cbegin(), list.cend()); }

// The const reference selects the reading index operator, so this check does not go through the
// one that hands out writable items.
std::vector<int> byIndex(const PagedList<int>& list) {
  std::vector<int> out;
  for (qsizetype i = 0; i < list.size(); ++i) out.push_back(list[i]);
  return out;
}

// Steps applied both to a paged list and to a plain one; after each the two read alike,
// by iteration, by index and from the back.
TEST(PagedListTest, ReadsAsTheListOfItsPagesWhateverTheSteps) {
  // The same change written twice, once for each kind of list. A step changes what the previous
  // one left, so moving or dropping a row alters what the later rows test.
  struct Step {
    std::string name;
    std::function<void(PagedList<int>&)> paged;
    std::function<void(std::vector<int>&)> plain;
  };
  const auto append = [](std::vector<int>& v, std::initializer_list<int> more) { v.insert(v.end(), more); };
  // The removals empty the pages in turn. Dropping the even numbers from 1 to 9 leaves 1, 3, 5, 7,
  // 9, with 7 alone from its page; removing 7 empties that page, and removing 5 and 9 empties what
  // single appends had added. Then 10 is appended, and the change in place turns 1, 3, 10 into 7,
  // 30, 100.
  const std::vector<Step> steps{
      {"a first page", [](auto& l) { l = QList<int>{1, 2, 3}; }, [](auto& v) { v = {1, 2, 3}; }},
      {"single items behind it", [](auto& l) { l.append(4), l.append(5); }, [&](auto& v) { append(v, {4, 5}); }},
      {"a page behind them", [](auto& l) { l.appendPage({6, 7, 8}); }, [&](auto& v) { append(v, {6, 7, 8}); }},
      {"an empty page", [](auto& l) { l.appendPage({}); }, [](auto&) {}},
      {"a single item after the page", [](auto& l) { l.append(9); }, [&](auto& v) { append(v, {9}); }},
      {"removal across pages", [](auto& l) { l.removeIf([](int i) { return i % 2 == 0; }); },
       [](auto& v) { std::erase_if(v, [](int i) { return i % 2 == 0; }); }},
      {"a whole page emptied", [](auto& l) { l.removeIf([](int i) { return i == 7; }); },
       [](auto& v) { std::erase_if(v, [](int i) { return i == 7; }); }},
      {"the single items emptied", [](auto& l) { l.removeIf([](int i) { return i == 5 || i == 9; }); },
       [](auto& v) { std::erase_if(v, [](int i) { return i == 5 || i == 9; }); }},
      {"a single item after that", [](auto& l) { l.append(10); }, [&](auto& v) { append(v, {10}); }},
      {"items changed in place", [](auto& l) {
         for (auto& i : l) i *= 10;
         l[0] = 7;
       },
       [](auto& v) {
         for (auto& i : v) i *= 10;
         v[0] = 7;
       }},
      {"everything removed", [](auto& l) { l.removeIf([](int) { return true; }); }, [](auto& v) { v.clear(); }},
      {"a page after that", [](auto& l) { l.appendPage({11, 12}); }, [&](auto& v) { append(v, {11, 12}); }},
  };
  PagedList<int> paged;
  std::vector<int> plain;
  for (const Step& step : steps) {
    step.paged(paged);
    step.plain(plain);
    SCOPED_TRACE(step.name);
    // Stops the test on a mismatch, because the index reads below run up to the paged list's own
    // size.
    ASSERT_EQ(paged.size(), qsizetype(plain.size()));
    EXPECT_EQ(paged.isEmpty(), plain.empty());
    EXPECT_EQ(items(paged), plain);
    EXPECT_EQ(byIndex(paged), plain);
    // The first and last item exist only in a list that is not empty, and one step removes
    // everything.
    if (!plain.empty()) {
      EXPECT_EQ(paged.constFirst(), plain.front());
      EXPECT_EQ(paged.constLast(), plain.back());
    }
    // No page is left empty, and the pages hold every item once.
    qsizetype held = 0;
    for (qsizetype p = 0; p < paged.pageCount(); ++p) {
      EXPECT_FALSE(paged.page(p).empty());
      held += qsizetype(paged.page(p).size());
    }
    EXPECT_EQ(held, paged.size());
  }
}

TEST(PagedListTest, IteratorsMoveAcrossPagesLikeAListsIterators) {
  // Each value equals its position over all the pages, so an iterator moved by n must read n.
  PagedList<int> list(QList<int>{0, 1, 2});
  list.appendPage({3, 4});
  list.append(5);
  list.append(6);
  list.appendPage({7});
  const PagedList<int>& view = list;
  EXPECT_EQ(view.cend() - view.cbegin(), 8);
  // Goes up to 8 so that the end position is also reached by addition; reading there is not
  // allowed, nor is stepping back from 0, hence the two conditions.
  for (qsizetype n = 0; n <= 8; ++n) {
    const auto at = view.cbegin() + n;
    EXPECT_EQ(at - view.cbegin(), n);
    if (n < 8) {
      EXPECT_EQ(*at, n);
    }
    if (n > 0) {
      EXPECT_EQ(*(at - 1), n - 1);
    }
  }
  EXPECT_EQ(view.cbegin() + 8, view.cend());
  // Starts on the first item of the second page and meets 3, 4, 5, 6, 7, of which three are odd.
  EXPECT_EQ(std::count_if(view.cbegin() + 3, view.cend(), [](int i) { return i % 2 == 1; }), 3);
  auto back = view.cend();
  std::vector<int> reversed;
  while (back != view.cbegin()) reversed.push_back(*--back);
  EXPECT_EQ(reversed, (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(std::find(view.cbegin(), view.cend(), 5) - view.cbegin(), 5);
}

// A page is shared with whoever gave it, and with copies of the list: a change detaches only
// the page it falls in.
TEST(PagedListTest, AChangeCopiesOnlyItsPage) {
  const QList<int> first{1, 2, 3};
  const QList<int> second{4, 5, 6};
  PagedList<int> list(first);
  list.appendPage(second);
  // Taken before the write, so at that moment both lists refer to the same two pages.
  const PagedList<int> copy = list;
  // The first page holds three items, so index 4 is the second item of the second page, and only
  // that page gets its own storage.
  list[4] = 50;
  // Equal addresses prove sharing, which equal contents could not. The sources are const and read
  // through constData(), so the comparison does not detach them.
  EXPECT_EQ(list.page(0).data(), first.constData());
  EXPECT_NE(list.page(1).data(), second.constData());
  EXPECT_EQ(second, (QList<int>{4, 5, 6}));
  EXPECT_EQ(items(copy), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(items(list), (std::vector<int>{1, 2, 3, 4, 50, 6}));
}

// The identity stays while items are only appended, so what was read of the items before
// holds; anything else gives a new one.
TEST(PagedListTest, TheIdentityStaysWhileItemsAreOnlyAppended) {
  PagedList<int> list(QList<int>{1, 2});
  const quint64 start = list.identity();
  EXPECT_NE(start, 0u);
  list.append(3);
  list.appendPage({4, 5});
  // Writing to an item keeps the identity as well, so an equal identity does not prove that the
  // earlier items have equal values.
  list[0] = 10;
  EXPECT_EQ(list.identity(), start);
  // A removal that matches nothing returns 0 and counts as no change.
  EXPECT_EQ(list.removeIf([](int) { return false; }), 0);
  EXPECT_EQ(list.identity(), start);

  // Collects each identity so far, so that a change may not bring back an older one either.
  std::vector<quint64> seen{start};
  // Run in this order on one list: the removal needs the 4 appended above, since without a match
  // the identity would stay.
  const std::vector<std::function<void()>> changes{
      [&] { list.removeIf([](int i) { return i == 4; }); },
      [&] { list = QList<int>{7}; },
      [&] { list.clear(); },
  };
  for (const auto& change : changes) {
    change();
    EXPECT_EQ(std::find(seen.begin(), seen.end(), list.identity()), seen.end());
    seen.push_back(list.identity());
  }
  // Two empty lists differ too: the identity belongs to the list object and is not computed from
  // its items.
  EXPECT_NE(PagedList<int>().identity(), PagedList<int>().identity());
}

}  // namespace
