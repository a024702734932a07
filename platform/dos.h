// The DOS services the program relies on, provided on each host: what every
// host shares is in common/, the host's own code in posix/ or windows/.
// No other folder calls the host system; everything goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/analysis_file.h"

// DOS attribute bits.
constexpr uint8_t attrReadOnly = 0x01;
constexpr uint8_t attrHidden = 0x02;
constexpr uint8_t attrSystem = 0x04;
constexpr uint8_t attrVolume = 0x08;
constexpr uint8_t attrDirectory = 0x10;
constexpr uint8_t attrArchive = 0x20;

// DOS error codes the callers look at.
constexpr int dosErrorFileNotFound = 2;
constexpr int dosErrorPathNotFound = 3;
constexpr int dosErrorAccessDenied = 5;
constexpr int dosErrorInvalidDrive = 15;

// What a host entry is when it is neither a file nor a folder (nor a link
// to one): the listing marks it in the size column.
enum HostType : uint8_t {
    hostPlain = 0,    // a file or a folder, or a link to one
    hostBrokenLink,   // a symbolic link that leads nowhere or round in a loop
    hostFifo,
    hostSocket,
    hostDevice,       // a character or block device
};

// One entry of a directory search (find first / find next).
struct SearchResult {
    uint8_t attr = 0;
    uint32_t time = 0;   // packed DOS date (high word) and time (low word)
    uint64_t size = 0;
    std::string name;    // 8.3 name or alias, at most 12 characters, in the active code page
    std::string hostName;  // the name in the host folder
    // The host entry is a symbolic link (attributes, size and time are those
    // of its target). A walk of subdirectories does not enter such a folder,
    // so a link back up the tree cannot make it endless.
    bool viaLink = false;
    uint8_t hostType = hostPlain;
    // The year of a time outside what a DOS date holds (before 1980, after
    // 2107), 0 for any other; `time` then holds its month, day and time of
    // day, with the year at the nearest end of the range.
    int16_t outsideYear = 0;
    // The host's time of the last change, in seconds since 1970-01-01 UTC,
    // whole, for what needs the real date (the catalog): `time` is cut to
    // what a DOS date holds.
    int64_t hostTime = 0;
};

// --- Drives, directories, search -------------------------------------------

// A name or pattern to search a folder for: its DOS form ("TONE.*", cut to
// 8.3), what was typed ("tone.*"; empty for a DOS pattern alone), and
// whether it names one entry (then `dos` is that entry's DOS name and `host`
// its host name), which is looked up alone rather than compared with every
// entry of the folder.
struct NamePattern {
    std::string dos;
    std::string host;
    bool exact = false;
};

// Directory search. `dosPattern` is a full DOS path ("C:\DIR\*.TXT"); its last
// component is the wildcard pattern. Returns the matching entries in directory
// order ("." and ".." first in a folder other than a root, when the directory
// bit is searched; then the entries in byte order of their DOS names).
// With searchAttr == attrVolume only the volume label entry of a root is returned.
// A folder that cannot be searched yields nothing.
std::vector<SearchResult> findEntries(const std::string& dosPattern, uint8_t searchAttr);
// The same for a folder ("C:\DIR\") and several patterns: each entry that
// matches any of them, once.
std::vector<SearchResult> findEntries(const std::string& dosFolder, const std::vector<std::string>& patterns,
                                      uint8_t searchAttr);

// The subfolders a pattern matches, as findEntries with attrDirectory finds
// them, without looking at the entries that the folder read shows to be files.
// Hidden and system folders too when searchAttr holds their bits.
std::vector<SearchResult> findFolders(const std::string& dosPattern, uint8_t searchAttr = attrDirectory);

struct WalkFolder;

// The same search in two steps, for a listing that analyses its files: the
// folder is read at once and yields the names matching the pattern, in
// directory order; each one's attributes are then looked up by fill, which
// different threads may call for different names at the same time.
class FolderSearch {
public:
    FolderSearch(const std::string& dosPattern, uint8_t searchAttr);
    // A folder ("C:\DIR\") and several patterns, as findEntries takes them.
    FolderSearch(const std::string& dosFolder, const std::vector<std::string>& patterns, uint8_t searchAttr);
    // A folder and names as typed: an entry is found when one of them names
    // it or matches its DOS name or its host name.
    FolderSearch(const std::string& dosFolder, const std::vector<NamePattern>& patterns, uint8_t searchAttr);
    ~FolderSearch();
    FolderSearch(const FolderSearch&) = delete;
    FolderSearch& operator=(const FolderSearch&) = delete;

