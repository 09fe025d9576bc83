#pragma once
// Lets a failed comparison of Outcomes show both texts instead of raw bytes.
// Included through git_sandbox.h, so every test that compares them sees it.

#include <ostream>

#include <gtest/gtest.h>

#include "base/result.h"

inline void PrintTo(const Outcome& outcome, std::ostream* os) {
    *os << (outcome.ok ? "success(" : "failure(") << testing::PrintToString(outcome.text) << ")";
}
