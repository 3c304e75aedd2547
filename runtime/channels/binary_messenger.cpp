#include "runtime/channels/binary_messenger.h"

#include <atomic>
#include <set>
#include <utility>

#include "runtime/scheduling/scheduler.h"

namespace mix {

namespace {

enum Side { kApp = 0, kPlugins = 1 };

using HandlerTable = std::map<std::string, std::shared_ptr<const BinaryHandler>>;

}  // namespace

// The state behind both ends. Posted tasks hold it only weakly: once the
// Messenger is gone they find it closed or expired and do nothing.
struct Messenger::Shared : std::enable_shared_from_this<Messenger::Shared> {
  explicit Shared(Scheduler& s) : scheduler(s), loop(s.mailbox()) {}

  // Guarantees the reply of one delivery: the first answer is forwarded,
  // later ones are ignored, and a handler that lets go of the reply without
  // answering sends the empty reply.
  class ReplyOnce {
  public:
    ReplyOnce(std::weak_ptr<Shared> shared, BinaryReply reply)
        : shared_(std::move(shared)), reply_(std::move(reply)) {}
    ~ReplyOnce() { answer(std::nullopt); }

    void answer(std::optional<Bytes> message) {
      if (answered_.exchange(true)) return;
      if (auto shared = shared_.lock()) shared->postReply(std::move(reply_), std::move(message));
    }

  private:
    std::weak_ptr<Shared> shared_;
    BinaryReply reply_;
    std::atomic<bool> answered_{false};
  };

  // Through the loop's mailbox: a sender on another thread (a MIDI
  // service's receive thread) may still hold an end as the loop goes.
  template <class Work>
  void post(Work work) {
    loop->post([weak = weak_from_this(), work = std::move(work)]() mutable {
      auto self = weak.lock();
      if (self && self->open()) work(*self);
    });
  }

  // The one copy of a channel's name that the deliveries to it refer to:
  // a name is copied once, not once per message. Channels are few and
  // their names are kept for the Messenger's life.
  const std::string* intern(const std::string& channel) {
    std::lock_guard lock(mutex);
    return &*names.insert(channel).first;
  }

  void send(Side to, const std::string& name, Bytes message, BinaryReply reply) {
    post([to, channel = intern(name), message = std::move(message),
          reply = std::move(reply)](Shared& self) mutable {
      // Looked up now rather than at send time, so a handler installed or
      // removed before this task runs is honoured.
      auto handler = self.handlerFor(to, *channel);
      if (!handler) {
        if (reply) self.postReply(std::move(reply), std::nullopt);
        return;
      }
      BinaryReply answer = [](std::optional<Bytes>) {};
      if (reply) {
        auto once = std::make_shared<ReplyOnce>(self.weak_from_this(), std::move(reply));
        answer = [once](std::optional<Bytes> r) { once->answer(std::move(r)); };
      }
      (*handler)(message, std::move(answer));
    });
  }

  void sendBatch(Side to, const std::string& name, BatchWriter write) {
    post([to, channel = intern(name), write = std::move(write)](Shared& self) mutable {
      std::unique_ptr<MessageBatch> batch = self.spareBatch();
      write(*batch);
      for (std::size_t i = 0; i < batch->size(); ++i) {
        // What one message set going settles before the next is handled,
        // as between tasks.
        if (i > 0) self.scheduler.runMicrotasks();
        // Looked up for each message: a handler removed by an earlier one
        // gets none of the rest.
        auto handler = self.handlerFor(to, *channel);
        if (handler) (*handler)((*batch)[i], [](std::optional<Bytes>) {});
      }
      batch->clear();
      self.spareBatches.push_back(std::move(batch));
    });
  }

  // A batch whose buffers an earlier one left, or a new one. Each batch
  // being delivered has one of its own: a handler may run a nested loop
  // that delivers the next. Event loop only.
  std::unique_ptr<MessageBatch> spareBatch() {
    if (spareBatches.empty()) return std::make_unique<MessageBatch>();
    auto batch = std::move(spareBatches.back());
    spareBatches.pop_back();
    return batch;
  }

