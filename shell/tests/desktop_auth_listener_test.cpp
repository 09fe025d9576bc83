#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop_auth_listener.h"
#include "loopback_client.h"

namespace {
using namespace std::chrono_literals;

class CodeSink {
public:
    DesktopAuthCodeHandler handler() {
        return [this](const std::string& code) {
            std::lock_guard lock(mutex_);
            codes_.push_back(code);
            changed_.notify_all();
        };
    }
    std::vector<std::string> wait_for(std::size_t n, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return codes_.size() >= n; });
        return codes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> codes_;
};

int port_of(const std::string& callback) {
    const std::string prefix = "http://127.0.0.1:";
    EXPECT_TRUE(callback.starts_with(prefix)) << callback;
    EXPECT_TRUE(callback.ends_with("/callback")) << callback;
    return std::stoi(callback.substr(prefix.size()));
}

const std::string kExpectedAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 130\r\nConnection: close\r\n\r\n"
    "<!doctype html><meta charset=\"utf-8\"><title>Quenby Dade</title>"
    "<p>Signed in. You can close this tab and return to Quenby Dade.</p>";

TEST(SignInListener, AnswersThePageAndHandsTheCodeOn) {
    CodeSink sink;
    auto callback = begin_desktop_auth(sink.handler());
    ASSERT_TRUE(callback.ok()) << callback.error;
    int port = port_of(*callback.value);

    EXPECT_EQ(exchange_loopback(port, "GET /callback?state=x&code=abc123 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
              kExpectedAnswer);
    EXPECT_EQ(sink.wait_for(1), std::vector<std::string>{"abc123"});
    EXPECT_EQ(desktop_auth_answer().size() - desktop_auth_answer().find("\r\n\r\n") - 4, 130u);

    // One connection only: once the thread has closed it, nobody listens there.
    // (A connection the system queued just before the close gets no answer.)
    std::string later;
    for (int attempt = 0; attempt < 50 && later != "<refused>"; ++attempt) {
        later = exchange_loopback(port, "GET /callback?code=again HTTP/1.1\r\n\r\n");
        EXPECT_TRUE(later == "<refused>" || later.empty()) << later;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(later, "<refused>");
    EXPECT_EQ(sink.wait_for(2, 100ms).size(), 1u);
}

TEST(SignInListener, RequestsWithoutACodeGetThePageAndEmitNothing) {
    CodeSink sink;
    for (const std::string request : {"GET /favicon.ico HTTP/1.1\r\n\r\n", "GET /callback?code=&next=1 HTTP/1.1\r\n\r\n"}) {
        auto callback = begin_desktop_auth(sink.handler());
        ASSERT_TRUE(callback.ok());
        EXPECT_EQ(exchange_loopback(port_of(*callback.value), request), kExpectedAnswer) << request;
    }
    EXPECT_TRUE(sink.wait_for(1, 300ms).empty());
}

TEST(SignInListener, ASilentClientGetsThePageAfterOneSecond) {
    CodeSink sink;
    auto callback = begin_desktop_auth(sink.handler());
    ASSERT_TRUE(callback.ok());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange_loopback(port_of(*callback.value), ""), kExpectedAnswer);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(sink.wait_for(1, 100ms).empty());
}

TEST(SignInListener, OnlyTheFirstReadCounts) {
    CodeSink sink;
    auto callback = begin_desktop_auth(sink.handler());
    ASSERT_TRUE(callback.ok());
    int fd = connect_loopback(port_of(*callback.value));
    ASSERT_GE(fd, 0);
    const std::string head = "GET /callback?x=" + std::string(5000, 'a');
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(100ms);  // the code must arrive after the first read
    const std::string late = "&code=late HTTP/1.1\r\n\r\n";
    ::send(fd, late.data(), late.size(), MSG_NOSIGNAL);
    // The answer itself may be cut short by a reset: the listener closes with the rest unread.
    read_to_end(fd);
    EXPECT_TRUE(sink.wait_for(1, 300ms).empty());
}

TEST(SignInListener, TwoAttemptsListenOnTwoPortsAndBothServe) {
    CodeSink sink;
    auto first = begin_desktop_auth(sink.handler());
    auto second = begin_desktop_auth(sink.handler());
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_NE(port_of(*first.value), port_of(*second.value));
    exchange_loopback(port_of(*second.value), "GET /callback?code=two HTTP/1.1\r\n\r\n");
    exchange_loopback(port_of(*first.value), "GET /callback?code=one HTTP/1.1\r\n\r\n");
    EXPECT_EQ(sink.wait_for(2), (std::vector<std::string>{"two", "one"}));
}
}  // namespace
