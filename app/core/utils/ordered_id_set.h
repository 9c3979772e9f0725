#pragma once

#include <QList>
#include <QSet>

#include <initializer_list>

// A set of ids that iterates in insertion order. Equality is order-sensitive,
// so a state holding one changes whenever its visible order does.
class OrderedIdSet {
public:
  using const_iterator = QList<qint64>::const_iterator;

  OrderedIdSet() = default;
  OrderedIdSet(std::initializer_list<qint64> ids) {
    for (qint64 id : ids) insert(id);
  }

  // Keeps the first occurrence of each id.
  static OrderedIdSet fromList(const QList<qint64>& ids) {
    OrderedIdSet set;
    for (qint64 id : ids) set.insert(id);
    return set;
  }

  // True when the id was not there yet; a present id keeps its place.
  bool insert(qint64 id) {
    if (contains(id)) return false;
    order_.append(id);
    if (!members_.isEmpty()) {
      members_.insert(id);
    } else if (order_.size() > kScanned) {
      members_.reserve(order_.size() * 2);
      for (qint64 member : std::as_const(order_)) members_.insert(member);
    }
    return true;
  }

  bool remove(qint64 id) {
    if (members_.isEmpty()) return order_.removeOne(id);
    if (!members_.remove(id)) return false;
    order_.removeOne(id);
    return true;
  }

  // Removes many ids in one pass over the order.
  template <class Range>
  void removeAll(const Range& ids) {
    if (members_.isEmpty()) {
      for (qint64 id : ids) order_.removeOne(id);
      return;
    }
    bool any = false;
    for (qint64 id : ids) any = members_.remove(id) || any;
    if (any) order_.removeIf([this](qint64 id) { return !members_.contains(id); });
  }

  void clear() {
    members_.clear();
    order_.clear();
  }

  bool contains(qint64 id) const {
    if (members_.isEmpty()) return order_.contains(id);
    return members_.contains(id);
  }
  qsizetype size() const { return order_.size(); }
  bool isEmpty() const { return order_.isEmpty(); }
  const QList<qint64>& toList() const { return order_; }

  const_iterator begin() const { return order_.cbegin(); }
  const_iterator end() const { return order_.cend(); }

  // Two empty lists compare without QList: Qt 6.4 hands memcmp the null data of a
  // list that never held anything.
  friend bool operator==(const OrderedIdSet& a, const OrderedIdSet& b) {
    return a.order_.size() == b.order_.size() && (a.order_.isEmpty() || a.order_ == b.order_);
  }

private:
  // Up to this many ids are found by a scan of the order: most sets (a chat's unread
  // messages) stay that small and need no hash table of their own.
  static constexpr qsizetype kScanned = 16;

  QList<qint64> order_;
  QSet<qint64> members_;  // the ids once there are more than kScanned; else empty
};