    size_t count() const { return ready_.size() + hostEntries_.size(); }
    // The name of candidate i, known before its attributes.
    const std::string& name(size_t i) const;
    // False when the folder read shows candidate i to be neither a folder nor
    // a link, so a search for folders need not look it up.
    bool mayBeFolder(size_t i) const;

    struct Found {
        bool listed = false;  // it exists and the search attribute admits it
        SearchResult info;
        // With openForAnalysis, a regular file ready to be read; nullptr when
        // it is anything else or cannot be opened. An empty file is analysed
        // from no bytes and never opened, and so is nothing on a pseudo file
        // system (proc, sysfs, ...), where opening a file can have effects.
        std::unique_ptr<AnalysisFile> file;
    };
    // With openForAnalysis a regular file is opened first, and its size, time
    // and attributes come from the open file, sparing a lookup by name.
    Found fill(size_t i, bool openForAnalysis);

private:
    void find(const std::string& dosFolder, const std::vector<NamePattern>& patterns);

    std::shared_ptr<WalkFolder> folder_;
    uint8_t searchAttr_;
    std::vector<SearchResult> ready_;     // the volume label, "." and "..", which come first
    std::vector<uint32_t> hostEntries_;  // then these entries of the folder
};

// Why a DOS folder ("C:\\DIR\\") yields no entries: 0 when it can be read,
// dosErrorInvalidDrive for a drive that is not mapped, dosErrorPathNotFound
// when it or a folder above it is missing or no folder, dosErrorAccessDenied
// when the host will not open or read one that exists.
int folderListError(const std::string& dosFolder);
// True when a host name is a valid 8.3 name in the code page.
bool isValidShortName(const std::string& hostName);
// A host name in the code page, each character it lacks as "_".
std::string hostNameInCodePage(const std::string& hostName);

// Attribute query of a DOS path (file or folder). False when it names nothing.
bool queryAttributes(const std::string& dosPath, uint8_t& attr);

// The current drive letter ('A'..'Z').
char currentDrive();

// True when the host can give its current folder; else false with the
// reason (it was deleted, or a folder above it cannot be read). Nothing that
// names the current folder can then be listed.
bool currentFolderKnown(std::string& reason);

// The current directory of a drive, without drive and leading backslash
// ("WORK\SUB"), empty at the root or for a drive that is not mapped.
std::string currentDirectory(char drive);

// Free bytes of the file system that holds a folder ("T:\\WORK\\"; a pattern
// after the last backslash is ignored); -1 for a folder that is missing or a
// file system that cannot be asked. A folder below a drive's root may lie on
// another file system than the root.
int64_t freeSpace(const std::string& dosFolder);

// The folders a DOS path below its drive names ("WORK\..\SUB\." gives SUB):
// empty components and "." are dropped, ".." takes back the one before it.
std::vector<std::string> dosPathComponents(const std::string& path);

// Volume serial number of a drive (get media ID); false when there is none.
bool mediaSerial(char drive, uint32_t& serial);

// A parameter in the host's own path form as a DOS path: on POSIX an
// absolute path ("/home/u/pics") on the mapped drive whose folder holds it
// most specifically, else on C:. False when it is no such path or does not
// exist; on Windows every path is a DOS path already, so always false.
bool hostPathToDos(const std::string& hostPath, std::string& dosPath);

