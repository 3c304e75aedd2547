#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/reactive/stream.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

namespace detail {

// Listeners of a hot source. Each publication is delivered as one task of
// the event loop to the listeners that were subscribed when it was
// published, in publication order. A listener may cancel itself or others
// from inside its callback.
template <class T>
class ListenerTable : public std::enable_shared_from_this<ListenerTable<T>> {
public:
  using Id = std::uint64_t;

  Id add(Observer<T> observer) {
    Id id = next_++;
    listeners_.emplace(id, std::make_shared<Observer<T>>(std::move(observer)));
    return id;
  }

  void remove(Id id) { listeners_.erase(id); }
  bool empty() const { return listeners_.empty(); }
  Id lastId() const { return next_ - 1; }

  // Calls `call(observer)` for every listener with an id up to `upTo` that is
  // still subscribed when its turn comes.
  template <class Call>
  void forEachUpTo(Id upTo, const Call& call) {
    Id cursor = 0;
    while (true) {
      auto it = listeners_.upper_bound(cursor);
      if (it == listeners_.end() || it->first > upTo) return;
      cursor = it->first;
      std::shared_ptr<Observer<T>> keep = it->second;
      call(*keep);
    }
  }

  template <class Call>
  void publish(Call call) {
    if (listeners_.empty()) return;
    Id upTo = lastId();
    std::weak_ptr<ListenerTable> w = this->shared_from_this();
    Scheduler::current().postMicrotask([w, upTo, call = std::move(call)] {
      if (auto self = w.lock()) self->forEachUpTo(upTo, call);
    });
  }

  // Publishes a copy of `value` made over a copy delivered before, whose
  // room it reuses: a value that owns a buffer (a message's bytes) is then
  // published without allocating. At most keptCopies wait to be reused.
  void publishCopy(const T& value) {
    if (listeners_.empty()) return;
    T copy = spares_.empty() ? T() : takeSpare();
    copy = value;
    Id upTo = lastId();
    std::weak_ptr<ListenerTable> w = this->shared_from_this();
    Scheduler::current().postMicrotask([w, upTo, v = std::move(copy)]() mutable {
      auto self = w.lock();
      if (!self) return;
      self->forEachUpTo(upTo, [&v](const Observer<T>& o) { o.data(v); });
      if (self->spares_.size() < keptCopies) self->spares_.push_back(std::move(v));
    });
  }

  template <class Call>
  void deliverTo(Id id, Call call) {
    std::weak_ptr<ListenerTable> w = this->shared_from_this();
    Scheduler::current().postMicrotask([w, id, call = std::move(call)] {
      auto self = w.lock();
      if (!self) return;
      auto it = self->listeners_.find(id);
      if (it == self->listeners_.end()) return;
      std::shared_ptr<Observer<T>> keep = it->second;
      call(*keep);
    });
  }

  Subscription handle(Id id) {
    std::weak_ptr<ListenerTable> w = this->shared_from_this();
    return Subscription([w, id] {
      if (auto self = w.lock()) self->remove(id);
    });
  }

private:
  static constexpr std::size_t keptCopies = 2;

  T takeSpare() {
    T spare = std::move(spares_.back());
    spares_.pop_back();
    return spare;
  }

  std::map<Id, std::shared_ptr<Observer<T>>> listeners_;
  Id next_ = 1;
  std::vector<T> spares_;
};

}  // namespace detail

// A hot source that gives a listener only the values published after it
// subscribed (a forwarding subject).
template <class T>
class ForwardingSubject {
public:
  ForwardingSubject() : table_(std::make_shared<detail::ListenerTable<T>>()) {}
  ForwardingSubject(const ForwardingSubject&) = delete;
  ForwardingSubject& operator=(const ForwardingSubject&) = delete;

  void add(T value) {
    table_->publish([v = std::move(value)](const Observer<T>& o) { o.data(v); });
  }
  // Publishes a copy of `value` as add does, made in the room of a value
  // published before (see ListenerTable::publishCopy); for values that own
  // a buffer, published many times a second.
  void addCopy(const T& value) { table_->publishCopy(value); }
  void addError(Error error) {
    table_->publish([e = std::move(error)](const Observer<T>& o) { o.error(e); });
  }

  Stream<T> stream() const {
    std::weak_ptr<detail::ListenerTable<T>> w = table_;
    return Stream<T>([w](Observer<T> observer) {
      auto table = w.lock();
      if (!table) return Subscription();
      return table->handle(table->add(std::move(observer)));
    });
  }

  bool hasListeners() const { return !table_->empty(); }

private:
  std::shared_ptr<detail::ListenerTable<T>> table_;
};

// A hot source that gives each new listener its latest value first, then
// every later one (a replaying subject).
template <class T>
class ReplayingSubject {
public:
  ReplayingSubject() : state_(std::make_shared<State>()) {}
  explicit ReplayingSubject(T initial) : ReplayingSubject() { state_->latest = std::move(initial); }
  ReplayingSubject(const ReplayingSubject&) = delete;
  ReplayingSubject& operator=(const ReplayingSubject&) = delete;

  void add(T value) {
    state_->latest = value;
    state_->table->publish([v = std::move(value)](const Observer<T>& o) { o.data(v); });
  }

  const std::optional<T>& value() const { return state_->latest; }

  Stream<T> stream() const {
    std::weak_ptr<State> w = state_;
    return Stream<T>([w](Observer<T> observer) {
      auto state = w.lock();
      if (!state) return Subscription();
      auto id = state->table->add(std::move(observer));
      if (state->latest) {
        state->table->deliverTo(id, [v = *state->latest](const Observer<T>& o) { o.data(v); });
      }
      return state->table->handle(id);
    });
  }

  bool hasListeners() const { return !state_->table->empty(); }

private:
  struct State {
    std::optional<T> latest;
    std::shared_ptr<detail::ListenerTable<T>> table = std::make_shared<detail::ListenerTable<T>>();
  };
  std::shared_ptr<State> state_;
};

}  // namespace mix
