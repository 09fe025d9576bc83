#pragma once
// The panel's two time stamps and the clock they are read with.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

using PanelClock = std::function<std::chrono::steady_clock::time_point()>;

// The monotonic clock of the process.
PanelClock steady_panel_clock();

// An optional instant behind its own mutex, held only to copy or assign it.
class PanelStamp {
public:
    void set(std::chrono::steady_clock::time_point instant);
    std::optional<std::chrono::steady_clock::time_point> get() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> instant_;
};

// False for an unset stamp; else true when less than one second has passed
// since it and the sub-second part is below `limit_ns` (both limits used are
// under a second, so: less than the limit has passed).
bool elapsed_less_than(const PanelStamp& stamp, std::uint32_t limit_ns, const PanelClock& now);
