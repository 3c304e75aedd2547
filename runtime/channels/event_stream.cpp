#include "runtime/channels/event_stream.h"

#include <map>

namespace mix {

namespace {

class Broadcast : public std::enable_shared_from_this<Broadcast> {
public:
  Broadcast(EventChannel channel, Value arguments) : channel_(std::move(channel)), arguments_(std::move(arguments)) {}

  Subscription add(Observer<Value> observer) {
    auto id = next_++;
    listeners_.emplace(id, std::make_shared<Observer<Value>>(std::move(observer)));
    if (listeners_.size() == 1) start();
    std::weak_ptr<Broadcast> w = shared_from_this();
    return Subscription([w, id] {
      if (auto self = w.lock()) self->remove(id);
    });
  }

private:
  void start() {
    std::weak_ptr<Broadcast> w = shared_from_this();
    channel_.listen(EventCallbacks{
                        [w](Value v) {
                          if (auto s = w.lock()) s->each([&](const Observer<Value>& o) { o.data(v); });
                        },
                        [w](Error e) {
                          if (auto s = w.lock()) s->each([&](const Observer<Value>& o) { o.error(e); });
                        },
                        [w] {
                          if (auto s = w.lock()) s->each([](const Observer<Value>& o) { o.done(); });
                        }},
                    arguments_);
  }

  void remove(std::uint64_t id) {
    if (listeners_.erase(id) && listeners_.empty()) channel_.cancel(arguments_);
  }

  // Events already arrive as tasks of the event loop, so they are handed to
  // the listeners at once, in order.
  template <class Call>
  void each(const Call& call) {
    std::uint64_t cursor = 0;
    while (true) {
      auto it = listeners_.upper_bound(cursor);
      if (it == listeners_.end()) return;
      cursor = it->first;
      auto keep = it->second;
      call(*keep);
    }
  }

  EventChannel channel_;
  Value arguments_;
  std::map<std::uint64_t, std::shared_ptr<Observer<Value>>> listeners_;
  std::uint64_t next_ = 1;
};

}  // namespace

Stream<Value> receiveBroadcastStream(const EventChannel& channel, const Value& arguments) {
  auto broadcast = std::make_shared<Broadcast>(channel, arguments);
  return Stream<Value>([broadcast](Observer<Value> observer) { return broadcast->add(std::move(observer)); });
}

}  // namespace mix
