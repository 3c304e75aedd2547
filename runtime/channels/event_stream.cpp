/*
 * Shares one listen of an event channel among many observers. Adding the first observer starts the
 * channel, removing the last cancels it, and events in between go to the observers in the order
 * they subscribed. The returned Stream owns the shared state, while subscriptions and channel
 * callbacks hold it weakly and do nothing once it is gone.
 */
#include "runtime/channels/event_stream.h"

#include <map>

namespace mix {

namespace {

// E is the events' type, Callbacks the channel's listen callbacks for it.
template <class E, class Callbacks>
class Broadcast : public std::enable_shared_from_this<Broadcast<E, Callbacks>> {
public:
  Broadcast(EventChannel channel, Value arguments) : channel_(std::move(channel)), arguments_(std::move(arguments)) {}

  Subscription add(Observer<E> observer) {
    auto id = next_++;
    listeners_.emplace(id, std::make_shared<Observer<E>>(std::move(observer)));
    // The observer is already in the map, so an event or error raised during start reaches it. A
    // new first observer after all have left starts the channel again.
    if (listeners_.size() == 1) start();
    std::weak_ptr<Broadcast> w = this->shared_from_this();
    return Subscription([w, id] {
      if (auto self = w.lock()) self->remove(id);
    });
  }

private:
  void start() {
    std::weak_ptr<Broadcast> w = this->shared_from_this();
    channel_.listen(Callbacks{
                        [w](auto v) {
                          if (auto s = w.lock()) s->each([&](const Observer<E>& o) { o.data(v); });
                        },
                        [w](Error e) {
                          if (auto s = w.lock()) s->each([&](const Observer<E>& o) { o.error(e); });
                        },
                        [w] {
                          if (auto s = w.lock()) s->each([](const Observer<E>& o) { o.done(); });
                        }},
                    arguments_);
  }

  void remove(std::uint64_t id) {
    // Erasing an id that is already gone yields 0, so a repeated removal does not send a second
    // cancel.
    if (listeners_.erase(id) && listeners_.empty()) channel_.cancel(arguments_);
  }

  // Events already arrive as tasks of the event loop, so they are handed to
  // the listeners at once, in order.
  template <class Call>
  void each(const Call& call) {
    // Ids start at 1, so 0 lies before them all. Searching again after each call lets observers
    // subscribe or leave during it: if 1 removes 2, the next one found is 3.
    std::uint64_t cursor = 0;
    while (true) {
      auto it = listeners_.upper_bound(cursor);
      if (it == listeners_.end()) return;
      cursor = it->first;
      // This copy keeps the observer alive when it removes itself during its own call.
      auto keep = it->second;
      call(*keep);
    }
  }

  EventChannel channel_;
  Value arguments_;
  std::map<std::uint64_t, std::shared_ptr<Observer<E>>> listeners_;
  std::uint64_t next_ = 1;
};

template <class E, class Callbacks>
Stream<E> broadcastStream(const EventChannel& channel, const Value& arguments) {
  auto broadcast = std::make_shared<Broadcast<E, Callbacks>>(channel, arguments);
  return Stream<E>([broadcast](Observer<E> observer) { return broadcast->add(std::move(observer)); });
}

}  // namespace

Stream<Value> receiveBroadcastStream(const EventChannel& channel, const Value& arguments) {
  return broadcastStream<Value, EventCallbacks>(channel, arguments);
}

Stream<EncodedEvent> receiveEncodedBroadcastStream(const EventChannel& channel, const Value& arguments) {
  return broadcastStream<EncodedEvent, EncodedEventCallbacks>(channel, arguments);
}

}  // namespace mix
