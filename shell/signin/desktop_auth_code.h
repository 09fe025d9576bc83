#pragma once
// Reading the browser's sign-in callback: where a request's head ends, and
// whether it is the `GET /callback` that carries the code.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct CallbackRequest {
    enum class Verdict { SignedIn, BadRequest, NotFound };
    Verdict verdict = Verdict::BadRequest;
    std::string code;  // set with SignedIn only
};

// The length of the request head through its empty line (CR LF CR LF, or
// LF LF from a lenient client); nothing while the head is still incomplete.
std::optional<std::size_t> request_head_length(std::string_view bytes);

// Judges one request head by its request line alone: "GET /callback?<query>
// HTTP/1.x" whose first `code` parameter is not empty signs in with that
// value, taken as sent (no percent-decoding). A request for any other path is
// NotFound; everything else, headers that merely mention a code included, is
// a BadRequest.
CallbackRequest judge_callback_request(std::string_view head);
