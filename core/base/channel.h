#pragma once
// Unbounded multi-producer single-consumer queue. Sending never blocks; the
// receiver can be drained without waiting and tells a disconnected channel.

#include <condition_variable>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace channel_detail {
template <class T>
struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    int senders = 0;
    bool receiver_alive = true;
};
}  // namespace channel_detail

enum class RecvStatus { Item, Empty, Disconnected };

template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {
        std::lock_guard lock(shared_->mutex);
        ++shared_->senders;
    }
    Sender(const Sender& other) : Sender(other.shared_) {}
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            Sender copy(other);
            std::swap(shared_, copy.shared_);
        }
        return *this;
    }
    ~Sender() {
        if (!shared_) return;
        std::lock_guard lock(shared_->mutex);
        if (--shared_->senders == 0) shared_->ready.notify_all();
    }

    // False when the receiver is gone; the message is then dropped.
    bool send(T message) const {
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive) return false;
            shared_->queue.push_back(std::move(message));
        }
        shared_->ready.notify_one();
        return true;
    }

private:
    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
    Receiver(Receiver&&) = default;
    Receiver& operator=(Receiver&&) = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
        if (!shared_) return;
        std::lock_guard lock(shared_->mutex);
        shared_->receiver_alive = false;
        shared_->queue.clear();
    }

    // Takes one message without waiting. Queued messages are still delivered
    // after the last sender is gone; Disconnected comes once the queue is empty.
    RecvStatus try_recv(T& out) {
        std::lock_guard lock(shared_->mutex);
        return take_locked(out);
    }

    // Waits up to `timeout` for a message.
    RecvStatus recv_for(T& out, std::chrono::milliseconds timeout) {
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait_for(lock, timeout,
                                [&] { return !shared_->queue.empty() || shared_->senders == 0; });
        return take_locked(out);
    }

private:
    RecvStatus take_locked(T& out) {
        if (!shared_->queue.empty()) {
            out = std::move(shared_->queue.front());
            shared_->queue.pop_front();
            return RecvStatus::Item;
        }
        return shared_->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Empty;
    }

    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto shared = std::make_shared<channel_detail::Shared<T>>();
    return {Sender<T>(shared), Receiver<T>(shared)};
}
