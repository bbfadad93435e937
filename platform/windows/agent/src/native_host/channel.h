#ifndef TANDOMAR_NATIVE_HOST_CHANNEL_H_
#define TANDOMAR_NATIVE_HOST_CHANNEL_H_

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// An unbounded first-in-first-out queue between threads with any number of
// senders and one receiver, the main thread. It is the only thing threads
// share, and its lock never leaves this file.
namespace tandomar::native_host {

namespace channel_detail {

template <typename T>
struct SharedQueue {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<T> items;
  int senders = 0;
  bool receiver_alive = true;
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
    std::lock_guard lock(queue_->mutex);
    if (--queue_->senders == 0) queue_->arrived.notify_all();
  }

  // Queues `item`; false when the receiver has gone and nobody will read it.
  bool send(T item) {
    {
      std::lock_guard lock(queue_->mutex);
      if (!queue_->receiver_alive) return false;
      queue_->items.push_back(std::move(item));
    }
    queue_->arrived.notify_one();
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
    std::lock_guard lock(queue_->mutex);
    queue_->receiver_alive = false;
    queue_->items.clear();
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

  // Stops receiving: every later send fails. Hands back what was queued and
  // not yet taken, so that an item sent just before is never lost unseen.
  std::deque<T> close() {
    std::lock_guard lock(queue_->mutex);
    queue_->receiver_alive = false;
    return std::exchange(queue_->items, {});
  }

 private:
  std::optional<T> pop_locked() {
    if (queue_->items.empty()) return std::nullopt;
    std::optional<T> item(std::move(queue_->items.front()));
    queue_->items.pop_front();
    return item;
  }

  std::shared_ptr<channel_detail::SharedQueue<T>> queue_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto queue = std::make_shared<channel_detail::SharedQueue<T>>();
  return {Sender<T>(queue), Receiver<T>(queue)};
}

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_CHANNEL_H_
