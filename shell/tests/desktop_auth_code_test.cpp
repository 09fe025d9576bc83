#include <gtest/gtest.h>

#include "desktop_auth_code.h"

namespace {
struct Case {
    const char* name;
    std::string request;
    std::string code;
};

TEST(SignInCode, TakesTheCodeFromTheRawRequest) {
    const std::string tail = " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const Case cases[] = {
        {"plain", "GET /callback?code=abc123" + tail, "abc123"},
        {"after another parameter", "GET /callback?state=x&code=y" + tail, "y"},
        {"empty value", "GET /callback?code=&next=1" + tail, ""},
        {"not percent-decoded", "GET /callback?code=a%2Bb" + tail, "a%2Bb"},
        {"ends at a second marker", "GET /callback?code=abccode=def" + tail, "abc"},
        {"no marker", "GET /favicon.ico" + tail, ""},
        {"only in a header", "GET / HTTP/1.1\r\nX-Token: code=hdr1 more\r\n\r\n", "hdr1"},
        {"header value cut at LF", "GET / HTTP/1.1\nX: code=lf\nY: z\n\n", "lf"},
        {"end of a longer name", "GET /callback?authcode=zz" + tail, "zz"},
        {"tab trimmed", "GET /callback?code=\tab\t" + tail, "ab"},
        {"nothing at all", "", ""},
        {"invalid UTF-8 becomes U+FFFD", "GET /callback?code=a\xff" "b" + tail, "a\xef\xbf\xbd" "b"},
    };
    for (const Case& c : cases) EXPECT_EQ(desktop_auth_code_from_request(c.request), c.code) << c.name;
}
}  // namespace
