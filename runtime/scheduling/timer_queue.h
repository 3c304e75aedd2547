#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/scheduling/inline_task.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

// Timers waiting for their due times, in a heap over slots that are reused:
// the earliest first and, at equal due times, the one added first. Once it
// has held as many timers at a time as it will, adding, removing and taking
// allocate nothing (but for a task larger than an InlineTask keeps in
// place). Not synchronised.
class TimerQueue {
public:
  using Id = Scheduler::TimerId;

  // Never 0, and never the id of one that waited before: an id of a timer
  // that was taken or removed stays stale when its slot is reused.
  Id add(Duration due, InlineTask task);

  // The task of a waiting timer, which no longer waits; an empty task for an
  // id that no longer waits.
  InlineTask remove(Id id);

  bool empty() const { return heap_.empty(); }
  std::size_t size() const { return heap_.size(); }
  // The due time of the earliest; the queue must not be empty.
  Duration nextDue() const { return heap_.front().due; }

  // Marks the timers added so far: every timer added later comes after all
  // of them in the queue's order.
  std::uint64_t mark() const { return nextOrder_; }

  // When the earliest timer is due by `by` and was added before `mark`, it
  // no longer waits and its task goes into `task`; otherwise false.
  bool takeDue(Duration by, std::uint64_t mark, InlineTask& task);

private:
  struct Slot {
    InlineTask task;
    Id id = 0;  // 0 while free
    std::uint32_t generation = 0;
    std::uint32_t place = 0;  // in heap_, while waiting
  };

  struct Waiting {
    Duration due;
    std::uint64_t order;
    std::uint32_t slot;
  };

  static bool before(const Waiting& a, const Waiting& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  }

  // Puts `w` at heap_[i] and notes the place in its slot.
  void put(std::size_t i, const Waiting& w);
  void siftUp(std::size_t i);
  void siftDown(std::size_t i);
  // Takes heap_[i] out of the heap and frees its slot; gives its task.
  InlineTask takeAt(std::size_t i);

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> freeSlots_;
  std::vector<Waiting> heap_;
  std::uint64_t nextOrder_ = 0;
};

}  // namespace mix
