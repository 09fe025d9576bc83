#include <gtest/gtest.h>

#include "base/text_util.h"

TEST(Utf8Lossy, ValidBytesKeptAndEachInvalidSubpartReplacedOnce) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF# title\n", "\xEF\xBB\xBF# title\n"},  // a byte order mark is content
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + r + "b"},
        {"a\xE2\x82" "b", "a" + r + "b"},     // truncated sequence: one replacement
        {"\xE2\x82", r},                       // truncated at the end
        {"\xC0\xAF", r + r},                   // overlong lead
        {"\xED\xA0\x80", r + r + r},           // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},   // above U+10FFFF
        {"\x80\xBF", r + r},                   // stray continuation bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_lossy(c.in), c.out);
        // The check and the decoder read one grammar: valid exactly when nothing is replaced.
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << testing::PrintToString(c.in);
    }
}
