#pragma once
// Outcomes carried as values: success or failure, each with one text.

#include <optional>
#include <string>
#include <utility>

struct Outcome {
    bool ok = false;
    std::string text;

    static Outcome success(std::string text) { return {true, std::move(text)}; }
    static Outcome failure(std::string text) { return {false, std::move(text)}; }
    bool operator==(const Outcome&) const = default;
};

// A value or an error sentence.
template <class T>
struct Result {
    std::optional<T> value;
    std::string error;

    static Result success(T v) { return Result{std::move(v), {}}; }
    static Result failure(std::string e) { return Result{std::nullopt, std::move(e)}; }
    bool ok() const { return value.has_value(); }
};
