// The rules of Windows that a listing meets: drive roots and shares, the
// quoting of the command line, times by the rule of their own year, names
// typed exactly, the console's code pages, long paths; and the decisions
// taken on find data that Wine cannot give (cloud files, links, mount
// points) and on a console's written counts.
#include <algorithm>

#include "console/national.h"
#include "platform/analysis_file.h"
#include "windows_test.h"

namespace {

// The drive and the share that the tests' Wine prefix holds (windows_tests.cmake).
constexpr wchar_t driveRoot[] = L"R:\\";
constexpr wchar_t share[] = L"\\\\vxserver\\share";

struct ProgramRun {
    std::string out;  // standard output and error
    int code = -1;
};

// The program in a folder of its own (the tree's by default).
ProgramRun runProgram(const std::wstring& parameters, const std::wstring& folder) {
    Child program(quoted(widen(VXDIR_BINARY)) + L" " + parameters, Child::Output::pipe, folder);
    ProgramRun run;
    if (!program.started()) return run;
    run.out = program.allOutput();
    run.code = program.finish();
    return run;
}

bool folderExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The lines of a listing that hold `text`, each with its CR LF.
std::string linesHolding(const std::string& listing, const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        end = end == std::string::npos ? listing.size() : end + 1;
        const std::string line = listing.substr(at, end - at);
        if (line.find(text) != std::string::npos) out += line;
        at = end;
    }
    return out;
}

// A second tree on a folder other than the test's own (the drive or the share).
class TreeAt {
public:
    explicit TreeAt(const std::wstring& root) : root_(root) {}
    ~TreeAt() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            DeleteFileW(extendedPath(*it).c_str());
            RemoveDirectoryW(extendedPath(*it).c_str());
        }
    }
    TreeAt(const TreeAt&) = delete;
    TreeAt& operator=(const TreeAt&) = delete;
    void file(const std::wstring& relative, const std::string& bytes) {
        std::wstring path = root_;
        size_t start = 0;
        for (size_t slash; (slash = relative.find(L'\\', start)) != std::wstring::npos; start = slash + 1) {
            path = childPath(path, relative.substr(start, slash - start));
            if (CreateDirectoryW(extendedPath(path).c_str(), nullptr)) made_.push_back(path);
        }
        path = childPath(path, relative.substr(start));
        HANDLE h = CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << narrow(path);
        DWORD written = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(h);
        made_.push_back(path);
    }

private:
    std::wstring root_;
    std::vector<std::wstring> made_;
};

class WindowsRules : public WindowsTest {
protected:
    // The letter the program gives a share that no drive holds: the first
    // free one from Z: down.
    static char firstFreeLetter() {
        const DWORD present = GetLogicalDrives();
        for (char letter = 'Z'; letter >= 'A'; --letter)
            if (!(present & (1u << (letter - 'A')))) return letter;
        return '\0';
    }
    ProgramRun run(const std::wstring& parameters) { return runProgram(parameters, tree.path()); }
};

// Under /S the bare list of host names writes the host's separator, and
// below a drive's root every folder keeps its whole name.
TEST_F(WindowsRules, BareHostNamesBelowADriveRootHaveBackslashesAndWholeNames) {
    ASSERT_TRUE(folderExists(driveRoot)) << "the tests' prefix needs its drive R:";
    TreeAt drive(driveRoot);
    drive.file(L"Program Files (x86)\\a.txt", "a");
    drive.file(L"sub\\deeper\\b.txt", "b");
    const ProgramRun got = runProgram(L"R:\\ /S /B /XL", tree.path());
    EXPECT_EQ(got.out,
              "R:\\Program Files (x86)\r\nR:\\sub\r\n"
              "R:\\Program Files (x86)\\a.txt\r\n"
              "R:\\sub\\deeper\r\n"
              "R:\\sub\\deeper\\b.txt\r\n");
    EXPECT_EQ(got.code, 0);
}

