// The Win32 backend over a temporary tree: names the host would parse as
// devices, sharing, daylight-saving times, large sizes, the console.
#include <cstring>

#include "platform/analysis_file.h"
#include "windows_test.h"

#include <winioctl.h>

namespace {

// As a search mask this also lets in hidden, system and directory entries, which a mask of 0
// leaves out.
constexpr uint8_t allEntries = attrHidden | attrSystem | attrDirectory;
// The header holds zero bytes, so its length must come from sizeof: 14 with the literal's own
// terminator, 13 without it. A strlen would stop after seven bytes.
constexpr char gifHeader[] = "GIF89a\x10\x00\x20\x00\x80\x00\x00";

const SearchResult* named(const std::vector<SearchResult>& found, const std::string& name) {
    for (const SearchResult& r : found)
        if (r.name == name) return &r;
    return nullptr;
}

// Gives back an empty string both for a file that did not open and for an empty file; only error
// tells them apart. It is cleared first, so a code left by an earlier call cannot leak into the
// next check. The string is sized for the whole file and then cut to the count that read reports,
// so a short read shows up as a shorter string.
std::string readWhole(const std::string& dosPath, int mode, int& error) {
    error = 0;
    auto file = openAnalysisFile(dosPath, mode, error);
    if (!file) return {};
    std::string bytes(static_cast<size_t>(file->size()), '\0');
    bytes.resize(file->read(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    return bytes;
}

class Backend : public WindowsTest {};

// Both files get their names through extended paths in WinTree::file, which keeps Win32 from
// taking them for devices. The test then goes through listing and opening separately, since either
// could still fall for the device name. The file made as "nul" is opened as "NUL", so case must
// not matter either.
TEST_F(Backend, ADeviceNameIsAFileOfTheFolder) {
    const std::string gif(gifHeader, sizeof gifHeader - 1);
    tree.file(L"CON.GIF", gif);
    tree.file(L"nul", "x");
    const std::vector<SearchResult> found = findEntries("T:\\*.*", allEntries);
    ASSERT_NE(named(found, "CON.GIF"), nullptr);
    EXPECT_EQ(named(found, "CON.GIF")->size, gif.size());
    int error = 0;
    EXPECT_EQ(readWhole("T:\\CON.GIF", openReadCompatible, error), gif);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(readWhole("T:\\NUL", openReadCompatible, error), "x");
}

// The frame opens denying writes, and after "access denied" once more
// denying nothing; a file another process holds for writing opens only so.
TEST_F(Backend, AFileHeldElsewhereOpensOnTheRetryThatDeniesNothing) {
    // The holder has write access in all three cases, so a first open that denies writing must
    // fail whatever the holder shares. The retry permits that writing, and then the holder's own
    // sharing decides: "all" and "read" let a reader in, "none" does not.
    struct Case {
        const wchar_t* holderSharing;
        int firstError;
        bool retryOpens;
    };
    const Case cases[] = {
        {L"all", dosErrorAccessDenied, true},
        {L"read", dosErrorAccessDenied, true},
        {L"none", dosErrorAccessDenied, false},
    };
    tree.file(L"held.dat", "held bytes");
    for (const Case& c : cases) {
        Child holder(quoted(widen(VXDIR_HOLD_FILE)) + L" " + quoted(tree.at(L"held.dat")) + L" " + c.holderSharing);
        ASSERT_TRUE(holder.started());
        // A started process has not necessarily opened its file yet. The helper prints "held"
        // after its open succeeds, so waiting for that word keeps the reads below from running too
        // early.
        ASSERT_TRUE(holder.waitForOutput("held")) << narrow(c.holderSharing);
        int error = 0;
        EXPECT_EQ(readWhole("T:\\HELD.DAT", openReadCompatible, error), "");
        EXPECT_EQ(error, c.firstError) << narrow(c.holderSharing);
        EXPECT_EQ(readWhole("T:\\HELD.DAT", openReadDenyNone, error), c.retryOpens ? "held bytes" : "")
            << narrow(c.holderSharing);
        EXPECT_EQ(error, c.retryOpens ? 0 : dosErrorAccessDenied) << narrow(c.holderSharing);
        // Closing the helper's input ends its read loop, and it lets go of the file before it
        // exits. The next case, and the plain open after the loop, depend on that release.
        EXPECT_EQ(holder.finish(), 0);
    }
    int error = 0;
    EXPECT_EQ(readWhole("T:\\HELD.DAT", openReadCompatible, error), "held bytes");
}

// Central European time: UTC+1, and UTC+2 from the end of March to the end
// of October. A file's time takes the offset of its own date, whatever the
// date of the listing.
TEST_F(Backend, TimesTakeTheDaylightSavingOfTheirOwnDate) {
    TIME_ZONE_INFORMATION zone{};
    GetTimeZoneInformation(&zone);
    // Bias is in minutes and is added to local time to reach UTC, so -60 means UTC+1. A
    // DaylightBias of -60 moves the clock one more hour ahead in summer. The months are compared
    // as well, because other zones share these offsets but change on other dates.
    if (zone.Bias != -60 || zone.DaylightBias != -60 || zone.DaylightDate.wMonth != 3 || zone.StandardDate.wMonth != 10)
        GTEST_SKIP() << "needs the Central European time zone (TZ=Europe/Berlin under Wine)";
    constexpr int64_t july = 1594814400;    // 2020-07-15 12:00:00 UTC
    constexpr int64_t january = 1579089600;  // 2020-01-15 12:00:00 UTC
    tree.file(L"summer.txt", "", july);
    tree.file(L"winter.txt", "", january);
    const std::vector<SearchResult> found = findEntries("T:\\*.TXT", 0);
    ASSERT_NE(named(found, "SUMMER.TXT"), nullptr);
    ASSERT_NE(named(found, "WINTER.TXT"), nullptr);
    // Both files are stamped 12:00 UTC. July adds two hours and gives 14:00, January adds one and
    // gives 13:00. Using the offset of the day of the listing for both would make one of the two
    // fail in any season.
    EXPECT_EQ(named(found, "SUMMER.TXT")->time, packDosFields(2020, 7, 15, 14, 0, 0));
    EXPECT_EQ(named(found, "WINTER.TXT")->time, packDosFields(2020, 1, 15, 13, 0, 0));
}

TEST_F(Backend, TimesOutsideTheDosRangeAreClamped) {
    // 315532799 is the last second of 1979 in UTC. Going back two more days keeps the local date
    // before 1980 in every time zone.
    constexpr int64_t before1980 = 315532799 - 2 * 86400;  // 1979-12-29
    constexpr int64_t after2107 = 4354819200;             // 2108-01-01
    tree.file(L"old.txt", "", before1980);
    tree.file(L"late.txt", "", after2107);
    const std::vector<SearchResult> found = findEntries("T:\\*.TXT", 0);
    ASSERT_NE(named(found, "OLD.TXT"), nullptr);
    ASSERT_NE(named(found, "LATE.TXT"), nullptr);
    EXPECT_EQ(named(found, "OLD.TXT")->time, firstDosTime);
    EXPECT_EQ(named(found, "LATE.TXT")->time, lastDosTime);
}

// The size needs more than 32 bits: 5 GiB is 5368709120, and its low half alone would read as 1
// GiB. The listing and the opened file are checked separately, as each reports a size of its own.
TEST_F(Backend, ASparseFileOfFiveGibibytesHasItsWholeSize) {
    constexpr uint64_t fiveGiB = 5ull << 30;
    const std::string tail = "TAIL";
    HANDLE h = CreateFileW(extendedPath(tree.at(L"big.bin")).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD unused = 0;
    // The sparse mark only saves disk space and time. The length comes from the write near the
    // end, so the result of this call is not needed for the checks.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER at{};
    // The four tail bytes start at 5368709116, so the last one ends exactly at 5 GiB.
    at.QuadPart = static_cast<LONGLONG>(fiveGiB - tail.size());
    ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, tail.data(), static_cast<DWORD>(tail.size()), &written, nullptr));
    CloseHandle(h);

    const std::vector<SearchResult> found = findEntries("T:\\BIG.BIN", 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size, fiveGiB);
    int error = 0;
    auto file = openAnalysisFile("T:\\BIG.BIN", openReadCompatible, error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_EQ(file->size(), fiveGiB);
    // A read past 4 GiB lands where it was asked, not 4 GiB lower.
    file->seek(fiveGiB - tail.size());
    // An offset cut to 32 bits would be 1073741820, which lies in the unwritten part and reads as
    // zeros, so the comparison with the tail would catch it.
    std::string got(tail.size(), '\0');
    EXPECT_EQ(file->read(reinterpret_cast<uint8_t*>(got.data()), got.size()), tail.size());
    EXPECT_EQ(got, tail);
    EXPECT_FALSE(file->ioErrorPending);
}

TEST_F(Backend, VolumeShortNamesOrAliasesAndLongNamesBothFindTheEntry) {
    tree.file(L"My Long Document.text", "long");
    tree.file(L"readme.txt", "short");
    const std::vector<SearchResult> found = findEntries("T:\\*.*", allEntries);
    ASSERT_EQ(found.size(), 2u);
    // The order of the two entries is not assumed; the long one is whichever is not README.TXT.
    const SearchResult& longOne = found[0].name == "README.TXT" ? found[1] : found[0];
    EXPECT_NE(longOne.name.find('~'), std::string::npos) << longOne.name;
    // Twelve is the longest 8.3 name: eight characters, the dot and three more.
    EXPECT_LE(longOne.name.size(), 12u);
    int error = 0;
    EXPECT_EQ(readWhole("T:\\" + longOne.name, openReadCompatible, error), "long");
    EXPECT_EQ(readWhole("T:\\MY LONG DOCUMENT.TEXT", openReadCompatible, error), "long");
    EXPECT_EQ(readWhole("T:\\README.TXT", openReadCompatible, error), "short");
}

// The program's own command line: quoted parameters stay whole, long names
// may be typed, and a pipe gets the lines with CR LF.
TEST_F(Backend, QuotedParametersStayWholeAndLongNamesAreFound) {
    tree.file(L"My Files\\a.txt", "a");
    struct Case {
        const wchar_t* parameters;
        const char* out;
        int code;
    };
    // The bare list holds no "." and ".."; a name that matches nothing ends with code 6.
    const Case cases[] = {
        {L"\"My Files\" /B", "A.TXT\r\n", 0},
        {L"\"T:\\My Files\\a.txt\" /B", "A.TXT\r\n", 0},
        {L"My Files /B", "File not found\r\n", 6},  // two parameters, neither of which exists
    };
    for (const Case& c : cases) {
        Child program(quoted(widen(VXDIR_BINARY)) + L" " + c.parameters, Child::Output::pipe, tree.path());
        ASSERT_TRUE(program.started());
        EXPECT_EQ(program.allOutput(), c.out) << narrow(c.parameters);
        EXPECT_EQ(program.finish(), c.code) << narrow(c.parameters);
    }
}

// Each file carries one attribute of interest, so a wrongly mapped bit shows under its own name. A
// mask of 0 must leave exactly PLAIN.TXT and LOCKED.TXT, since being read-only does not keep a
// file out of the search.
TEST_F(Backend, AttributesAreTheHostsOwn) {
    tree.file(L"plain.txt", "");
    tree.file(L"hidden.txt", "");
    tree.file(L"system.txt", "");
    tree.file(L"locked.txt", "");
    SetFileAttributesW(tree.at(L"plain.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(tree.at(L"hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    SetFileAttributesW(tree.at(L"system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);
    SetFileAttributesW(tree.at(L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    const std::vector<SearchResult> found = findEntries("T:\\*.TXT", allEntries);
    const std::pair<const char*, uint8_t> expected[] = {
        {"PLAIN.TXT", 0},
        {"HIDDEN.TXT", attrHidden},
        {"SYSTEM.TXT", attrSystem},
        {"LOCKED.TXT", attrReadOnly},
    };
    // Wine shows every file with the archive bit, so that one is left out.
    for (const auto& [name, attr] : expected) {
        ASSERT_NE(named(found, name), nullptr) << name;
        EXPECT_EQ(named(found, name)->attr & ~attrArchive, attr) << name;
    }
    // Without the hidden and system bits in the search they stay out.
    EXPECT_EQ(findEntries("T:\\*.TXT", 0).size(), 2u);
}

}  // namespace
