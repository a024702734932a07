// Each listed file shows only what its own bytes say, whatever was listed before it.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"

TEST(FilesApart, ShortFilesAfterALongOneOfTheSameFormatShowNothingOfIt) {
    TempTree tree;
    // GIF89a, 640 x 480, a global table of 256 colours at 8 bits each, then picture data.
    std::string gif = "GIF89a";
    gif += std::string("\x80\x02\xE0\x01\xF7", 5);
    gif.resize(800, 'U');
    tree.file("A.GIF", gif);
    tree.file("B.GIF", "");
    tree.file("C.GIF", "GIF89a ");
    RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    const std::string lines =
        "A        GIF      800  03-07-95   1:45p G89a   640 x 480 x 256  16777216  LZW  \n"
        "B        GIF        0  03-07-95   1:45p\n"
        "C        GIF        7  03-07-95   1:45p G89a    32 x   0 x   2         8  LZW  \n";
    EXPECT_NE(r.out.find(lines), std::string::npos) << r.out;
}