// Quotes begin and end quoted parts; a backslash is always itself, so that
// a folder ending in one ("%~dp0") keeps the options after it.
TEST_F(WindowsRules, TheCommandLineKeepsABackslashBeforeAClosingQuote) {
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> params;
    };
    const Case cases[] = {
        {L"vxdir \"My Files\\\" /B", {L"My Files\\", L"/B"}},
        {L"\"C:\\Program Files\\vxdir.exe\" a  \"b c\"d /W", {L"a", L"b cd", L"/W"}},
        {L"vxdir.exe\t\"C:\\\"\t/S", {L"C:\\", L"/S"}},
        {L"vxdir \"\" x", {L"", L"x"}},
        {L"vxdir \"open", {L"open"}},
        {L"vxdir", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.params) << narrow(c.line);
    tree.file(L"My Files\\a.txt", "a");
    EXPECT_EQ(run(L"\"My Files\\\" /B").out, "A.TXT\r\n");
}

// New York: in 2006 summer time ran from the first Sunday of April to the
// last Sunday of October; from 2007 from the second Sunday of March to the
// first Sunday of November. Each file takes the rule of its own year. (Run
// with TZ=America/New_York, from which Wine takes its zone.)
class InNewYork : public WindowsRules {};

TEST_F(InNewYork, TimesOf2006TakeTheRuleOf2006) {
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    GetDynamicTimeZoneInformation(&zone);
    ASSERT_EQ(narrow(zone.TimeZoneKeyName), "Eastern Standard Time") << "needs TZ=America/New_York";
    tree.file(L"march.txt", "x", 1142424000);    // 2006-03-15 12:00 UTC
    tree.file(L"july.txt", "x", 1151755200);     // 2006-07-01 12:00 UTC
    tree.file(L"october.txt", "x", 1162296000);  // 2006-10-31 12:00 UTC
    tree.file(L"later.txt", "x", 1193832000);    // 2007-10-31 12:00 UTC
    const std::string listing = run(L"*.TXT").out;
    EXPECT_EQ(linesHolding(listing, " TXT "),
              "JULY     TXT        1  07/01/06   8:00a PTXT                      \r\n"
              "LATER    TXT        1  10/31/07   8:00a PTXT                      \r\n"
              "MARCH    TXT        1  03/15/06   7:00a PTXT                      \r\n"
              "OCTOBER  TXT        1  10/31/06   7:00a PTXT                      \r\n")
        << listing;
}

