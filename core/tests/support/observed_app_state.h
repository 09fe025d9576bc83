#pragma once
// An AppState whose worker channel keeps its receiving end, so a test can read
// what the engine sent to the worker.

#include <string>
#include <utility>
#include <vector>

#include "state/app_state.h"

struct ObservedAppState {
    explicit ObservedAppState(std::string config_path, Config config = {})
        : state(std::move(config_path), std::move(config), channel.first) {}

    // Every message sent so far, in order; each is returned once.
    std::vector<SyncMsg> sent() {
        std::vector<SyncMsg> messages;
        SyncMsg message;
        while (channel.second.try_recv(message) == RecvStatus::Item) messages.push_back(std::move(message));
        return messages;
    }

    std::pair<SyncSender, SyncReceiver> channel = make_channel<SyncMsg>();
    AppState state;
};
