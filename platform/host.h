// What the files of the DOS-services layer share among themselves, and the
// few hooks its tests use. The rest of the program includes only dos.h.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

// --- Code page (code_page.cpp) ----------------------------------------------

// Upper case of a code-page character: a to z, and from 80h up the
// character's Unicode upper case when the code page holds it.
uint8_t upperCaseCodePage(uint8_t ch);
std::string upperCaseCodePage(const std::string& text);

// A host name (UTF-8) in the active code page. `exact` is false when a byte
// sequence was not valid UTF-8 or a character is missing from the code page;
// each such byte or character stands as "_" in `text`.
struct CodePageName {
    std::string text;
    bool exact = true;
};
CodePageName hostNameToCodePage(const std::string& hostName);

// UTF-8 text to the code page; false when it is not valid UTF-8 or a
// character is missing from the code page.
bool utf8ToCodePage(const std::string& utf8, std::string& text);

// Code-page text to UTF-8; false when a byte has no character in the code page.
bool codePageToUtf8(const std::string& text, std::string& utf8);

// Appends text to out, each byte from 80h up as its UTF-8 form ("?" for a
// byte that the code page leaves undefined).
void appendAsUtf8(std::string& out, const std::string& text);

// Appends text to out in the locale's character set: bytes below 80h as
// they are, each byte from 80h up as its character in that set, or "?" when
// the set lacks it or its bytes would hold one from 80h to 9Fh (C1 control
// codes for a terminal that honours them).
void appendInLocaleCharset(std::string& out, const std::string& text);

void resetCodePage();

// --- Locale (environment.cpp) -------------------------------------------------

// True when the locale's character set is UTF-8, so output is converted.
bool localeIsUtf8();

// The character set of the user's locale ("ANSI_X3.4-1968" in the C locale).
const std::string& localeCharset();

// The country record that a strftime date and time format and a decimal
// point give (the parts of readHostCountry that do not depend on the host).
HostCountry countryFromFormats(const std::string& dateFormat, const std::string& timeFormat, char decimalPoint);

void resetLocale();

// --- Names (names.cpp) --------------------------------------------------------

// The DOS names of a folder's host names, which must be in byte order and
// unique: each valid 8.3 name upper-cased, every other one an alias
// BASE~N.EXT numbered in that order. Element i belongs to hostNames[i].
std::vector<std::string> dosNamesOf(const std::vector<std::string_view>& hostNames);
std::vector<std::string> dosNamesOf(const std::vector<std::string>& hostNames);

// DOS wildcard matching of a pattern ("*.TXT", "READ?.*") against an 8.3
// name, both compared in their 11-character directory-entry form.
bool matchesPattern(const std::string& pattern, const std::string& dosName);

// --- Time and attributes (search.cpp) ----------------------------------------

// A host time as the packed DOS date (high word) and time (low word) in local
// time, clamped to 1980-01-01 00:00:00 and 2107-12-31 23:59:58.
uint32_t packDosTime(time_t t);
void forgetPackedTime();

// The DOS attribute bits of a user.DOSATTRIB value ("0x22..."); false when
// the value does not start with a hexadecimal number.
bool parseDosAttrib(const char* value, size_t length, uint8_t& bits);

// --- Drives and folders (folders.cpp) -----------------------------------------

// What the search reports of an entry, but its name (the entry's DOS name):
// a folder of millions keeps one per entry.
struct EntryFacts {
    uint8_t attr = 0;
    bool viaLink = false;
    uint32_t time = 0;
    uint64_t size = 0;
};

// One entry of a host folder with its DOS name; `info` is filled on first use.
struct HostEntry {
    std::string host;
    std::string dos;
    unsigned char type = 0;  // d_type of the folder listing
    bool infoKnown = false;
    bool vanished = false;   // gone since the listing was read
    bool regular = false;    // a regular file, or a link to one
    EntryFacts info;
};

// A host folder whose listing has been read. While it is among the folders
// in use (the cache of folderAt) it has an open descriptor for the *at calls
// on its entries, its DOS path and its host path; a folder above one in use
// stays known (listing and identity) but closed, so that a tree of any depth
// takes a bounded number of descriptors.
struct HostFolder {
    ~HostFolder();
    std::shared_ptr<HostFolder> up;  // the folder above in the DOS path; none for a drive's root
    size_t depth = 0;                // components below the drive's root
    long below = 0;                  // known folders whose `up` this one is
    std::string host;      // the name in the folder above; for a root, the drive's host folder
    std::string hostPath;  // absolute, "/" for the root (while in use)
    std::string key;       // DOS path of the folder, upper case, "T:" for a root (while in use)
    int fd = -1;
    DIR* listing = nullptr;  // owns fd once the folder has been read
    bool isRoot = false;
    bool readable = false;
    // Set once the file system has said it keeps no user attributes; the
    // threads that look up entries of the folder read and set it.
    std::atomic<bool> xattrUnsupported = false;
    int pseudoFileSystem = -1;  // unknown until asked, then 0 or 1
    struct stat self {};
    std::vector<HostEntry> entries;  // byte order of the host names
    std::vector<uint32_t> byDosName;  // indices of `entries` in the byte order of their DOS names

    HostEntry* findDos(const std::string& upperDosName);
    HostEntry* findHost(const std::string& hostName);
};

// An absolute host path with "//", "." and ".." resolved lexically.
std::string normalHostPath(const std::string& path);

// The drive whose folder holds a normal host path most specifically (C:
// holds every path), and the host names of the path below that folder.
char driveOfHostPath(const std::string& normalPath, std::vector<std::string>& below);

// A DOS path split into its drive and its components, upper-cased, with
// "." and ".." applied; a path without drive or root is completed with the
// current drive and directory. False when the drive is not mapped.
bool splitDosPath(const std::string& dosPath, char& drive, std::vector<std::string>& parts);

// The folder that the first `count` components name on a drive; nullptr
// when one is missing or not a folder.
std::shared_ptr<HostFolder> folderAt(char drive, const std::vector<std::string>& parts, size_t count);

// The folder used last by folderAt; nullptr before any.
const HostFolder* mostRecentFolder();

// The host's current folder as an absolute path (of any length); false with
// the error number when the host cannot give it (deleted, unreadable).
bool hostCurrentFolder(std::string& path, int& error);

// The host folder of a mapped drive; nullptr when the letter is not mapped.
const std::string* driveFolder(char drive);

// The host path of an entry of a folder.
std::string childPath(const std::string& folder, const std::string& name);

// The label of the file system that holds a folder, in the code page, at
// most 11 characters; empty when the host shows none (volume.cpp).
std::string fileSystemLabel(const struct stat& folder);

// Folder where the host keeps links named by file-system labels; tests set
// their own.
extern std::string labelLinkFolder;

// Fills an entry's info on its first use; false when it has vanished.
bool entryInfo(HostFolder& folder, HostEntry& entry);

// --- Files (files.cpp) ----------------------------------------------------------

// Opens an entry of a folder read-only, so that neither a FIFO nor a device
// blocks the open or becomes the controlling terminal; -1 with errno set.
int openEntryForReading(int folderFd, const char* name);

// The analysis file over an open descriptor of a regular file; it owns the
// descriptor from then on.
std::unique_ptr<AnalysisFile> hostAnalysisFile(int fd, uint64_t size);

// True when a folder lies on a pseudo file system (proc, sysfs, ...), whose
// files are listed but never opened: reading one can take data away from
// another reader. Asked of the host once per folder.
bool onPseudoFileSystem(HostFolder& folder);

// Forgets the drive table, the cached folders, the code page and the locale,
// so that the next call reads the environment again (tests).
void resetHostState();
