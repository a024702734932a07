// Program files made on the spot by common tools and listed by the built
// program: Windows programs and libraries from the MinGW cross compiler,
// checked against objdump, and an object module from nasm.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

// The date and time columns end at column 39 of a normal line.
constexpr size_t infoColumn = 39;

std::string pad(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }

// Runs a shell command and returns its standard output; status holds the exit status.
std::string capture(const std::string& command, int& status) { return commandOutput(command, &status); }

// The cross tools of the 32-bit MinGW target (gcc-mingw-w64-i686, binutils-mingw-w64-i686).
const std::string prefix = "i686-w64-mingw32-";

const char* const versionResource = R"(1 VERSIONINFO
FILEVERSION 1,2,3,4
PRODUCTVERSION 1,2,3,4
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "CompanyName", "Example Works"
      VALUE "FileDescription", "@DESCRIPTION@"
      VALUE "FileVersion", "1.2.3.4"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1252
  END
END
)";

class RealPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS("i686-w64-mingw32-gcc", "i686-w64-mingw32-windres", "i686-w64-mingw32-objdump");
        tree.file("hello.c", std::string("#include <stdio.h>\nint main(void) { puts(\"hello\"); return 0; }\n"));
        tree.file("lib.c", std::string("__declspec(dllexport) int add(int a, int b) { return a + b; }\n"));
    }

    // Compiles in the tree; fails the test when the tool fails.
    void build(const std::string& command) {
        int status = 0;
        const std::string out = capture("cd '" + tree.path() + "' && " + command + " 2>&1", status);
        ASSERT_EQ(status, 0) << command << "\n" << out;
    }

    void resource(const std::string& name, const std::string& description) {
        std::string rc = versionResource;
        rc.replace(rc.find("@DESCRIPTION@"), 13, description);
        tree.file(name + ".rc", rc);
        build(prefix + "windres " + name + ".rc -O coff -o " + name + ".res");
    }

    std::string objdump(const std::string& flags, const std::string& file) {
        int status = 0;
        const std::string out = capture(prefix + "objdump " + flags + " '" + tree.at(file) + "'", status);
        EXPECT_EQ(status, 0) << "objdump " << flags << " " << file;
        return out;
    }

    // What the listing must show for a module, from what objdump says of it:
    // a PE image is "COFF"; its description is the FileDescription when the
    // resource section lies among the first 12 section headers.
    std::string expectedInfo(const std::string& file, const std::string& description, size_t width) {
        const std::string headers = objdump("-p", file);
        EXPECT_NE(headers.find("file format pei-"), std::string::npos) << file;
        std::istringstream sections(objdump("-h", file));
        std::string line;
        int index = -1;
        while (std::getline(sections, line)) {
            std::istringstream fields(line);
            int number;
            std::string name;
            if (fields >> number >> name && name == ".rsrc") index = number;
        }
        const bool described = index >= 0 && index < 12;
        return " COFF  " + pad(described ? description.substr(0, width) : "", width);
    }

    // The part after the date and time columns of the named file's line.
    std::string listedInfo(const std::vector<std::string>& args, const std::string& base, const std::string& ext) {
        const RunResult r = runVxdir(args, tree.path());
        EXPECT_EQ(r.code, 0);
        const std::string start = pad(base, 9) + pad(ext, 4);
        for (const std::string& line : outputLines(r.out))
            if (line.compare(0, start.size(), start) == 0 && line.size() >= infoColumn) return line.substr(infoColumn);
        ADD_FAILURE() << base << "." << ext << " not listed:\n" << r.out;
        return {};
    }

    TempTree tree;
};

}  // namespace

TEST_F(RealPrograms, ProgramWithVersionInformationShowsItsFileDescription) {
    const std::string description = "Hello Test Program";
    resource("hello", description);
    build(prefix + "gcc -O2 -o HELLO.EXE hello.c hello.res");
    build(prefix + "gcc -O2 -s -mwindows -o GUI.EXE hello.c hello.res");
    for (const char* base : {"HELLO", "GUI"}) {
        SCOPED_TRACE(base);
        const std::string file = std::string(base) + ".EXE";
        EXPECT_NE(objdump("-p", file).find("Subsystem"), std::string::npos);
        const std::string expected = expectedInfo(file, description, 20);
        EXPECT_EQ(expected, " COFF  " + pad(description, 20));
        EXPECT_EQ(listedInfo({}, base, "EXE"), expected);
    }
}

