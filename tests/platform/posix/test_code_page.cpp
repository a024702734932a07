// The code pages the program carries, held against the host's own reader of
// them: iconv's mapping of each byte, and the C.UTF-8 locale's upper case.
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <string>

#include "platform_test.h"

namespace {

class CodePages : public PlatformTest {};

constexpr uint32_t undefinedByte = 0;

// iconv's character of one byte of a code page; undefinedByte where it has none.
uint32_t iconvCharacter(iconv_t toUnicode, uint8_t byte) {
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(toUnicode, nullptr, nullptr, nullptr, nullptr);
    if (iconv(toUnicode, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || outLeft != 0)
        return undefinedByte;
    return static_cast<uint32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// The byte of the code page that iconv gives a character; 0 where it has none.
uint8_t iconvByte(iconv_t fromUnicode, uint32_t c) {
    unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                           static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
    char out[4] = {};
    char* inPtr = reinterpret_cast<char*>(in);
    char* outPtr = out;
    size_t inLeft = sizeof in, outLeft = sizeof out;
    iconv(fromUnicode, nullptr, nullptr, nullptr, nullptr);
    if (iconv(fromUnicode, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
        outPtr - out != 1)
        return 0;
    return static_cast<uint8_t>(out[0]);
}

TEST_F(CodePages, EveryByteIsTheCharacterIconvGivesAndUpperCasesAsTheLocaleDoes) {
    const locale_t caseLocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    ASSERT_NE(caseLocale, static_cast<locale_t>(nullptr));
    for (const int number : {437, 850, 852, 857, 860, 861, 862, 863, 864, 865, 737, 775, 855, 866, 869, 874}) {
        const std::string name = "CP" + std::to_string(number);
        iconv_t toUnicode = iconv_open("UTF-32LE", name.c_str());
        iconv_t fromUnicode = iconv_open(name.c_str(), "UTF-32LE");
        ASSERT_NE(toUnicode, reinterpret_cast<iconv_t>(-1)) << name;
        ASSERT_NE(fromUnicode, reinterpret_cast<iconv_t>(-1)) << name;
        env.set("VXDIR_CODEPAGE", std::to_string(number));
        ASSERT_EQ(hostCodePage(), number);
        for (int b = 0x80; b <= 0xFF; ++b) {
            const auto byte = static_cast<uint8_t>(b);
            const uint32_t c = iconvCharacter(toUnicode, byte);
            EXPECT_EQ(unicodeOfCodePage(byte), c) << name << " byte " << b;
            if (c == undefinedByte) continue;
            // The capital's byte, else the byte itself where the code page lacks it.
            const auto capital = static_cast<uint32_t>(towupper_l(static_cast<wint_t>(c), caseLocale));
            uint8_t expected = capital < 0x80 ? static_cast<uint8_t>(capital) : iconvByte(fromUnicode, capital);
            if (expected == 0) expected = byte;
            EXPECT_EQ(upperCaseCodePage(byte), expected) << name << " byte " << b;
        }
        iconv_close(toUnicode);
        iconv_close(fromUnicode);
    }
    freelocale(caseLocale);
}

TEST_F(CodePages, WindowsTextIsIconvsCodePage1252) {
    iconv_t toUnicode = iconv_open("UTF-32LE", "CP1252");
    ASSERT_NE(toUnicode, reinterpret_cast<iconv_t>(-1));
    for (int b = 0x80; b <= 0xFF; ++b)
        EXPECT_EQ(unicodeOfWindowsText(static_cast<uint8_t>(b)), iconvCharacter(toUnicode, static_cast<uint8_t>(b)))
            << "byte " << b;
    iconv_close(toUnicode);
}

}  // namespace