// A path typed on the command line, resolved against the host folders. Each
// component is the exact host name, else a DOS name or alias, else the one
// host name that matches it regardless of case; "\" and "/" both separate,
// and a host path (isHostPathParameter) is one on the drive that holds it.
struct TypedPath {
    std::string dosPath;     // drive and DOS components; a folder ends in "\", else a name or pattern follows
    std::string hostPrefix;  // what host names of the folder's entries are written after ("" or ending in "/")
    bool folder = false;     // names a folder, whose contents are listed
    bool fromCurrent = false;  // completed from the current folder (no root given)
    // The last component as typed, when it is no folder: the entry's host
    // name when it names one (`exactName`), else the pattern typed.
    std::string typedName;
    bool exactName = false;
};
struct WalkFolder;
// Resolves the typed paths of one command line. What they share is asked
// once for all of them: the current drive, the components of its current
// folder and the walk to that folder, where the thousands of names a shell
// expands each start.
class TypedPathResolver {
public:
    TypedPathResolver();
    ~TypedPathResolver();
    TypedPathResolver(const TypedPathResolver&) = delete;
    TypedPathResolver& operator=(const TypedPathResolver&) = delete;
    TypedPath resolve(const std::string& typed);

private:
    struct Start;  // a drive's current folder
    Start& startOf(char drive);
    std::vector<Start> starts_;
    // The folder of the last path typed with a folder before its name, which
    // the names of "pics/*.gif" or "/home/u/pics/*.gif" share.
    struct Folder;
    std::unique_ptr<Folder> lastFolder_;
    bool inLastFolder(const std::string& typed, TypedPath& out);
    char currentDrive_ = 0;
    // Reused from one path to the next, so that a name costs no allocation for them.
    std::vector<std::string_view> components_;
    std::vector<std::string> parts_;
};

// A parameter starting with "/" that is a host path rather than options:
// "/" alone, one holding a further "/", or one naming an existing entry.
// On Windows no parameter is: "/" starts an option.
bool isHostPathParameter(const std::string& param);

// True when a host path (absolute, or relative to the current folder) names
// an entry, a dangling link too: such a parameter is a path, never options.
bool hostEntryExists(const std::string& hostPath);

// Text typed in the locale's character set, in the code page (unchanged when
// it cannot be converted).
std::string typedInCodePage(const std::string& typed);

// The host path of a DOS folder; empty when it names none.
std::string hostFolderPath(const std::string& dosFolder);

// The separator of the host's paths: "/", or "\\" on Windows.
extern const char hostPathSeparator;

// --- Environment and command line --------------------------------------------

// Value of an environment variable, empty when absent (at most 255 characters).
std::string environmentValue(const std::string& name);

// The parameters of the command line, one per argument, as the shell gave
// them (on Windows the host's own command line, split by its quoting rules).
std::vector<std::string> commandParameters(int argc, char** argv);

// True on a host whose file names need not carry a type (POSIX: programs,
// libraries and scripts have no extension), where a file that no extension
// names is worth a look at its first bytes.
bool hostNamesOmitTypes();

// How many files the analysis may have open at once: the host's limit of
// open files less the descriptors it holds to close together and a reserve
// for the standard streams and the folders of a walk; SIZE_MAX where the
// host sets no such limit.
size_t analysisFileRoom();

// Reads the colour file named by DIRCOLOR (a host path): at most maxBytes
// bytes; false when it cannot be opened. Only a regular file is read, so a
// FIFO or device never blocks or is opened at all, and never a pseudo file
// (/proc/kmsg), whose reading takes data from another reader; such a file
// is refused (refused, when given, is then set).
bool readColourFileBytes(const std::string& name, std::string& bytes, size_t maxBytes = 693,
                         bool* refused = nullptr);

// --- Country and code page ----------------------------------------------------

struct HostCountry {
    uint16_t dateFormat = 0;   // 0 month-day-year, 1 day-month-year, 2 year-month-day
    char decimalSeparator = '.';
    char dateSeparator = '-';
    char timeSeparator = ':';
    uint8_t timeFormat = 0;    // 1: 24-hour clock
    uint16_t countryCode = 1;
};

// Country information; false when the host cannot tell.
bool readHostCountry(HostCountry& country);

// The option switch character; false when the host has none (then "/").
bool hostSwitchChar(char& switchChar);

// The active code page: one of the known ones (the ten of the DOS tables,
// 737, 775, 855, 866, 869, 874), else 437.
uint16_t hostCodePage();