  void postReply(BinaryReply reply, std::optional<Bytes> message) {
    post([reply = std::move(reply), message = std::move(message)](Shared&) mutable { reply(std::move(message)); });
  }

  bool open() {
    std::lock_guard lock(mutex);
    return !closed;
  }

  std::shared_ptr<const BinaryHandler> handlerFor(Side side, const std::string& channel) {
    std::lock_guard lock(mutex);
    if (closed) return nullptr;
    auto it = handlers[side].find(channel);
    return it == handlers[side].end() ? nullptr : it->second;
  }

  void setHandler(Side side, const std::string& channel, BinaryHandler handler) {
    std::shared_ptr<const BinaryHandler> previous;
    {
      std::lock_guard lock(mutex);
      if (closed) return;
      auto& table = handlers[side];
      auto it = table.find(channel);
      if (it != table.end()) {
        previous = std::move(it->second);
        table.erase(it);
      }
      if (handler) table.emplace(channel, std::make_shared<const BinaryHandler>(std::move(handler)));
    }
    // `previous` goes away outside the lock: what it owns may send.
  }

  void close() {
    HandlerTable dropped[2];
    {
      std::lock_guard lock(mutex);
      closed = true;
      dropped[kApp].swap(handlers[kApp]);
      dropped[kPlugins].swap(handlers[kPlugins]);
    }
  }

  Scheduler& scheduler;
  const std::shared_ptr<LoopMailbox> loop;
  std::mutex mutex;
  bool closed = false;
  HandlerTable handlers[2];
  std::set<std::string> names;
  std::vector<std::unique_ptr<MessageBatch>> spareBatches;
};

class Messenger::End : public BinaryMessenger, public std::enable_shared_from_this<Messenger::End> {
public:
  End(std::shared_ptr<Shared> shared, Side side) : shared_(std::move(shared)), side_(side) {}

  void send(const std::string& channel, Bytes message, BinaryReply reply) override {
    shared_->send(side_ == kApp ? kPlugins : kApp, channel, std::move(message), std::move(reply));
  }

  using BinaryMessenger::sendBatch;
  void sendBatch(const std::string& channel, BatchWriter write) override {
    shared_->sendBatch(side_ == kApp ? kPlugins : kApp, channel, std::move(write));
  }

  void setMessageHandler(const std::string& channel, BinaryHandler handler) override {
    shared_->setHandler(side_, channel, std::move(handler));
  }

  std::weak_ptr<BinaryMessenger> lifetime() override { return shared_from_this(); }

private:
  std::shared_ptr<Shared> shared_;
  Side side_;
};

Bytes& MessageBatch::add() {
  if (size_ == buffers_.size()) buffers_.emplace_back();
  Bytes& buffer = buffers_[size_++];
  buffer.clear();
  return buffer;
}

void MessageBatch::clear() {
  size_ = 0;
  if (buffers_.size() > keptBuffers) {
    buffers_.resize(keptBuffers);
    buffers_.shrink_to_fit();
  }
}

BatchWriter writerOf(std::function<std::vector<Bytes>()> take) {
  return BatchWriter([take = std::move(take)](MessageBatch& out) {
    for (Bytes& message : take()) out.add() = std::move(message);
  });
}

void BinaryMessenger::sendBatch(const std::string& channel, std::function<std::vector<Bytes>()> take) {
  sendBatch(channel, writerOf(std::move(take)));
}

void BinaryMessenger::sendBatch(const std::string& channel, BatchWriter write) {
  MessageBatch batch;
  write(batch);
  for (std::size_t i = 0; i < batch.size(); ++i) send(channel, std::move(batch[i]));
}

Messenger::Messenger(Scheduler& scheduler)
    : shared_(std::make_shared<Shared>(scheduler)),
      app_(std::make_shared<End>(shared_, kApp)),
      plugins_(std::make_shared<End>(shared_, kPlugins)) {}

Messenger::~Messenger() { shared_->close(); }

BinaryMessenger& Messenger::app() { return *app_; }
BinaryMessenger& Messenger::plugins() { return *plugins_; }

}  // namespace mix
