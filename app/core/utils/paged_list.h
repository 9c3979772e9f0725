#pragma once

#include <QList>

#include <algorithm>
#include <atomic>
#include <compare>
#include <iterator>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace paged_list_detail {
inline quint64 nextIdentity() {
  static std::atomic<quint64> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace paged_list_detail

// A list kept as the lists it was given (its pages) and read as one: a page goes
// behind the others as it is, without its items being copied or moved into one
// buffer. Items appended one by one collect in a page of their own at the end.
// Copies share the pages; a page detaches only when an item of it is changed.
template <class T>
class PagedList {
  template <bool Const>
  class Iterator;

 public:
  using value_type = T;
  using size_type = qsizetype;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  PagedList() = default;
  // One page holding the items.
  PagedList(QList<T> items) { appendPage(std::move(items)); }  // NOLINT: stands in for a QList
  PagedList& operator=(QList<T> items) {
    clear();
    appendPage(std::move(items));
    return *this;
  }

  qsizetype size() const { return size_; }
  bool isEmpty() const { return size_ == 0; }

  const T& at(qsizetype i) const {
    const qsizetype page = pageOf(i);
    return pages_[size_t(page)].at(i - starts_[size_t(page)]);
  }
  const T& operator[](qsizetype i) const { return at(i); }
  // Detaches the item's page only.
  T& operator[](qsizetype i) {
    const qsizetype page = pageOf(i);
    return pages_[size_t(page)][i - starts_[size_t(page)]];
  }
  const T& constFirst() const { return pages_.front().constFirst(); }
  const T& constLast() const { return pages_.back().constLast(); }
  const T& first() const { return constFirst(); }
  const T& last() const { return constLast(); }

  // Goes behind the items held, as it is.
  void appendPage(QList<T> page) {
    if (page.isEmpty()) return;
    starts_.push_back(size_);
    size_ += page.size();
    pages_.push_back(std::move(page));
    tailOpen_ = false;
  }
  void append(const T& item) {
    tail().append(item);
    ++size_;
  }
  void append(T&& item) {
    tail().append(std::move(item));
    ++size_;
  }

  // Removes the items the predicate holds for; a page without any stays untouched.
  template <class Predicate>
  qsizetype removeIf(Predicate pred) {
    qsizetype removed = 0;
    for (auto& page : pages_) removed += page.removeIf(pred);
    if (removed == 0) return 0;
    // An emptied tail goes with the other empty pages; the next single item starts one.
    if (tailOpen_ && pages_.back().isEmpty()) tailOpen_ = false;
    std::erase_if(pages_, [](const QList<T>& page) { return page.isEmpty(); });
    restart();
    return removed;
  }
  void clear() {
    pages_.clear();
    starts_.clear();
    size_ = 0;
    tailOpen_ = false;
    identity_ = paged_list_detail::nextIdentity();
  }

  qsizetype pageCount() const { return qsizetype(pages_.size()); }
  std::span<const T> page(qsizetype i) const {
    const QList<T>& items = pages_[size_t(i)];
    return {items.constData(), size_t(items.size())};
  }
  // Stays while items are only appended; a removal, a clear or an assignment gives a new
  // one. Never 0.
  quint64 identity() const { return identity_; }

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  // Detaches each page as the iteration reaches it.
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }

 private:
  template <bool Const>
  class Iterator {
    using List = std::conditional_t<Const, const PagedList, PagedList>;

   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = qsizetype;
    using pointer = std::conditional_t<Const, const T*, T*>;
    using reference = std::conditional_t<Const, const T&, T&>;

    Iterator() = default;
    Iterator(List* list, qsizetype index) : list_(list) { seek(index); }
    operator Iterator<true>() const  // NOLINT: as a QList's iterator converts
      requires(!Const)
    {
      return Iterator<true>(list_, index());
    }

    reference operator*() const { return *item_; }
    pointer operator->() const { return item_; }
    reference operator[](qsizetype n) const { return *(*this + n); }

    Iterator& operator++() {
      if (++item_ == pageEnd_) enter(page_ + 1);
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    Iterator& operator--() { return *this -= 1; }
    Iterator operator--(int) {
      Iterator before = *this;
      --*this;
      return before;
    }
    Iterator& operator+=(qsizetype n) {
      seek(index() + n);
      return *this;
    }
    Iterator& operator-=(qsizetype n) { return *this += -n; }
    friend Iterator operator+(Iterator it, qsizetype n) { return it += n; }
    friend Iterator operator+(qsizetype n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, qsizetype n) { return it -= n; }
    friend qsizetype operator-(const Iterator& a, const Iterator& b) { return a.index() - b.index(); }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.page_ == b.page_ && a.item_ == b.item_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.index() <=> b.index(); }

   private:
    qsizetype index() const {
      if (!list_ || page_ >= list_->pageCount()) return list_ ? list_->size_ : 0;
      return list_->starts_[size_t(page_)] + (item_ - pageBegin_);
    }
    void seek(qsizetype index) {
      if (index >= list_->size_) {
        enter(list_->pageCount());
        return;
      }
      enter(list_->pageOf(index));
      item_ = pageBegin_ + (index - list_->starts_[size_t(page_)]);
    }
    void enter(qsizetype page) {
      page_ = page;
      if (page >= list_->pageCount()) {
        pageBegin_ = item_ = pageEnd_ = nullptr;
        return;
      }
      auto& items = list_->pages_[size_t(page)];
      if constexpr (Const) {
        pageBegin_ = items.constData();
      } else {
        pageBegin_ = items.data();
      }
      item_ = pageBegin_;
      pageEnd_ = pageBegin_ + items.size();
    }

    List* list_ = nullptr;
    qsizetype page_ = 0;
    pointer pageBegin_ = nullptr;
    pointer item_ = nullptr;
    pointer pageEnd_ = nullptr;
  };

  qsizetype pageOf(qsizetype i) const {
    Q_ASSERT(i >= 0 && i < size_);
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), i);
    return qsizetype(after - starts_.begin()) - 1;
  }
  // The page single items go to: one of their own, started behind any page given whole.
  QList<T>& tail() {
    if (!tailOpen_) {
      starts_.push_back(size_);
      pages_.emplace_back();
      tailOpen_ = true;
    }
    return pages_.back();
  }
  void restart() {
    starts_.clear();
    size_ = 0;
    for (const auto& page : pages_) {
      starts_.push_back(size_);
      size_ += page.size();
    }
    identity_ = paged_list_detail::nextIdentity();
  }

  std::vector<QList<T>> pages_;
  // Where each page starts in the whole list.
  std::vector<qsizetype> starts_;
  qsizetype size_ = 0;
  // The last page is the one single items are appended to.
  bool tailOpen_ = false;
  quint64 identity_ = paged_list_detail::nextIdentity();
};
