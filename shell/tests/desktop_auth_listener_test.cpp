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

#include "loopback_client.h"
#include "signin/desktop_auth_listener.h"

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

    // One sign-in only: after it nobody listens there. (A connection the
    // system queued just before the close gets no answer.)
    std::string later;
    for (int attempt = 0; attempt < 50 && later != "<refused>"; ++attempt) {
        later = exchange_loopback(port, "GET /callback?code=again HTTP/1.1\r\n\r\n");
        EXPECT_TRUE(later == "<refused>" || later.empty()) << later;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(later, "<refused>");
    EXPECT_EQ(sink.wait_for(2, 100ms).size(), 1u);
}

// Each refusal leaves the listener listening: the real callback still signs in.
TEST(SignInListener, AnythingButTheCallbackIsRefusedAndTheListenerStays) {
    CodeSink sink;
    auto callback = begin_desktop_auth(sink.handler());
    ASSERT_TRUE(callback.ok());
    const int port = port_of(*callback.value);
    const struct {
        std::string request;
        std::string status;
    } refused[] = {
        {"GET /callback HTTP/1.1\r\nCookie: code=cookie1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"GET /callback?x=1 HTTP/1.1\r\nX-Anything: code=header1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"GET /callback?code=&next=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"POST /callback?code=posted HTTP/1.1\r\nContent-Length: 11\r\n\r\ncode=posted", "HTTP/1.1 400 Bad Request\r\n"},
        {"GET /favicon.ico HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},
        {"hello\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        // Larger than any head a browser sends: refused, not cut at some length and judged.
        {"GET /callback?state=" + std::string(20000, 's') + "&code=big HTTP/1.1\r\n\r\n",
         "HTTP/1.1 400 Bad Request\r\n"},
    };
    for (const auto& r : refused) {
        const std::string answer = exchange_loopback(port, r.request);
        EXPECT_TRUE(answer.starts_with(r.status)) << r.request.substr(0, 60) << " -> " << answer;
        EXPECT_EQ(answer.find("Signed in"), std::string::npos) << answer;
    }
    EXPECT_TRUE(sink.wait_for(1, 100ms).empty());
    EXPECT_EQ(exchange_loopback(port, "GET /callback?code=real HTTP/1.1\r\n\r\n"), kExpectedAnswer);
    EXPECT_EQ(sink.wait_for(1), std::vector<std::string>{"real"});
}

// A browser's spare connection, a port probe and a client that stops halfway
// are all open while the real callback arrives on yet another connection.
TEST(SignInListener, IdleAndUnfinishedConnectionsHoldNothingUp) {
    CodeSink sink;
    auto callback = begin_desktop_auth(sink.handler());
    ASSERT_TRUE(callback.ok());
    const int port = port_of(*callback.value);
    const int idle = connect_loopback(port);
    ASSERT_GE(idle, 0);
    ::close(connect_loopback(port));  // a probe
    const int halfway = connect_loopback(port);
    const std::string head = "GET /callback?code=never HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    ::send(halfway, head.data(), head.size(), MSG_NOSIGNAL);

    EXPECT_EQ(exchange_loopback(port, "GET /callback?code=abc HTTP/1.1\r\n\r\n"), kExpectedAnswer);
    EXPECT_EQ(sink.wait_for(1), std::vector<std::string>{"abc"});
    // Done: the others are closed unanswered, and nobody listens any more.
    EXPECT_EQ(read_to_end(idle), "");
    EXPECT_EQ(read_to_end(halfway), "");
    EXPECT_EQ(exchange_loopback(port, "GET /callback?code=again HTTP/1.1\r\n\r\n"), "<refused>");
    EXPECT_EQ(sink.wait_for(2, 100ms).size(), 1u);
}

// The code may come far past the first few kilobytes and in several pieces.
TEST(SignInListener, ALongRequestInPiecesIsReadToItsEnd) {
    CodeSink sink;
    auto callback = begin_desktop_auth(sink.handler());
    ASSERT_TRUE(callback.ok());
    int fd = connect_loopback(port_of(*callback.value));
    ASSERT_GE(fd, 0);
    const std::string head = "GET /callback?state=" + std::string(5000, 'a');
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(100ms);  // the rest arrives after the listener has read the first piece
    const std::string rest = "&code=late HTTP/1.1\r\nCookie: " + std::string(3000, 'c') + "\r\n\r\n";
    ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    EXPECT_EQ(read_to_end(fd), kExpectedAnswer);
    EXPECT_EQ(sink.wait_for(1), std::vector<std::string>{"late"});
}

bool closed_by_peer(int fd) {
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// A client that never finishes is let go at its timeout; more clients than
// the listener holds push the oldest out; at the end of its lifetime the
// listener closes without a code.
TEST(SignInListener, StalledClientsAreLetGoAndTheListenerEnds) {
    CodeSink sink;
    DesktopAuthLimits short_timeout;
    short_timeout.request_timeout = 200ms;
    auto timed = begin_desktop_auth(sink.handler(), short_timeout);
    ASSERT_TRUE(timed.ok());
    EXPECT_EQ(exchange_loopback(port_of(*timed.value), ""), "") << "closed at its timeout, unanswered";

    DesktopAuthLimits two_at_once;
    two_at_once.max_connections = 2;
    auto crowded = begin_desktop_auth(sink.handler(), two_at_once);
    ASSERT_TRUE(crowded.ok());
    const int port = port_of(*crowded.value);
    const int oldest = connect_loopback(port), second = connect_loopback(port);
    EXPECT_TRUE(exchange_loopback(port, "GET /favicon.ico HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 404 "));
    // The third was taken in only after the oldest was closed.
    EXPECT_TRUE(closed_by_peer(oldest));
    EXPECT_FALSE(closed_by_peer(second));
    ::close(oldest);
    ::close(second);

    DesktopAuthLimits brief;
    brief.lifetime = 300ms;
    auto ending = begin_desktop_auth(sink.handler(), brief);
    ASSERT_TRUE(ending.ok());
    std::string later;
    for (int attempt = 0; attempt < 100 && later != "<refused>"; ++attempt) {
        later = exchange_loopback(port_of(*ending.value), "");
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(later, "<refused>");
    EXPECT_TRUE(sink.wait_for(1, 100ms).empty());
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