// The Unicode character of a byte of a Windows text (code page 1252), as
// the host converts it; 0 for a byte that 1252 leaves undefined.
uint32_t unicodeOfWindowsText(uint8_t ch);

// Upper case of a character from 80h up in the active code page.
uint8_t upperCaseHighChar(uint8_t ch);

// The code-page character that shows a Unicode character, as names are
// converted; "?" when the code page lacks it.
char codePageCharacter(uint32_t unicode);

// Code-page text (a title, a description) in UTF-8, as the listing writes
// it for a UTF-8 locale: "?" for a byte that the code page leaves undefined.
std::string codePageTextAsUtf8(std::string_view text);

// A host time (seconds since 1970-01-01 UTC) as a local date and time and
// the zone's offset from UTC at that moment.
struct LocalTime {
    int64_t year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int32_t utcOffset = 0;  // seconds east of UTC
};
// False when the host cannot convert the time.
bool localTimeOf(int64_t hostTime, LocalTime& local);

// True when some byte of text is 80h or above, outside ASCII, which every
// code page and character set holds alike. Texts are mostly ASCII, so the
// bytes are looked at eight at a time.
bool holdsHighBytes(std::string_view text);

// --- Console and output -------------------------------------------------------

// True when standard output is a terminal.
bool stdoutIsConsole();

// True when standard output is a pipe (or socket): its reader, such as a
// pager, owns the terminal.
bool stdoutIsPipe();

// Size of the terminal on standard output, clamped to 255; false when unknown.
bool terminalSize(uint8_t& rows, uint8_t& cols);

// True when colour sequences may be written to standard output.
bool ansiTerminal();

// The sequence that restores the terminal's colours.
std::string hostStartColour();

// Blocking read of one key from the terminal, raw, no echo, Ctrl-C as 3.
// The escape sequence of a special key counts as one key and gives 0; a
// lone Escape gives 1Bh. Returns -1 when no terminal can be read.
int readKeyBlocking();

// Non-blocking read of one key; false when none is waiting.
bool readKeyNoWaitHost(uint8_t& ch);

// The console device ("CON"): the controlling terminal or console, else
// standard error. Only the pause prompt is written there: it must reach the
// user even when both output streams are redirected.
void openConsole();
void writeConsole(const std::string& text);
void closeConsole();

// Standard error, where every diagnostic goes, so that a pipe or a file
// that takes the listing never takes a message for a name; written at once,
// in the locale's character set as the output is.
void writeError(const std::string& text);

// Standard output, buffered; bytes from 80h up are converted from the active
// code page to the locale's character set ("?" for a character it lacks;
// in the C locale every one). On Windows a console gets the text as Unicode,
// files and pipes the code page's bytes, a line feed without carriage return
// before it written as CR LF, the host's line end. A write that fails ends
// the program with exitWriteError.
void writeOutput(const std::string& text);
// Bytes that are already in the host's form (host names), written unchanged.
void writeOutputBytes(const std::string& bytes);
// UTF-8 text that holds no control character (JSON), written as its bytes
// whatever the locale, the code page or the output.
void writeOutputUtf8(const std::string& utf8);
void flushOutput();

// Standard output that is not a terminal gets the code page's bytes as they
// are from now on: descript.ion and files.bbs lists are files for DOS software.
void keepCodePageInFiles();

// Tests: collect standard output raw into `sink` (nullptr ends capturing).
void captureOutput(std::string* sink);

// Break handling: SIGINT (on Windows Ctrl-C or Ctrl-Break) is noted, and the
// program ends with code 255 at the next line end of the listing
// (breakRequested); a key wait ends early.
void installBreakHandler();
bool breakRequested();

// The exit code of a run whose standard output could not be written; the
// message "vxdir: write error: <reason>" goes to standard error.
constexpr int exitWriteError = 4;

// The exit code of a run that ran short of descriptors or memory, so that
// something was not listed or not analysed; the rest was.
constexpr int exitResourcesShort = 7;
// True when a shortage of descriptors or memory has left something unlisted
// or not analysed in this run.
bool resourcesRanShort();

// Ends the program: flushes output, restores the terminal, exits with code.
[[noreturn]] void exitProgram(int code);
