// The JSON texts of the catalog: every byte sequence gives a valid string,
// and base64 gives back the exact bytes of a name that is not UTF-8.
#include <gtest/gtest.h>

#include "listing/catalog.h"

TEST(CatalogText, EveryByteSequenceGivesAValidJsonString) {
    const struct {
        const char* what;
        std::string bytes;
        std::string json;
        bool exact;
    } cases[] = {
        {"plain", "Plain name.txt", R"("Plain name.txt")", true},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")", true},
        {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")", true},
        {"other controls and delete", std::string("\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")", true},
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"",
         true},
        {"C1 control", "\xc2\x9b", R"("\u009b")", true},
        {"bidirectional controls", "\xe2\x80\xae\xe2\x81\xa6\xd8\x9c", R"("\u202e\u2066\u061c")", true},
        {"line separator", "\xe2\x80\xa8", R"("\u2028")", true},
        {"stray bytes", "\xff\x80", R"("\ufffd\ufffd")", false},
        {"overlong slash", "\xc0\xaf", R"("\ufffd\ufffd")", false},
        {"overlong three bytes", "\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")", false},
        {"surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")", false},
        {"cut at the end", "ab\xe2\x82", R"("ab\ufffd\ufffd")", false},
        {"cut before ASCII", "\xe2\x82z", R"("\ufffd\ufffdz")", false},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, because the writer appends. The surrounding quotes are
        // part of what it appends.
        std::string out;
        EXPECT_EQ(appendJsonString(out, c.bytes), c.exact) << c.what;
        EXPECT_EQ(out, c.json) << c.what;
    }
}

TEST(CatalogText, Base64GivesTheExactBytes) {
    // Lengths of 1, 2 and 3 bytes cover both paddings and none. FFh FEh gives the digits 63, 63
    // and 56, hence "//4=".
    const struct {
        std::string bytes;
        std::string base64;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"bad\xff\xfe", "YmFk//4="},
                 {std::string("\0\0\0\0", 4), "AAAAAA=="}};
    for (const auto& c : cases) EXPECT_EQ(base64Of(c.bytes), c.base64) << c.base64;
}
