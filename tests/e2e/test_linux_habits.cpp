// What a Linux user types and pipes: names as the shell shows them, host
// paths, several paths, real names, line ends, breaks, pagers, wide lists
// on every width, the install and the manual page.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <regex>
#include <set>

#include "support/pty_run.h"
#include "support/run_program.h"

namespace {

const std::string uUmlautCp437 = "\x9a";       // Ü in code page 437
const std::string uUmlautUtf8 = "\xc3\x9c";   // Ü in UTF-8

// Long, blank-holding, mixed-case, many-point and UTF-8 names.
void makeTree(TempTree& tree) {
    tree.file("my_documents/Notes.TXT", "notes");
    tree.file("Photos 2024/a b.gif", "gif");
    tree.file("longfilename1.txt", "long");
    tree.file("MixedCase.Txt", "mixed");
    tree.file("report.final.v2.doc", "report");
    tree.file(uUmlautUtf8 + "bersicht.txt", "overview");
    for (const char* folder : {"my_documents", "Photos 2024", ""}) tree.touch(folder);
}

// The output as a locale writes the code-page Ü of a DOS name: in UTF-8, or
// as "?" in the C locale, which has no such character.
std::string inLocale(std::string text, const std::string& locale) {
    const std::string u = locale == "C" ? "?" : uUmlautUtf8;
    for (size_t at; (at = text.find(uUmlautCp437)) != std::string::npos;) text.replace(at, 1, u);
    return text;
}

const char* const locales[] = {"C", "C.UTF-8"};

const std::string header = " Volume in drive T has no label\n Volume serial number is XXXX-XXXX\n";

}  // namespace

TEST(Naming, EveryWayOfNamingFindsWhatTheShellShows) {
    TempTree tree;
    makeTree(tree);
    // The bare list holds no "." and ".."; "File not found" goes to standard error.
    const std::string notes = "NOTES.TXT\n";
    const std::string notFound;
    const struct {
        std::vector<std::string> args;
        std::string out;
        int code = 0;
    } cases[] = {
        {{"my_documents", "/B"}, notes},                       // the exact host name
        {{"MY_DOCUMENTS", "/B"}, notes},                       // the one name regardless of case
        {{"my5420~1", "/B"}, notes},                           // the alias, as today
        {{"my_documents/", "/B"}, notes},                      // a trailing "/" names the folder
        {{"my_documents/notes.txt", "/B"}, "NOTES.TXT\n"},     // every component resolves
        {{"my_documents/*.txt", "/B"}, "NOTES.TXT\n"},         // a pattern after a host folder
        {{"MY5420~1\\*.TXT", "/B"}, "NOTES.TXT\n"},            // the DOS way
        {{"longfilename1.txt", "/B"}, "LO750A~1.TXT\n"},
        {{"report.final.v2.doc", "/B"}, "RE1CD3~1.DOC\n"},
        {{uUmlautUtf8 + "bersicht.txt", "/B"}, uUmlautCp437 + "B8DE4~1.TXT\n"},
        {{"Photos 2024", "/B"}, "ABED7F~1.GIF\n"},          // one argument, blank and all
        {{"Photos 2024/a b.gif", "/B"}, "ABED7F~1.GIF\n"},
        {{"photos 2024/A B.GIF", "/B"}, "ABED7F~1.GIF\n"},
        {{"sub /W", "/B"}, notFound, 6},                          // never split again: no /W
        {{tree.at("my_documents/*.txt"), "/B"}, "NOTES.TXT\n"},  // a pattern in an absolute path
        {{tree.at("my_documents") + "/", "/B"}, notes},
        {{tree.at("nonexistent"), "/B"}, notFound, 6},            // a host path that names nothing
        {{tree.at("no/such/folder/*.gif"), "/B"}, notFound, 6},
        {{"/O/Q", "/B"}, notFound, 6},                            // a further "/" and no option: a host path
        // Several paths in the order given; names in one folder form one pass.
        {{"MixedCase.Txt", "longfilename1.txt", "/B"}, "LO750A~1.TXT\nMIBC36~1.TXT\n"},
        {{"Photos 2024", "my_documents", "/B"}, "ABED7F~1.GIF\n" + notes},
        {{"longfilename1.txt", "my_documents", "MixedCase.Txt", "/B"}, "LO750A~1.TXT\n" + notes + "MIBC36~1.TXT\n"},
        {{"--", "/B"}, header + " Directory of T:\\B.*\n\n", 6},  // after "--" a path
    };
    for (const char* locale : locales) {
        for (const auto& c : cases) {
            RunResult r = runVxdir(c.args, tree.path(), {{"LC_ALL", locale}});
            EXPECT_EQ(r.code, c.code) << locale << " " << c.args[0];
            const std::string expected = inLocale(c.out, locale);
            EXPECT_EQ(maskVolatile(r.out), expected) << locale << " " << c.args[0];
            // "File not found", or the folder that is missing and its path.
            const bool missing = r.err == "File not found\n" || r.err.find(": Path not found\n") != std::string::npos;
            EXPECT_EQ(r.err.empty() ? 0 : missing ? 6 : -1, c.code) << r.err << locale << " " << c.args[0];
        }
    }
}

