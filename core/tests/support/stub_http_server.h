#pragma once
// A real HTTP listener on 127.0.0.1 standing in for a remote that will not
// serve: one that asks for credentials (401) or one that accepts and then
// says nothing.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class StubHttpServer {
public:
    enum class Mode { Unauthorized, Silent };
    explicit StubHttpServer(Mode mode);
    ~StubHttpServer();  // closes every connection and joins its thread
    StubHttpServer(const StubHttpServer&) = delete;
    StubHttpServer& operator=(const StubHttpServer&) = delete;

    // http://127.0.0.1:<port>/<path>
    std::string url(const std::string& path) const;

private:
    void serve();
    Mode mode_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::vector<int> held_;
    std::thread thread_;
};
