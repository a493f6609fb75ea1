#pragma once
// Channels between the custom-host runner and its worker threads.
//
// A channel has one receiver and any number of senders, all sharing one heap record,
// so a worker that outlives the run still sends into valid memory. A send never blocks;
// it fails, and the value is dropped, once the receiver is gone. A receiver takes a
// message without waiting or waits until a deadline, and learns when every sender is
// gone with no message left.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vesk::policy::hosting {

using Clock = std::chrono::steady_clock;

template <typename T>
struct ChannelCore {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_open = true;
};

template <typename T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<ChannelCore<T>> core) : core_(std::move(core)) {
        if (!core_) return;
        std::lock_guard lock(core_->mutex);
        ++core_->senders;
    }
    Sender(const Sender& other) : Sender(other.core_) {}
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        reset();
        core_ = std::move(other.core_);
        return *this;
    }
    ~Sender() { reset(); }

    // False when the receiver is gone; the value is then dropped.
    bool send(T value) {
        if (!core_) return false;
        {
            std::lock_guard lock(core_->mutex);
            if (!core_->receiver_open) return false;
            core_->queue.push_back(std::move(value));
        }
        core_->changed.notify_all();
        return true;
    }

    // Gives up this sender; once all are given up, a waiting receiver wakes.
    void reset() noexcept {
        if (!core_) return;
        {
            std::lock_guard lock(core_->mutex);
            --core_->senders;
        }
        core_->changed.notify_all();
        core_.reset();
    }

private:
    std::shared_ptr<ChannelCore<T>> core_;
};

enum class RecvStatus { Message, TimedOut, Disconnected };

template <typename T>
struct Received {
    RecvStatus status;
    std::optional<T> value;
};

template <typename T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<ChannelCore<T>> core) : core_(std::move(core)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            reset();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { reset(); }

    std::optional<T> try_recv() {
        if (!core_) return std::nullopt;
        std::lock_guard lock(core_->mutex);
        return take_front();
    }

    // Waits until a message arrives, `deadline` passes, or every sender is gone. A
    // message already waiting is taken even when the deadline has passed.
    Received<T> recv_until(Clock::time_point deadline) {
        if (!core_) return {RecvStatus::Disconnected, std::nullopt};
        std::unique_lock lock(core_->mutex);
        for (;;) {
            if (auto value = take_front()) return {RecvStatus::Message, std::move(value)};
            if (core_->senders == 0) return {RecvStatus::Disconnected, std::nullopt};
            if (Clock::now() >= deadline) return {RecvStatus::TimedOut, std::nullopt};
            if (deadline == Clock::time_point::max())
                core_->changed.wait(lock);
            else
                core_->changed.wait_until(lock, deadline);
        }
    }

    // Stops listening: later sends fail, and messages not yet taken are dropped.
    void reset() noexcept {
        if (!core_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(core_->mutex);
            core_->receiver_open = false;
            dropped.swap(core_->queue);
        }
        core_.reset();
    }

private:
    std::optional<T> take_front() {
        if (core_->queue.empty()) return std::nullopt;
        std::optional<T> value(std::move(core_->queue.front()));
        core_->queue.pop_front();
        return value;
    }

    std::shared_ptr<ChannelCore<T>> core_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto core = std::make_shared<ChannelCore<T>>();
    return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace vesk::policy::hosting