TEST(Naming, ThePassesOfSeveralPathsAndTheRoot) {
    TempTree tree;
    makeTree(tree);
    RunResult r = runVxdir({"my_documents", "longfilename1.txt", "MixedCase.Txt"}, tree.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(maskVolatile(r.out), header +
                                       " Directory of T:\\MY5420~1\\*.*\n"
                                       ".            <DIR>     03-07-95   1:45p\n"
                                       "..           <DIR>     03-07-95   1:45p\n"
                                       "NOTES    TXT        5  03-07-95   1:45p PTXT                      \n"
                                       "    3 file(s), 5 bytes, N bytes free\n"
                                       "\n"
                                       " Directory of T:\\\n"  // several names: their folder
                                       "LO750A~1 TXT        4  03-07-95   1:45p PTXT                      \n"
                                       "MIBC36~1 TXT        5  03-07-95   1:45p PTXT                      \n"
                                       "    2 file(s), 9 bytes, N bytes free\n");
    // "/" alone is the root.
    RunResult root = runVxdir({"/"}, tree.path());
    EXPECT_NE(root.out.find(" Directory of C:\\*.*\n"), std::string::npos) << root.out;
}

TEST(RealNames, EachFormatShowsTheHostNameWhereItSays) {
    TempTree tree;
    makeTree(tree);
    tree.file("long/the quarterly report of the northern branch office.txt", "q");
    tree.touch("long");
    tree.touch("");
    const std::string text = " PTXT" + std::string(22, ' ');
    // The host names stand in a column of their own after the type tag.
    const std::string noTag(6, ' ');
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"/XL", "my_documents"},
         header +
             " Directory of T:\\MY5420~1\\*.*\n"
             ".            <DIR>     03-07-95   1:45p" + noTag + ".\n"
             "..           <DIR>     03-07-95   1:45p" + noTag + "..\n"
             "NOTES    TXT        5  03-07-95   1:45p PTXT Notes.TXT\n"
             "    3 file(s), 5 bytes, N bytes free\n"},
        {{"/XL", "*.txt"},
         header +
             " Directory of T:\\*.TXT\n"
             "LO750A~1 TXT        4  03-07-95   1:45p PTXT longfilename1.txt\n"
             "MIBC36~1 TXT        5  03-07-95   1:45p PTXT MixedCase.Txt\n"
             + uUmlautCp437 + "B8DE4~1 TXT        8  03-07-95   1:45p PTXT " + uUmlautUtf8 + "bersicht.txt\n"
             "    3 file(s), 17 bytes, N bytes free\n"},
        // A name longer than the screen holds is cut, so that no line wraps.
        {{"/XL", "long/the*.txt"},
         header +
             " Directory of T:\\LONG\\THE*.TXT\n"
             "TH7D69~1 TXT        1  03-07-95   1:45p PTXT the quarterly report of the northe>\n"
             "    1 file(s), 1 bytes, N bytes free\n"},
        {{"/XL", "/B"}, "longfilename1.txt\nlong\nMixedCase.Txt\nmy_documents\nPhotos 2024\nreport.final.v2.doc\n" +
                            uUmlautUtf8 + "bersicht.txt\n"},
        {{"/XL", "/B", "/S", "*.gif"}, "Photos 2024/a b.gif\n"},
        {{"/XL", "/B", "/S", "my_documents"}, "my_documents/Notes.TXT\n"},
        {{"/XL", "/B", "photos 2024/*.GIF"}, "Photos 2024/a b.gif\n"},
        {{"/XL", "/B", tree.at("Photos 2024")}, tree.at("Photos 2024") + "/a b.gif\n"},
        // The wide list and the DOS list formats keep the DOS names.
        {{"/XL", "/W", "my_documents"},
         header + " Directory of T:\\MY5420~1\\*.*\n.               ..              NOTES.TXT       \n"
                  "    3 file(s), 5 bytes, N bytes free\n"},
        {{"/XL", "/XD", "my_documents"}, "NOTES.TXT" + text + "\r\n"},
    };
    for (const char* locale : locales) {
        for (const auto& c : cases) {
            RunResult r = runVxdir(c.args, tree.path(), {{"LC_ALL", locale}});
            EXPECT_EQ(r.code, 0) << c.args[1];
            // A host name goes out as its bytes in every locale; the DOS names in the locale's form.
            const std::string expected = inLocale(c.out, locale);
            EXPECT_EQ(maskVolatile(r.out), expected) << locale << " " << c.args.back();
        }
    }
}

