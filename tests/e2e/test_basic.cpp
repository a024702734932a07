// The built program as a user runs it.
#include <gtest/gtest.h>

#include "support/run_program.h"

// Runs the program without arguments on a tree of two files and compares the whole text, trailing
// blanks included; the serial number and free space are masked first. The total is 1234 + 5 = 1239
// bytes.
TEST(Program, NoArgumentsListsTheCurrentFolder) {
    TempTree tree;
    tree.file("LONGNAME.TXT", std::string(1234, 'x'));
    tree.file("MAKEFILE", "all:\n");
    tree.touch("");
    RunResult r = runVxdir({}, tree.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(maskVolatile(r.out),
              " Volume in drive T has no label\n"
              " Volume serial number is XXXX-XXXX\n"
              " Directory of T:\\*.*\n"
              "LONGNAME TXT     1234  03-07-95   1:45p PTXT                      \n"
              "MAKEFILE            5  03-07-95   1:45p\n"
              "    2 file(s), 1239 bytes, N bytes free\n");
}
