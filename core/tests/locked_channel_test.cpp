/*
 * Checks a named lock, the process-wide git author kept behind one, and a channel from many
 * senders to one receiver. An exception that passes through a held guard poisons its lock; taking
 * the lock after that prints its name and ends the program with code 101. Those endings, and the
 * poisoning of the shared author, are therefore run in the child process of a death test, so that
 * the other tests keep a usable author.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/channel.h"
#include "git/git_author.h"
#include "base/locked.h"

namespace {

// The guard is destroyed while the exception unwinds, before the catch is reached, and that is
// what poisons the lock. The exception goes no further, so the caller can examine the lock
// afterwards.
void poison(Locked<int>& lock) {
    try {
        auto guard = lock.lock();
        *guard = 2;
        throw std::runtime_error("worker died");
    } catch (const std::runtime_error&) {
    }
}

void poison_git_author() {
    try {
        auto guard = git_author().lock();
        throw std::runtime_error("died holding the author");
    } catch (const std::runtime_error&) {
    }
}

// A channel whose first sending end the test can drop (a moved-from Sender still counts).
template <class T>
struct TestChannel {
    std::optional<Sender<T>> tx;
    Receiver<T> rx;
};
template <class T>
TestChannel<T> open_channel() {
    // The pair behind tx and rx dies on return, and its sender with it. The copy in the optional
    // is then the only sender left, so resetting it really disconnects the channel.
    auto [tx, rx] = make_channel<T>();
    return {std::optional<Sender<T>>(tx), std::move(rx)};
}

// Restores the process-wide author, which later git runs in this binary read.
class GitAuthorTest : public ::testing::Test {
protected:
    void TearDown() override { set_git_author("", ""); }
};

}  // namespace

TEST(LockedDeathTest, LockAfterUnwindingEndsTheProgramWithItsName) {
    // This style runs the test binary afresh for the child instead of carrying on from a plain
    // fork, which is more dependable when threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is anchored at both ends: the error output must be the lock's name and nothing
    // else. Had the second lock() returned, exit code 0 would fail the test.
    EXPECT_EXIT(
        {
            Locked<int> lock("config", 1);
            poison(lock);
            auto guard = lock.lock();
            std::exit(0);  // not reached
        },
        ::testing::ExitedWithCode(101), "^config\n$");
}

TEST(Locked, GuardsReleasedNormallyKeepTheLockUsable) {
    Locked<int> lock("status", 1);
    {
        auto guard = lock.lock();
        *guard = 5;
    }
    try {
        // An exception that starts and ends while the guard lives does not poison.
        auto guard = lock.lock();
        try {
            throw std::runtime_error("handled inside");
        } catch (const std::runtime_error&) {
        }
    } catch (...) {
    }
    EXPECT_FALSE(lock.poisoned());
    EXPECT_EQ(*lock.lock(), 5);

    // A guard that lives entirely inside a destructor run by unwinding saw no
    // exception pass through it, so it does not poison.
    struct TouchesLockWhenDestroyed {
        Locked<int>& lock;
        // Adds one while "unrelated" is unwinding, taking the value from 5 to 6. The guard begins
        // and ends inside this destructor, so counting exceptions in flight would not be enough; a
        // change during the guard's life is what counts.
        ~TouchesLockWhenDestroyed() { *lock.lock() += 1; }
    };
    try {
        TouchesLockWhenDestroyed touch{lock};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(lock.poisoned());
    EXPECT_EQ(*lock.lock(), 6);

    poison(lock);
    EXPECT_TRUE(lock.poisoned());
    // Reports a poisoned lock as an empty result, where lock() would end the program.
    EXPECT_FALSE(lock.lock_unless_poisoned().has_value());
}

TEST_F(GitAuthorTest, SetTrimsUnicodeWhiteSpace) {
    // The ends hold a no-break space, an em space and an ideographic space besides tab and
    // newline. The space inside "Ada Lovelace" stays.
    set_git_author("\xC2\xA0 Ada Lovelace\xE2\x80\x83\t", "\n ada@example.com \xE3\x80\x80");
    GitAuthor author = copy_git_author();
    EXPECT_EQ(author.name, "Ada Lovelace");
    EXPECT_EQ(author.email, "ada@example.com");
    set_git_author("  ", "");
    author = copy_git_author();
    EXPECT_EQ(author.name, "");
    EXPECT_EQ(author.email, "");
}

// Setting a poisoned author returns quietly, while copying it ends the program. The printed line
// between the two calls shows which one did.
TEST(GitAuthorDeathTest, PoisonedAuthorIsLeftAloneAndTheNextCopyEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process-wide lock is poisoned only inside the child process.
    EXPECT_EXIT(
        {
            set_git_author("Ada", "ada@example.com");
            poison_git_author();
            set_git_author("Other", "other@example.com");
            std::fprintf(stderr, "set returned\n");
            copy_git_author();
            std::exit(0);
        },
        ::testing::ExitedWithCode(101), "set returned\nauthor\n");
}

TEST(Channel, ManyProducersOneConsumerGetsEveryMessageInEachSendersOrder) {
    constexpr int kProducers = 8;
    constexpr int kEach = 2000;
    auto [tx, rx] = open_channel<std::pair<int, int>>();
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([sender = *tx, p] {
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(sender.send({p, i}));
        });
    tx.reset();  // only the producers' copies remain

    // next[p] is the number expected from producer p. Senders may interleave freely, but each
    // one's own numbers must arrive as 0, 1, 2 and so on.
    std::vector<int> next(kProducers, 0);
    int received = 0;
    std::pair<int, int> message;
    for (;;) {
        // The time limit turns a lost message or a missed disconnect into a failure instead of an
        // endless wait.
        RecvStatus status = rx.recv_for(message, std::chrono::seconds(30));
        if (status == RecvStatus::Disconnected) break;
        ASSERT_EQ(status, RecvStatus::Item);
        ASSERT_EQ(message.second, next[message.first]) << "producer " << message.first;
        ++next[message.first];
        ++received;
    }
    for (auto& t : producers) t.join();
    EXPECT_EQ(received, kProducers * kEach);
}

TEST(Channel, TryRecvTellsEmptyFromDisconnected) {
    auto [tx, rx] = open_channel<std::string>();
    std::string out;
    EXPECT_EQ(rx.try_recv(out), RecvStatus::Empty);
    {
        Sender<std::string> second = *tx;
        second.send("a");
        tx->send("b");
        tx.reset();
        EXPECT_EQ(rx.try_recv(out), RecvStatus::Item);
        EXPECT_EQ(out, "a");
    }
    // Both senders are gone, yet what they queued still arrives first.
    EXPECT_EQ(rx.recv_for(out, std::chrono::seconds(30)), RecvStatus::Item);
    EXPECT_EQ(out, "b");
    EXPECT_EQ(rx.try_recv(out), RecvStatus::Disconnected);
    EXPECT_EQ(rx.recv_for(out, std::chrono::seconds(30)), RecvStatus::Disconnected);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    // The receiver is moved into a block of its own and dies there. The moved-from one left in the
    // pair must not count as a receiver.
    auto channel = make_channel<int>();
    { auto rx = std::move(channel.second); }
    EXPECT_FALSE(channel.first.send(1));
}
