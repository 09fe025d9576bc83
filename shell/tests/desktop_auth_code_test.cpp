/*
 * Checks the two functions that turn raw request text into a verdict. judge_callback_request runs
 * over a table of request heads, each with the verdict and code it must give; request_head_length
 * is checked for where a head ends and for reporting nothing while it is incomplete. No socket is
 * involved, so each case is plain text in and a value out.
 */
#include <gtest/gtest.h>

#include "signin/desktop_auth_code.h"

namespace {
using Verdict = CallbackRequest::Verdict;

struct Case {
    const char* name;
    std::string head;
    Verdict verdict;
    std::string code;
};

TEST(SignInCode, OnlyTheQueryOfAGetCallbackCarriesTheCode) {
    const std::string tail = " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // A well-formed GET for another path is NotFound, while a malformed request or a callback
    // without a usable code is BadRequest. The non-ASCII literal is split in two because a hex
    // escape would otherwise take in the following b.
    const Case cases[] = {
        {"plain", "GET /callback?code=abc123" + tail, Verdict::SignedIn, "abc123"},
        {"after another parameter", "GET /callback?state=x&code=y" + tail, Verdict::SignedIn, "y"},
        {"the first code counts", "GET /callback?code=one&code=two" + tail, Verdict::SignedIn, "one"},
        {"not percent-decoded", "GET /callback?code=a%2Bb" + tail, Verdict::SignedIn, "a%2Bb"},
        {"HTTP/1.0, LF only", "GET /callback?code=old HTTP/1.0\n\n", Verdict::SignedIn, "old"},
        {"far into a long query", "GET /callback?state=" + std::string(6000, 's') + "&code=late" + tail,
         Verdict::SignedIn, "late"},
        {"empty value", "GET /callback?code=&next=1" + tail, Verdict::BadRequest, ""},
        {"name without value", "GET /callback?code" + tail, Verdict::BadRequest, ""},
        {"end of a longer name", "GET /callback?authcode=zz" + tail, Verdict::BadRequest, ""},
        {"no query", "GET /callback" + tail, Verdict::BadRequest, ""},
        {"only in a cookie", "GET /callback HTTP/1.1\r\nCookie: code=c1\r\n\r\n", Verdict::BadRequest, ""},
        {"only in another header", "GET /callback?x=1 HTTP/1.1\r\nX-Anything: code=h1\r\n\r\n",
         Verdict::BadRequest, ""},
        {"in the body of a POST", "POST /callback?code=p HTTP/1.1\r\nContent-Length: 6\r\n\r\ncode=p",
         Verdict::BadRequest, ""},
        {"HEAD", "HEAD /callback?code=h" + tail, Verdict::BadRequest, ""},
        {"method in lower case", "get /callback?code=l" + tail, Verdict::BadRequest, ""},
        {"absolute form", "GET http://127.0.0.1:1/callback?code=a" + tail, Verdict::BadRequest, ""},
        {"two spaces", "GET  /callback?code=a" + tail, Verdict::BadRequest, ""},
        {"trailing space", "GET /callback?code=a HTTP/1.1 \r\n\r\n", Verdict::BadRequest, ""},
        {"no version", "GET /callback?code=a\r\n\r\n", Verdict::BadRequest, ""},
        {"other version", "GET /callback?code=a HTTP/2.0\r\n\r\n", Verdict::BadRequest, ""},
        {"tab in the target", "GET /callback?code=a\tb" + tail, Verdict::BadRequest, ""},
        {"non-ASCII in the target", "GET /callback?code=a\xff" "b" + tail, Verdict::BadRequest, ""},
        {"nothing at all", "", Verdict::BadRequest, ""},
        {"a site icon", "GET /favicon.ico" + tail, Verdict::NotFound, ""},
        {"the root", "GET /?code=r" + tail, Verdict::NotFound, ""},
        {"a longer path", "GET /callback/x?code=r" + tail, Verdict::NotFound, ""},
        {"a path that only starts alike", "GET /callbacks?code=r" + tail, Verdict::NotFound, ""},
    };
    for (const Case& c : cases) {
        const CallbackRequest judged = judge_callback_request(c.head);
        EXPECT_EQ(judged.verdict, c.verdict) << c.name;
        // Checked for refusals as well: a refused request must leave the code empty.
        EXPECT_EQ(judged.code, c.code) << c.name;
    }
}

// The length includes the empty line itself. "GET / HTTP/1.1" has 14 characters, so four bytes of
// CRLF CRLF make 18 and two bare line feeds make 16.
TEST(SignInCode, TheHeadEndsAtTheFirstEmptyLine) {
    // The line end after Host only finishes that header; with no empty line yet, the head is
    // incomplete.
    EXPECT_EQ(request_head_length("GET / HTTP/1.1\r\nHost: x\r\n"), std::nullopt);
    EXPECT_EQ(request_head_length(""), std::nullopt);
    EXPECT_EQ(request_head_length("GET / HTTP/1.1\r\n\r\nbody"), 18u);
    // Whichever kind of empty line comes first wins. This case and the next swap the two kinds, so
    // a search that preferred one of them would fail.
    EXPECT_EQ(request_head_length("GET / HTTP/1.1\n\nbody\r\n\r\n"), 16u);
    EXPECT_EQ(request_head_length("GET / HTTP/1.1\r\n\r\nbody\n\n"), 18u);
}
}  // namespace