// A share is a folder of its own, on the drive that holds it or on a letter
// of its own; one that is not there is never the current drive's folder.
TEST_F(WindowsRules, SharesAndWholePathsAreFoldersOfTheirOwn) {
    ASSERT_TRUE(folderExists(share)) << "the tests' prefix needs its share \\\\vxserver\\share";
    TreeAt shared(share);
    shared.file(L"on share.txt", "o");
    tree.file(L"mine.txt", "m");
    shared.file(L"share.txt", "s");
    const std::string letter(1, firstFreeLetter());
    struct Case {
        std::wstring parameters;
        std::string out;
    };
    const Case cases[] = {
        {L"\\\\vxserver\\share\\share.* /B", "SHARE.TXT\r\n"},
        {L"\\\\vxserver\\share\\ /B /XL", "\\\\vxserver\\share\\on share.txt\r\n\\\\vxserver\\share\\share.txt\r\n"},
        {L"\\\\?\\UNC\\vxserver\\share\\share.txt /B", "SHARE.TXT\r\n"},
        {L"\\\\?\\" + tree.path() + L" /B", "MINE.TXT\r\n"},  // the root of T:, which holds it
        {L"\\\\tmp\\x", "vxdir: " + letter + ":\\*.*: Path not found\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.parameters).out, c.out) << narrow(c.parameters);
    // A current folder on a share is on a drive of its own, not on C:.
    Child program(L"cmd.exe /c cd \\\\vxserver\\share & " + quoted(widen(VXDIR_BINARY)) + L" share.txt /B");
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.allOutput(), "SHARE.TXT\r\n");
    EXPECT_EQ(program.finish(), 0);
}

// A console at a code page the program has no tables for (65001, 932)
// falls back to the OEM code page; without a console the OEM code page
// counts. Wine takes it from the locale: 866 for Russian (run with
// LC_ALL=ru_RU.UTF-8), 850 for German (LC_ALL=de_DE.UTF-8).
class InRussian : public WindowsRules {};
class InGerman : public WindowsRules {};

TEST_F(InRussian, TheOemCodePageIsTheFallback) {
    ASSERT_EQ(GetOEMCP(), 866u) << "needs LC_ALL=ru_RU.UTF-8";
    env.set("VXDIR_CODEPAGE", "");
    EXPECT_EQ(hostCodePage(), 866);
    tree.file(L"\u0416\u0423\u041a.txt", "x");  // ЖУК.txt
    // The host name in the code page's bytes (Wine gives the entry a short name of its own).
    EXPECT_EQ(run(L"*.txt /B /XL").out, "\x86\x93\x8A.txt\r\n");
}

// At 65001 a file or pipe gets UTF-8, the DOS names the OEM code page's.
TEST_F(InGerman, CodePage65001WritesUtf8) {
    ASSERT_EQ(GetOEMCP(), 850u) << "needs LC_ALL=de_DE.UTF-8";
    env.set("VXDIR_CODEPAGE", "65001");
    EXPECT_EQ(hostCodePage(), 850);
    tree.file(L"\u00d8re.txt", "x");  // Øre.txt
    EXPECT_EQ(run(L"*.txt /B /XL").out, "\xC3\x98re.txt\r\n");
}

// Each common OEM code page holds its letters, from the host's conversion,
// and shows the signs of Windows texts it holds. The bytes are iconv's.
TEST_F(WindowsRules, EachOemCodePageHoldsItsLettersAndWindowsSigns) {
    struct Case {
        const char* codePage;
        const char* letter;  // UTF-8
        uint8_t letterByte;
        uint8_t windowsSign;  // a 1252 character
        uint8_t signByte;
    };
    const Case cases[] = {
        {"737", "\u03a9", 0x97, 0xB0, 0xF8},  // Omega; degree sign
        {"775", "\u0104", 0xB5, 0xC4, 0x8E},  // A ogonek; A diaeresis
        {"855", "\u0416", 0xEA, 0xA7, 0xFD},  // Zhe; section sign
        {"866", "\u0416", 0x86, 0xB0, 0xF8},  // Zhe; degree sign
        {"869", "\u03a9", 0xD5, 0xA9, 0x97},  // Omega; copyright sign
        {"874", "\u0e01", 0xA1, 0x85, 0x85},  // Ko kai; ellipsis
    };
    for (const Case& c : cases) {
        env.set("VXDIR_CODEPAGE", c.codePage);
        EXPECT_EQ(hostCodePage(), std::stoi(c.codePage));
        const CodePageName name = hostNameToCodePage(c.letter);
        EXPECT_TRUE(name.exact) << c.codePage;
        EXPECT_EQ(name.text, std::string(1, static_cast<char>(c.letterByte))) << c.codePage;
        EXPECT_EQ(mapHighChars(std::string(1, static_cast<char>(c.windowsSign)), highCharTableOf(hostCodePage())),
                  std::string(1, static_cast<char>(c.signByte)))
            << c.codePage;
    }
}

// In a case-sensitive folder a name typed exactly finds that one. The tests'
// prefix has such a folder as S:, with ABC.txt and abc.txt, which Wine
// itself cannot make side by side.
TEST_F(WindowsRules, ANameTypedExactlyFindsThatNameInACaseSensitiveFolder) {
    ASSERT_TRUE(folderExists(L"S:\\")) << "the tests' prefix needs its drive S:";
    EXPECT_EQ(run(L"S:\\abc.txt /B /XL").out, "S:\\abc.txt\r\n");
    EXPECT_EQ(run(L"S:\\ABC.txt /B /XL").out, "S:\\ABC.txt\r\n");
}

// A long name the code page cannot hold ("__.TXT" in 437) is no name to type.
TEST_F(WindowsRules, ALongNameTheCodePageCannotHoldIsNoTypedName) {
    tree.file(L"\u65e5\u672c.txt", "x");  // 日本.txt
    EXPECT_EQ(run(L"__.txt /B").out, "File not found\r\n");
    const std::string byPattern = run(L"*.txt /B").out;
    EXPECT_EQ(byPattern.find("File not found"), std::string::npos) << byPattern;
    EXPECT_EQ(run(L"\u65e5\u672c.txt /B").out, byPattern);
}

// Paths longer than MAX_PATH: the walk, the file's analysis and the free
// space below them; the program's manifest declares it long-path aware.
TEST_F(WindowsRules, PathsLongerThanMaxPathAreListedWhole) {
    const std::wstring part(60, L'd');
    std::wstring deep;
    for (int i = 0; i < 6; ++i) deep += part + std::to_wstring(i) + L"\\";
    ASSERT_GT(tree.at(deep).size(), static_cast<size_t>(MAX_PATH));
    tree.file(deep + L"deep.gif", std::string("GIF89a\x10\x00\x20\x00\x80\x00\x00", 13));
    const std::string listing = run(L"/S deep.gif").out;
    EXPECT_EQ(linesHolding(listing, "DEEP "),
              "DEEP     GIF       13  03/07/95   2:45p G89a    16 x  32 x   2         8  LZW  \r\n")
        << listing;
    // The free space of the deep folder is known, not left out.
    const std::string summary = linesHolding(listing, "file(s)");
    EXPECT_EQ(summary.find("    1 file(s), 13 bytes, "), 0u) << listing;
    EXPECT_NE(summary.find(" bytes free\r\n"), std::string::npos) << listing;

    HMODULE program = LoadLibraryExW(widen(VXDIR_BINARY).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    HRSRC resource = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(resource, nullptr) << "no manifest";
    const char* manifest = static_cast<const char*>(LockResource(LoadResource(program, resource)));
    const std::string text(manifest, SizeofResource(program, resource));
    EXPECT_NE(text.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos) << text;
    FreeLibrary(program);
}

// An empty drive fails its calls instead of raising the system's box.
TEST_F(WindowsRules, ADriveWithoutADiscRaisesNoBox) {
    SetErrorMode(0);
    resetHostState();
    EXPECT_TRUE(driveMapped('T'));
    EXPECT_NE(GetErrorMode() & SEM_FAILCRITICALERRORS, 0u);
}

// What the find data of Windows' own kinds of file decide. Wine gives none
// of them: it shows a symbolic link as its target, a folder link with no tag.
TEST(FindData, CloudFilesAndLinksAreToldFromTheirFindData) {
    constexpr DWORD reparse = FILE_ATTRIBUTE_REPARSE_POINT;
    constexpr DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
    constexpr DWORD recallOnDataAccess = 0x00400000;
    constexpr DWORD recallOnOpen = 0x00040000;
    constexpr DWORD cloudTag = 0x9000001A, oneDriveProviderTag = 0x9000701A, oldOneDriveTag = 0x80000021;
    constexpr DWORD dedupTag = 0x80000013;
    struct Case {
        const char* what;
        DWORD attributes;
        DWORD tag;
        EntryKind kind;  // fetchedOnUse, link, mayNameVolume, fileLink
    };
    const Case cases[] = {
        {"plain file", FILE_ATTRIBUTE_ARCHIVE, 0, {false, false, false, false}},
        {"plain folder", folder, 0, {false, false, false, false}},
        {"cloud file, not on the disk", reparse | recallOnDataAccess, cloudTag, {true, false, false, false}},
        {"cloud file fetched on open", reparse | recallOnOpen, oneDriveProviderTag, {true, false, false, false}},
        {"offline file", FILE_ATTRIBUTE_OFFLINE, 0, {true, false, false, false}},
        {"cloud file on the disk", reparse | FILE_ATTRIBUTE_ARCHIVE, cloudTag, {false, false, false, false}},
        {"cloud folder", reparse | folder | recallOnDataAccess, oneDriveProviderTag, {true, false, false, false}},
        {"older OneDrive folder", reparse | folder, oldOneDriveTag, {false, false, false, false}},
        {"junction or mount point", reparse | folder, IO_REPARSE_TAG_MOUNT_POINT, {false, true, true, false}},
        {"symbolic link to a folder", reparse | folder, IO_REPARSE_TAG_SYMLINK, {false, true, false, false}},
        {"symbolic link to a file", reparse, IO_REPARSE_TAG_SYMLINK, {false, true, false, true}},
        {"folder link without a tag (Wine)", reparse | folder, 0, {false, true, false, false}},
        {"deduplicated file", reparse, dedupTag, {false, true, false, false}},
    };
    for (const Case& c : cases) {
        const EntryKind got = entryKindOf(c.attributes, c.tag);
        EXPECT_EQ(got.fetchedOnUse, c.kind.fetchedOnUse) << c.what;
        EXPECT_EQ(got.link, c.kind.link) << c.what;
        EXPECT_EQ(got.mayNameVolume, c.kind.mayNameVolume) << c.what;
        EXPECT_EQ(got.fileLink, c.kind.fileLink) << c.what;
    }
}

// A cloud placeholder is listed from its find data and not opened unless
// the user asks, so that listing it fetches nothing; a file beside it is opened.
TEST_F(WindowsRules, ACloudPlaceholderIsListedAndNeverOpened) {
    tree.file(L"cloud.gif", std::string("GIF89a\x10\x00\x20\x00\x80\x00\x00", 13));
    tree.file(L"local.gif", std::string("GIF89a\x10\x00\x20\x00\x80\x00\x00", 13));
    HostFolder folder;
    folder.hostPath = tree.path();
    for (const wchar_t* name : {L"cloud.gif", L"local.gif"}) {
        HostEntry e;
        e.wide = name;
        e.host = narrow(name);
        e.regular = true;
        e.fetchedOnUse = e.wide == L"cloud.gif";
        e.info.size = 13;
        folder.entries.push_back(e);
    }
    SearchResult cloud, local;
    std::unique_ptr<AnalysisFile> cloudFile, localFile;
    ASSERT_TRUE(folder.lookUp(0, cloud, &cloudFile));
    ASSERT_TRUE(folder.lookUp(1, local, &localFile));
    EXPECT_EQ(cloudFile, nullptr);
    EXPECT_EQ(cloud.size, 13u);
    EXPECT_NE(localFile, nullptr);
    // Asked for, it is opened and analysed like any other.
    env.set("VXDIR_CLOUD", "open");
    ASSERT_TRUE(folder.lookUp(0, cloud, &cloudFile));
    EXPECT_NE(cloudFile, nullptr);
}

// Console writes go out in pieces of at most 32 KiB, each from where the
// written count of the last ended; a surrogate pair stays whole; a write
// that fails or writes nothing is an error, not an endless loop.
TEST(ConsoleWrites, TextGoesOutInPiecesThatTheConsoleTakes) {
    constexpr size_t pieceMax = 16 * 1024;  // UTF-16 units in 32 KiB
    struct Case {
        const char* what;
        std::wstring text;
        DWORD takes;  // the most one write takes; 0: it fails
        std::vector<DWORD> pieces;
        DWORD error;
    };
    std::wstring pairAtTheEdge(pieceMax - 1, L'a');
    pairAtTheEdge += L"\U0001F600b";
    const Case cases[] = {
        {"short", L"abc", 100, {3}, 0},
        {"80 KiB", std::wstring(40 * 1024, L'x'), 1u << 20, {16384, 16384, 8192}, 0},
        {"partly written", std::wstring(10, L'x'), 4, {10, 6, 2}, 0},
        {"pair at the edge", pairAtTheEdge, 1u << 20, {16383, 3}, 0},
        {"failing", L"abc", 0, {3}, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        std::vector<DWORD> asked;
        std::wstring out;
        const DWORD error = writeWideInChunks(c.text, [&](const wchar_t* text, DWORD count, DWORD& written) {
            asked.push_back(count);
            if (c.takes == 0) {
                SetLastError(ERROR_ACCESS_DENIED);
                return false;
            }
            written = std::min(count, c.takes);
            out.append(text, written);
            return true;
        });
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(asked, c.pieces) << c.what;
        if (!c.error) {
            EXPECT_EQ(out, c.text) << c.what;
        }
    }
    std::vector<DWORD> asked;
    EXPECT_EQ(writeWideInChunks(L"abc",
                                [&](const wchar_t*, DWORD count, DWORD& written) {
                                    asked.push_back(count);
                                    written = 0;
                                    return true;
                                }),
              static_cast<DWORD>(ERROR_WRITE_FAULT));
    EXPECT_EQ(asked.size(), 1u);
}

}  // namespace
