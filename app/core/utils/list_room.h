#pragma once

#include <QList>

#include <type_traits>

// Room behind a list's items, made and given back by realloc: items of a relocatable type
// move as bytes, or not at all when the block grows or shrinks where it is, where
// QList::reserve and squeeze copy or move them one by one into a new block.
namespace list_room {

template <class T>
QArrayDataPointer<T>& bufferOf(QList<T>& list) {
  static_assert(QTypeInfo<T>::isRelocatable);
  // A QList holds nothing but its buffer, and a standard-layout object shares its
  // address with its first member.
  static_assert(std::is_standard_layout_v<QList<T>> && sizeof(QList<T>) == sizeof(QArrayDataPointer<T>));
  return *reinterpret_cast<QArrayDataPointer<T>*>(&list);
}

// Room for at least `count` more items behind those held. Kept out of line: it runs
// once in a while, beside loops that want the inliner's room.
template <class T>
Q_NEVER_INLINE void reserveBehind(QList<T>& list, qsizetype count) {
  QArrayDataPointer<T>& d = bufferOf(list);
  if (!d.needsDetach() && d.freeSpaceAtEnd() >= count) return;
  d.detachAndGrow(QArrayData::GrowsAtEnd, count, nullptr, nullptr);
}

// Gives back the room behind the items.
template <class T>
Q_NEVER_INLINE void giveBackRoom(QList<T>& list) {
  QArrayDataPointer<T>& d = bufferOf(list);
  if (d.needsDetach() || d.size == 0 || d.freeSpaceAtEnd() == 0) return;
  d->reallocate(d.constAllocatedCapacity() - d.freeSpaceAtEnd(), QArrayData::KeepSize);
}

}  // namespace list_room