TEST_F(RealPrograms, VersionResourceBehindAnIconIsFound) {
    REQUIRE_TOOLS("convert");
    const std::string description = "Icon First Program";
    build("convert -size 64x64 plasma:fractal -alpha off -define icon:auto-resize=64,32 APP.ICO");
    std::string rc = versionResource;
    rc.replace(rc.find("@DESCRIPTION@"), 13, description);
    tree.file("icon.rc", "1 ICON \"APP.ICO\"\n" + rc);
    build(prefix + "windres icon.rc -O coff -o icon.res");
    build(prefix + "gcc -O2 -o ICON.EXE hello.c icon.res");
    // objdump's resource tree: the icon types (3, 14) come first, their data before the version's (16).
    const std::string resources = objdump("-p", "ICON.EXE");
    const size_t iconType = resources.find("Entry: ID: 0x000003"), versionType = resources.find("Entry: ID: 0x000010");
    ASSERT_NE(iconType, std::string::npos) << resources;
    ASSERT_NE(versionType, std::string::npos) << resources;
    EXPECT_LT(iconType, versionType);
    EXPECT_EQ(listedInfo({}, "ICON", "EXE"), expectedInfo("ICON.EXE", description, 20));
}

TEST_F(RealPrograms, LongDescriptionIsCutToTheListingWidth) {
    const std::string description = "Example Works Configuration Utility";  // 35 characters
    resource("tool", description);
    build(prefix + "gcc -O2 -o TOOL.EXE hello.c tool.res");
    EXPECT_EQ(listedInfo({}, "TOOL", "EXE"), expectedInfo("TOOL.EXE", description, 20));
    EXPECT_EQ(listedInfo({"/XW"}, "TOOL", "EXE"), expectedInfo("TOOL.EXE", description, 32));
}

TEST_F(RealPrograms, LibraryWithoutResourcesHasAnEmptyDescription) {
    build(prefix + "gcc -O2 -shared -o PLAIN.DLL lib.c");
    EXPECT_EQ(objdump("-h", "PLAIN.DLL").find(".rsrc"), std::string::npos);
    EXPECT_EQ(listedInfo({}, "PLAIN", "DLL"), expectedInfo("PLAIN.DLL", "", 20));
    EXPECT_EQ(listedInfo({}, "PLAIN", "DLL"), " COFF  " + pad("", 20));
}

TEST_F(RealPrograms, ExtraTestsRecogniseAProgramUnderAnyName) {
    const std::string description = "Hello Test Program";
    resource("hello", description);
    build(prefix + "gcc -O2 -o HELLO.BIN hello.c hello.res");
    // No row names .BIN: on a POSIX host the PE signature names it even without /XX.
    EXPECT_EQ(listedInfo({}, "HELLO", "BIN"), expectedInfo("HELLO.BIN", description, 20));
    EXPECT_EQ(listedInfo({"/XX"}, "HELLO", "BIN"), expectedInfo("HELLO.BIN", description, 20));
}

// An OMF object module opens with a translator header naming its source file.
TEST(RealObjectModules, NasmObjectShowsItsSourceName) {
    REQUIRE_TOOLS("nasm");
    TempTree tree;
    tree.file("clock.asm", std::string("segment code\nstart: ret\n"));
    int status = 0;
    const std::string out = capture("cd '" + tree.path() + "' && nasm -f obj -o CLOCK.OBJ clock.asm 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    const RunResult r = runVxdir({"*.OBJ"}, tree.path());
    ASSERT_EQ(r.code, 0);
    std::string info;
    for (const std::string& line : outputLines(r.out))
        if (line.compare(0, 13, "CLOCK    OBJ ") == 0) info = line.substr(infoColumn);
    EXPECT_EQ(info, " OBJ   " + pad("clock.asm", 20)) << r.out;
}
