#include "core/utils/ordered_id_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A QList from the range constructor copies from a null pointer when the vector is empty,
// and Qt 6.4 compares an empty list without storage through memcmp of a null pointer:
// the list always gets storage.
QList<qint64> expectedIdList(const std::vector<qint64>& ids) {
  QList<qint64> list;
  list.reserve(qsizetype(ids.size()) + 1);
  for (const qint64 id : ids) list.append(id);
  return list;
}

TEST(OrderedIdSetTest, KeepsInsertionOrderWithoutDuplicates) {
  OrderedIdSet set;
  EXPECT_TRUE(set.insert(30));
  EXPECT_TRUE(set.insert(10));
  EXPECT_TRUE(set.insert(20));
  EXPECT_FALSE(set.insert(30));  // keeps its first place
  EXPECT_EQ(set.toList(), (QList<qint64>{30, 10, 20}));

  EXPECT_TRUE(set.remove(10));
  EXPECT_FALSE(set.remove(10));
  EXPECT_FALSE(set.contains(10));
  set.insert(10);  // re-inserted ids go to the end
  QList<qint64> seen;
  for (qint64 id : set) seen.append(id);
  EXPECT_EQ(seen, (QList<qint64>{30, 20, 10}));

  set.removeAll(QList<qint64>{30, 99, 10});
  EXPECT_EQ(set.toList(), (QList<qint64>{20}));
  EXPECT_EQ(set.size(), 1);
  EXPECT_TRUE(set.contains(20));
}

TEST(OrderedIdSetTest, FromListAndEquality) {
  const auto set = OrderedIdSet::fromList({5, 3, 5, 1, 3});
  EXPECT_EQ(set.toList(), (QList<qint64>{5, 3, 1}));
  EXPECT_EQ(set, (OrderedIdSet{5, 3, 1}));
  EXPECT_FALSE(set == (OrderedIdSet{1, 3, 5}));  // order is part of the value
  EXPECT_TRUE(OrderedIdSet().isEmpty());

  // An emptied set keeps its storage; a new one has none: still equal, and never
  // compared through a null pointer (the sanitizer run checks that part).
  OrderedIdSet emptied{7};
  emptied.remove(7);
  EXPECT_EQ(emptied, OrderedIdSet());
  EXPECT_EQ(OrderedIdSet(), emptied);
  EXPECT_FALSE(emptied == set);
}

// Small sets and large ones (past the size where a lookup table is kept) behave
// alike, also while they shrink and grow across that size.
TEST(OrderedIdSetTest, SmallAndLargeSetsAgreeWithAPlainList) {
  for (const qint64 count : {3, 16, 17, 40}) {
    SCOPED_TRACE(count);
    OrderedIdSet set;
    std::vector<qint64> expected;
    const auto check = [&] {
      EXPECT_EQ(set.toList(), expectedIdList(expected));
      for (qint64 id = -1; id <= 2 * count + 1; ++id) {
        EXPECT_EQ(set.contains(id), std::find(expected.begin(), expected.end(), id) != expected.end()) << id;
      }
    };
    for (qint64 i = 0; i < count; ++i) {
      const qint64 id = (i * 7) % (2 * count);
      EXPECT_EQ(set.insert(id), std::find(expected.begin(), expected.end(), id) == expected.end());
      if (std::find(expected.begin(), expected.end(), id) == expected.end()) expected.push_back(id);
      EXPECT_FALSE(set.insert(id));
    }
    check();
    // Every other id goes, one by one, then most of the rest at once.
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(set.remove(expected[i]));
      expected.erase(expected.begin() + qsizetype(i));
    }
    EXPECT_FALSE(set.remove(2 * count + 5));
    check();
    QList<qint64> gone(expected.begin() + qsizetype(expected.size() / 3), expected.end());
    gone.append(2 * count + 7);
    set.removeAll(gone);
    expected.resize(expected.size() / 3);
    check();
    // And the set grows again past its first size.
    for (qint64 id = 3 * count; id < 5 * count; ++id) {
      EXPECT_TRUE(set.insert(id));
      expected.push_back(id);
    }
    EXPECT_EQ(set.size(), qsizetype(expected.size()));
    EXPECT_EQ(set, OrderedIdSet::fromList(expectedIdList(expected)));
    for (qint64 id = 3 * count; id < 5 * count; ++id) EXPECT_TRUE(set.contains(id));
    EXPECT_FALSE(set.contains(5 * count));
  }
}

}  // namespace