TEST(RealNames, InColourTheHostNameTakesTheNameCell) {
    TempTree tree;
    makeTree(tree);
    const std::string white = "\x1b[1;37m", close = "\x1b[K\n";
    PtyResult bare = runInPty({"/XL", "/B", "my_documents/*.txt"}, tree.path());
    EXPECT_EQ(bare.code, 0);
    EXPECT_EQ(bare.out, "\x1b[1;37mmy_documents/Notes.TXT" + close + white + "\x1b[0m");
    PtyResult normal = runInPty({"/XL", "longfilename1.txt"}, tree.path());
    EXPECT_NE(normal.out.find("   1:45p\x1b[1;36m PTXT " + white + "longfilename1.txt" + close), std::string::npos)
        << normal.out;
}

TEST(RealNames, TheBareListFeedsXargs) {
    REQUIRE_TOOLS("xargs", "stat", "sh");
    TempTree tree;
    makeTree(tree);
    tree.file("deeper/and deeper/Last File.bin", "x");
    const std::string command = vxdirShellCommand(tree.path()) + " /B /S /XL | xargs -d '\\n' stat -c %n";
    int status = -1;
    const std::string stated = commandOutput(command, &status);
    EXPECT_EQ(status, 0) << stated;
    std::set<std::string> listed, files;
    for (const std::string& line : outputLines(stated)) listed.insert(line);
    for (const auto& item : std::filesystem::recursive_directory_iterator(tree.path()))
        files.insert(std::filesystem::relative(item.path(), tree.path()).string());
    for (const std::string& file : files) EXPECT_EQ(listed.count(file), 1u) << file;
}

TEST(LineEnds, LinesEndInALineFeedAndTheDosListsInCrLf) {
    TempTree tree;
    tree.file("sub/A.TXT", "a");
    tree.file("sub/B.DAT", "b");
    tree.touch("sub");
    tree.touch("");
    const std::string text = " PTXT" + std::string(22, ' ');
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"sub"}, header + " Directory of T:\\SUB\\*.*\n"
                           ".            <DIR>     03-07-95   1:45p\n"
                           "..           <DIR>     03-07-95   1:45p\n"
                           "A        TXT        1  03-07-95   1:45p" + text + "\n"
                           "B        DAT        1  03-07-95   1:45p\n"
                           "    4 file(s), 2 bytes, N bytes free\n"},
        {{"sub", "/B"}, "A.TXT\nB.DAT\n"},
        {{"sub", "/W"}, header + " Directory of T:\\SUB\\*.*\n"
                               ".               ..              A.TXT           B.DAT           \n"
                               "    4 file(s), 2 bytes, N bytes free\n"},
        {{"sub", "/XD"}, "A.TXT" + text + "\r\nB.DAT\r\n"},
        {{"sub", "/XF"}, "A.TXT         PTXT" + std::string(34, ' ') + "\r\nB.DAT        \r\n"},
        // /W with /XF: "." and ".." take no column, so the first row is as full as any.
        {{"sub", "/W", "/XF"}, "A.TXT           B.DAT           \n"},
        {{"sub\\*.ZZZ"}, header + " Directory of T:\\SUB\\*.ZZZ\n\n"},  // "File not found" on standard error
        {{"--version"}, std::string("vxdir ") + "1.0.0\n"},
    };
    for (const auto& c : cases) {
        RunResult r = runVxdir(c.args, tree.path());
        EXPECT_EQ(maskVolatile(r.out), c.out) << c.args.back();
    }
    PtyResult colour = runInPty({"/B", "sub"}, tree.path());
    EXPECT_EQ(colour.out, "\x1b[1;37mA.TXT\x1b[K\n"
                          "\x1b[1;37mB.DAT\x1b[K\n\x1b[1;37m\x1b[0m");
}

