#pragma once
// A mutex over a value that poisons like the locks of the rest of the program:
// a guard released while an exception unwinds through it marks the lock
// poisoned, and every later lock() ends the program with the lock's name.

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

[[noreturn]] void end_program_on_poisoned_lock(const char* name);

template <class T>
class Locked {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : owner_(other.owner_), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_)
                owner_->poisoned_.store(true);
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class Locked;
        explicit Guard(Locked* owner)
            : owner_(owner), lock_(owner->mutex_), exceptions_(std::uncaught_exceptions()) {}
        Locked* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    explicit Locked(const char* name, T value = T{}) : name_(name), value_(std::move(value)) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    // Ends the program when the lock is poisoned.
    Guard lock() {
        Guard guard(this);
        if (poisoned_.load()) end_program_on_poisoned_lock(name_);
        return guard;
    }

    // For callers that must carry on past a poisoned lock: nothing when poisoned.
    std::optional<Guard> lock_unless_poisoned() {
        Guard guard(this);
        if (poisoned_.load()) return std::nullopt;
        return std::optional<Guard>(std::move(guard));
    }

    bool poisoned() const { return poisoned_.load(); }
    const char* name() const { return name_; }

private:
    const char* name_;
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_;
};
