// Entry of shell_tests: every test process runs on a private session bus, so
// the web view and notification tests never reach the caller's desktop; the
// desktop suites start their X server on first use.

#include <gtest/gtest.h>

#include "desktop_app.h"
#include "display_rig.h"

int main(int argc, char** argv) {
    run_under_private_session_bus(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return finish_desktop_tests(RUN_ALL_TESTS());
}
