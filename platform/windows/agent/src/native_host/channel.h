#ifndef TANDOMAR_NATIVE_HOST_CHANNEL_H_
#define TANDOMAR_NATIVE_HOST_CHANNEL_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// A first-in-first-out queue between threads with any number of senders and
// one receiver, the main thread. It is the only thing threads share, and its
// locks never leave this file.
namespace tandomar::native_host {

// Wakes one receiver that waits on several channels at once: every channel
// built with the same doorbell rings it on each send and when its last
// sender goes.
class Doorbell {
 public:
  void ring() {
    {
      std::lock_guard lock(mutex_);
      ++rings_;
    }
    rung_.notify_all();
  }

  // How often it has rung so far; read before looking into the channels.
  std::uint64_t rings() {
    std::lock_guard lock(mutex_);
    return rings_;
  }

  // Waits until it rings after `seen`, or at most `timeout`. A ring between
  // the reading of `seen` and this call is never lost.
  void wait_after(std::uint64_t seen, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    rung_.wait_for(lock, timeout, [&] { return rings_ != seen; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable rung_;
  std::uint64_t rings_ = 0;
};

struct ChannelOptions {
  // A sender waits while this many items are queued: what the receiver has
  // not taken yet costs bounded memory, however fast the senders are.
  std::size_t capacity = std::numeric_limits<std::size_t>::max();
  std::shared_ptr<Doorbell> doorbell;
};

namespace channel_detail {

template <typename T>
struct SharedQueue {
  explicit SharedQueue(ChannelOptions options) : options(std::move(options)) {}
  const ChannelOptions options;
  std::mutex mutex;
  std::condition_variable arrived;
  std::condition_variable space;
  std::deque<T> items;
  int senders = 0;
  bool receiver_alive = true;

  void ring() {
    if (options.doorbell) options.doorbell->ring();
  }
};

}  // namespace channel_detail

template <typename T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<channel_detail::SharedQueue<T>> queue)
      : queue_(std::move(queue)) {
    std::lock_guard lock(queue_->mutex);
    ++queue_->senders;
  }
  Sender(const Sender& other) : Sender(other.queue_) {}
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(const Sender&) = delete;
  Sender& operator=(Sender&&) = delete;
  ~Sender() {
    if (!queue_) return;  // moved from
    bool last = false;
    {
      std::lock_guard lock(queue_->mutex);
      last = --queue_->senders == 0;
    }
    if (!last) return;
    queue_->arrived.notify_all();
    queue_->ring();
  }

  // Queues `item`, first waiting for room in a bounded channel; false when
  // the receiver has gone and nobody will read it.
  bool send(T item) {
    {
      std::unique_lock lock(queue_->mutex);
      queue_->space.wait(lock, [this] {
        return !queue_->receiver_alive || queue_->items.size() < queue_->options.capacity;
      });
      if (!queue_->receiver_alive) return false;
      queue_->items.push_back(std::move(item));
    }
    queue_->arrived.notify_one();
    queue_->ring();
    return true;
  }

 private:
  std::shared_ptr<channel_detail::SharedQueue<T>> queue_;
};

enum class ReceiveStatus { Received, TimedOut, Disconnected };

template <typename T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<channel_detail::SharedQueue<T>> queue)
      : queue_(std::move(queue)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&&) noexcept = default;
  ~Receiver() {
    if (!queue_) return;
    {
      std::lock_guard lock(queue_->mutex);
      queue_->receiver_alive = false;
      queue_->items.clear();
    }
    queue_->space.notify_all();
  }

  // Takes the oldest item if one is queued, without waiting.
  std::optional<T> try_receive() {
    std::lock_guard lock(queue_->mutex);
    return pop_locked();
  }

  // Waits up to `timeout` for an item. Disconnected means every sender has
  // gone and nothing is left to read.
  std::pair<ReceiveStatus, std::optional<T>> receive_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(queue_->mutex);
    const bool ready = queue_->arrived.wait_for(
        lock, timeout, [this] { return !queue_->items.empty() || queue_->senders == 0; });
    if (!queue_->items.empty()) return {ReceiveStatus::Received, pop_locked()};
    return {ready ? ReceiveStatus::Disconnected : ReceiveStatus::TimedOut, std::nullopt};
  }

  // True once every sender has gone and nothing is left to read.
  bool finished() {
    std::lock_guard lock(queue_->mutex);
    return queue_->senders == 0 && queue_->items.empty();
  }

  // Stops receiving: every later send fails. Hands back what was queued and
  // not yet taken, so that an item sent just before is never lost unseen.
  std::deque<T> close() {
    std::deque<T> left;
    {
      std::lock_guard lock(queue_->mutex);
      queue_->receiver_alive = false;
      left = std::exchange(queue_->items, {});
    }
    queue_->space.notify_all();
    return left;
  }

 private:
  std::optional<T> pop_locked() {
    if (queue_->items.empty()) return std::nullopt;
    std::optional<T> item(std::move(queue_->items.front()));
    queue_->items.pop_front();
    queue_->space.notify_one();
    return item;
  }

  std::shared_ptr<channel_detail::SharedQueue<T>> queue_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(ChannelOptions options = {}) {
  auto queue = std::make_shared<channel_detail::SharedQueue<T>>(std::move(options));
  return {Sender<T>(queue), Receiver<T>(queue)};
}

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_CHANNEL_H_
