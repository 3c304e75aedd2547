/*
 * Keeps tasks in reusable slots and orders them with a binary heap of small entries that name
 * their slot. Each slot records its entry's place in the heap, so a timer can be removed by id
 * without a search. Every move within the heap goes through put, which keeps the two in step.
 */
#include "runtime/scheduling/timer_queue.h"

#include <utility>

namespace mix {

namespace {

// An id is its slot, counted from 1, in the low half and the slot's
// generation, counted up on each reuse, in the high half.
constexpr TimerQueue::Id idOf(std::uint32_t slot, std::uint32_t generation) {
  // Slot 0 at generation 1 gives 0x100000001; the added 1 keeps the low half from being 0.
  return (static_cast<TimerQueue::Id>(generation) << 32) | (static_cast<TimerQueue::Id>(slot) + 1);
}

constexpr std::uint64_t slotOf(TimerQueue::Id id) { return (id & 0xffffffffu) - 1; }

}  // namespace

TimerQueue::Id TimerQueue::add(Duration due, InlineTask task) {
  std::uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[slot];
  s.task = std::move(task);
  s.id = idOf(slot, ++s.generation);
  heap_.push_back({due, nextOrder_++, slot});
  siftUp(heap_.size() - 1);
  return s.id;
}

InlineTask TimerQueue::remove(Id id) {
  const std::uint64_t slot = slotOf(id);
  // The range check must come before the slot is read; comparing the whole id then rejects a stale
  // generation.
  if (id == 0 || slot >= slots_.size() || slots_[slot].id != id) return {};
  return takeAt(slots_[slot].place);
}

bool TimerQueue::takeDue(Duration by, std::uint64_t mark, InlineTask& task) {
  // Only the front is examined, so a front timer added at or after the mark ends the taking.
  if (heap_.empty() || heap_.front().due > by || heap_.front().order >= mark) return false;
  task = takeAt(0);
  return true;
}

InlineTask TimerQueue::takeAt(std::size_t i) {
  Slot& s = slots_[heap_[i].slot];
  InlineTask task = std::move(s.task);
  s.id = 0;
  freeSlots_.push_back(heap_[i].slot);
  const Waiting last = heap_.back();
  heap_.pop_back();
  // When the entry taken was itself the last, nothing is left to fill its place.
  if (i < heap_.size()) {
    put(i, last);
    // The last one may belong above or below the place it fills.
    siftUp(i);
    // siftUp may have moved the entry, so its place is read afresh from its slot.
    siftDown(slots_[last.slot].place);
  }
  return task;
}

void TimerQueue::put(std::size_t i, const Waiting& w) {
  heap_[i] = w;
  slots_[w.slot].place = static_cast<std::uint32_t>(i);
}

void TimerQueue::siftUp(std::size_t i) {
  const Waiting w = heap_[i];
  while (i > 0) {
    const std::size_t parent = (i - 1) / 2;
    if (!before(w, heap_[parent])) break;
    put(i, heap_[parent]);
    i = parent;
  }
  put(i, w);
}

void TimerQueue::siftDown(std::size_t i) {
  const Waiting w = heap_[i];
  const std::size_t n = heap_.size();
  while (true) {
    std::size_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && before(heap_[child + 1], heap_[child])) ++child;
    if (!before(heap_[child], w)) break;
    // The smaller child moves up, and w is written once, where the descent ends.
    put(i, heap_[child]);
    i = child;
  }
  put(i, w);
}

}  // namespace mix
