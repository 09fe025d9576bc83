#include <gtest/gtest.h>

#include "base/text_util.h"

TEST(TrimUnicode, RemovesWhiteSpaceOnlyAndKeepsEveryOtherByte) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {" \t\r\n abc \n", "abc"},
        {"\xC2\xA0\xE3\x80\x80" "a b\xE2\x80\xA8", "a b"},        // no-break space, ideographic space, line separator
        {"\xEF\xBB\xBF" "abc\n", "\xEF\xBB\xBF" "abc"},           // a byte order mark is not white space
        {" a\xFF" "b\xE2\x82 ", "a\xFF" "b\xE2\x82"},             // invalid bytes come back as they were
        {"\x1C" "a\x1F", "\x1C" "a\x1F"},                         // information separators are not white space
        {" \n\xC2\x85", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(trim_unicode(c.in), c.out) << c.in;
}

TEST(SplitTerminated, FieldsEndAtEachTerminatorAndTheLastNeedsNone) {
    using namespace std::string_view_literals;
    using Fields = std::vector<std::string_view>;
    const std::pair<std::string_view, Fields> cases[] = {
        {""sv, {}},
        {"a\0"sv, {"a"}},
        {"a\0b"sv, {"a", "b"}},
        {"a\0\0b\0"sv, {"a", "", "b"}},
        {"\0"sv, {""}},
    };
    for (const auto& [text, fields] : cases) EXPECT_EQ(split_terminated(text, '\0'), fields) << testing::PrintToString(std::string(text));
}
