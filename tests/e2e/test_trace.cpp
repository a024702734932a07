// The /XT trace of the analysis frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include "support/run_program.h"

TEST(Trace, OneLinePerFileEndedAlsoWhenTheOpenFails) {
    TempTree tree;
    tree.file("A.TXT", "hello");
    tree.file("LONGNAME.TXT", "x");
    tree.folder("SUB");
    ASSERT_EQ(symlink("missing-target", tree.at("BROKEN").c_str()), 0);
    RunResult r = runVxdir({"/XT"}, tree.path());
    EXPECT_EQ(r.code, 0);
    const std::string trace =
        "   A.TXT...read...OK!\n"
        "  BROKEN...not opened\n"  // the line ends: the next trace never runs on
        "LONGNAME.TXT...read...OK!\n";
    EXPECT_EQ(r.out.substr(0, trace.size()), trace) << r.out;
    EXPECT_NE(r.out.find("SUB          <DIR>"), std::string::npos);
    EXPECT_EQ(r.out.find("     SUB..."), std::string::npos);  // folders are never opened

    RunResult bare = runVxdir({"/XT", "/B"}, tree.path());
    EXPECT_EQ(bare.out, "A.TXT\nBROKEN\nLONGNAME.TXT\nSUB\n");  // no analysis for /B without colour
}
