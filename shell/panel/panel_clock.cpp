#include "panel/panel_clock.h"

PanelClock steady_panel_clock() {
    return [] { return std::chrono::steady_clock::now(); };
}

void PanelStamp::set(std::chrono::steady_clock::time_point instant) {
    std::lock_guard lock(mutex_);
    instant_ = instant;
}

std::optional<std::chrono::steady_clock::time_point> PanelStamp::get() const {
    std::lock_guard lock(mutex_);
    return instant_;
}

bool elapsed_less_than(const PanelStamp& stamp, std::uint32_t limit_ns, const PanelClock& now) {
    const auto instant = stamp.get();
    if (!instant) return false;
    // A stamp from the future (a clock moved by hand) counts as no time passed.
    const auto elapsed = std::max(now() - *instant, std::chrono::steady_clock::duration::zero());
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    return nanos < 1'000'000'000 && static_cast<std::uint64_t>(nanos) < limit_ns;
}
