/*
 * One function-local static, initially false, is shared by all callers.
 */
#include "bridge/panel_held.h"

std::atomic<bool>& panel_held() {
    static std::atomic<bool> held{false};
    return held;
}