TEST(Break, CtrlCDuringAColourListingEndsAfterAWholeLineInTheStartColour) {
    TempTree tree;
    for (int i = 0; i < 2000; ++i) tree.file("many/F" + std::to_string(10000 + i) + ".DAT", "");
    // The same folder many times over, so that the listing is still being written.
    std::vector<std::string> args{"/B"};
    for (int i = 0; i < 400; ++i) args.push_back("many");
    const PtyResult r = runInPty(args, tree.path(), {}, {{"F10500", "", SIGINT}});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.stepsDone, 1u);
    EXPECT_LT(r.out.size(), 400u * 2000u * 20u) << "the break ended the listing early";
    const std::string restore = "\x1b[0m";
    ASSERT_GE(r.out.size(), restore.size());
    EXPECT_EQ(r.out.substr(r.out.size() - restore.size()), restore);
    // After the last line end only colour sequences follow: no line and no sequence is cut.
    static const std::regex tail("(\x1b\\[[0-9;]*m)*");
    EXPECT_TRUE(std::regex_match(r.out.substr(r.out.rfind('\n') + 1), tail)) << r.out.substr(r.out.rfind('\n'));
    static const std::regex line("(\x1b\\[1;37m(F1[0-9]{4}\\.DAT|\\.|\\.\\.)\x1b\\[K)?");
    size_t start = 0;
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string one = r.out.substr(start, end - start);
        // A pass ends in its summary colour and the start colour before the next one's first line.
        one = std::regex_replace(one, std::regex("^(\x1b\\[1;37m\x1b\\[0m)+"), "");
        ASSERT_TRUE(std::regex_match(one, line)) << one;
    }
}

TEST(Pause, IntoAPipeThePagerOwnsTheTerminalAndNoKeyIsAwaited) {
    TempTree tree;
    for (int i = 0; i < 70; ++i) tree.file("F" + std::to_string(1000 + i), "");
    const PtyResult r = runInPty({"/B", "/P", "/D"}, tree.path(), {}, {}, 25, 80, 10, true);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.find("Press any key"), std::string::npos) << r.out;
    std::string expected;
    // Not the terminal: a screen of 60 rows, the count starting at 1.
    for (int i = 0; i < 70; ++i) {
        expected += "F" + std::to_string(1000 + i) + "\n";
        if (i == 58) expected += "\n";  // the empty line of the pause
    }
    EXPECT_EQ(r.out, expected);
}

TEST(WideList, NoRowIsLongerThanTheScreenAtAnyWidth) {
    TempTree tree;
    for (int i = 0; i < 40; ++i) tree.file("NAME" + std::to_string(1000 + i) + ".TXT", "");
    for (int width = 15; width <= 255; ++width) {
        const PtyResult r = runInPty({"/W", "/D", "*.TXT"}, tree.path(), {}, {}, 60, width);
        size_t longest = 0, start = 0, rows = 0;
        for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
            if (r.out.compare(start, 4, "NAME") != 0) continue;  // the header and summary are no rows
            longest = std::max(longest, end - start);
            ++rows;
        }
        EXPECT_GT(rows, 0u) << width;
        EXPECT_LE(longest, static_cast<size_t>(width)) << width;
        const size_t expectedPerRow = (width - 12) / 16 + 1;
        if (width == 80) {
            EXPECT_EQ(expectedPerRow, 5u);
        } else if (width == 132) {
            EXPECT_EQ(expectedPerRow, 8u);
        }
        EXPECT_NE(r.out.find(std::string("NAME") + std::to_string(1000 + expectedPerRow - 1) + ".TXT\n"),
                  std::string::npos)
            << width << ": " << r.out;
    }
}

TEST(Install, TheProgramAndTheManualPageGoToThePrefix) {
    REQUIRE_TOOLS("cmake", "man");
    TempTree prefix;
    const std::string buildDir = std::filesystem::path(VXDIR_BINARY).parent_path().string();
    int status = -1;
    const std::string log = commandOutput("cmake --install '" + buildDir + "' --prefix '" + prefix.path() + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_TRUE(std::filesystem::exists(prefix.at("bin/vxdir")));
    const std::string page = prefix.at("share/man/man1/vxdir.1");
    ASSERT_TRUE(std::filesystem::exists(page));
    const std::string warnings = commandOutput("MANWIDTH=80 man --warnings -l '" + page + "' 2>&1 >/dev/null");
    EXPECT_EQ(warnings, "");
    const std::string shown = commandOutput("MANWIDTH=80 man -l '" + page + "' 2>/dev/null");
    for (const char* part : {"NAME", "SYNOPSIS", "OPTIONS", "Type tags", "HOST RULES", "ENVIRONMENT", "COLOUR FILE",
                             "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(shown.find(part), std::string::npos) << part;
    // Every option of the help text has its paragraph.
    for (const char* option : {"/P", "/B", "/W", "/A", "/O", "/S", "/D", "/XD", "/XF", "/XL", "/XT", "/XW", "/XX"})
        EXPECT_NE(shown.find(std::string("\n       ") + option), std::string::npos) << option;
}
