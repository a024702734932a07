// The help text and the host check.
#include <gtest/gtest.h>

#include "support/run_program.h"

namespace {

const std::string body =
    "[/O[[:]sortorder]] [/S] [/D] [/XD] [/XF] [/XT] [/XW] [/XX] [/?]\r\n"
    " /P          Pauses after each screenful of information.\r\n"
    " /B          Uses bare format (no heading information or summary).\r\n"
    " /W          Uses wide list format.\r\n"
    " /A          Displays files with specified attributes.\r\n"
    "  attributes D  Directories            R  Read-only files\r\n"
    "             H  Hidden files           A  Files ready for archiving\r\n"
    "             S  System files           -  Prefix meaning \"not\"\r\n"
    " /O          List files in sorted order.\r\n"
    "  sortorder    N  By name (alphabetic)     S  By size (smallest first)\r\n"
    "               K  By short type ( - \" - )  D  By date/time (earliest first)\r\n"
    "               G  Group directories first  -  Prefix to reverse order\r\n"
    " /S          Displays files in specified directory and all subdirectories.\r\n"
    " /D          Uses no color on output through ansi driver\r\n"
    " /XD         Uses descript.ion output format\r\n"
    " /XF         Uses files.bbs output format\r\n"
    " /XT         Produce trouble shooting output\r\n"
    " /XW         Produce wider output\r\n"
    " /XX         Tests unrecognized files for plain ascii and exe format\r\n";

const std::string ownName = std::string("Visit us at ") + VXDIR_WEB_ADDRESS +
                            ".\r\n"
                            "Usage: vxdir [drive:][path][filename] [/P] [/B] [/W] [/A[[:]attributes]]\r\n" +
                            body;

const std::string hostName = "Usage: dir [drive:][path][filename] [/P] [/B] [/W] [/A[[:]attributes]]\r\n" + body;

}  // namespace

TEST(Help, WordForWordByHostCheck) {
    TempTree tree;
    const struct {
        std::vector<std::string> args;
        std::string os;
        const std::string* text;
    } cases[] = {
        {{"/?"}, "", &ownName},
        {{"/?"}, "QUORBALIX", &hostName},
        {{"/?"}, "quorbalix", &ownName},
        {{"/?"}, "QUORBALIX2", &ownName},
        {{"/B", "/OS", "/?"}, "", &ownName},  // valid options before it do not matter
        {{"/?", "/Q"}, "", &ownName},         // options after it are never looked at
        {{"--help"}, "", &ownName},
    };
    for (const auto& c : cases) {
        RunResult r = runVxdir(c.args, tree.path(), {{"OS", c.os}});
        EXPECT_EQ(r.code, 0) << c.os;
        EXPECT_EQ(r.out, *c.text) << c.os << " " << c.args.front();
        EXPECT_EQ(r.err, "");
    }
}

TEST(Help, VersionLine) {
    TempTree tree;
    RunResult r = runVxdir({"--version"}, tree.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("vxdir ", 0), 0u);
    EXPECT_EQ(outputLines(r.out).size(), 1u);
}
