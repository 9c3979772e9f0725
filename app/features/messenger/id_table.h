#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

// Id -> position (or a set of ids) for folding the history: open addressing over a
// power-of-two table, no allocation per entry.
class IdTable {
 public:
  explicit IdTable(qsizetype expected = 0) { reserve(expected); }

  // The position stored for the id, or `position` stored for it now. Inlined into the
  // fold's loops, which call it once a message.
  Q_ALWAYS_INLINE qsizetype insertIfAbsent(qint64 id, qsizetype position) {
    if (size_ * 2 >= slots_.size()) grow(slots_.size() * 2);
    size_t at = slotOf(id);
    while (slots_[at].position >= 0) {
      if (slots_[at].id == id) return slots_[at].position;
      at = (at + 1) & mask_;
    }
    slots_[at] = Slot{id, position};
    ++size_;
    return position;
  }
  // The position stored for the id; -1 when it has none.
  qsizetype find(qint64 id) const {
    if (slots_.empty()) return -1;
    size_t at = slotOf(id);
    while (slots_[at].position >= 0) {
      if (slots_[at].id == id) return slots_[at].position;
      at = (at + 1) & mask_;
    }
    return -1;
  }
  // Stores the position for the id, in place of one stored before.
  void assign(qint64 id, qsizetype position) {
    if (size_ * 2 >= slots_.size()) grow(slots_.size() * 2);
    size_t at = slotOf(id);
    while (slots_[at].position >= 0) {
      if (slots_[at].id == id) {
        slots_[at].position = position;
        return;
      }
      at = (at + 1) & mask_;
    }
    slots_[at] = Slot{id, position};
    ++size_;
  }
  // As a set: true when the id was not held before.
  bool insert(qint64 id) {
    const size_t before = size_;
    insertIfAbsent(id, 0);
    return size_ != before;
  }

  qsizetype size() const { return qsizetype(size_); }
  // Room for `expected` ids without growing.
  void reserve(qsizetype expected) {
    size_t capacity = 16;
    while (capacity < size_t(expected) * 2) capacity *= 2;
    if (capacity > slots_.size()) grow(capacity);
  }
  void clear() {
    slots_.clear();
    size_ = 0;
    grow(16);
  }

 private:
  struct Slot {
    qint64 id = 0;
    qsizetype position = -1;
  };
  // Fibonacci hashing: the top bits of the product.
  size_t slotOf(qint64 id) const { return size_t((quint64(id) * 0x9E3779B97F4A7C15ull) >> shift_); }
  void grow(size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    shift_ = 64;
    for (size_t c = capacity; c > 1; c /= 2) --shift_;
    for (const Slot& slot : old) {
      if (slot.position < 0) continue;
      size_t at = slotOf(slot.id);
      while (slots_[at].position >= 0) at = (at + 1) & mask_;
      slots_[at] = slot;
    }
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  int shift_ = 64;
  size_t size_ = 0;
};
