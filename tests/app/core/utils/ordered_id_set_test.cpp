#include "core/utils/ordered_id_set.h"

#include <gtest/gtest.h>

namespace {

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
}

}  // namespace
