// What the POSIX files of the DOS-services layer share among themselves,
// and the few hooks its tests use. The rest of the program includes only dos.h.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos.h"
#include "platform/common/folder_walk.h"
#include "platform/common/layer.h"

// --- Locale (environment.cpp) -------------------------------------------------

// True when the locale's character set is UTF-8, so output is converted.
bool localeIsUtf8();

// The character set of the user's locale ("ANSI_X3.4-1968" in the C locale).
const std::string& localeCharset();

// Appends code-page text to out in the locale's character set: bytes below
// 80h as they are, each byte from 80h up as its character in that set, or
// "?" when the set lacks it or its bytes would hold one from 80h to 9Fh (C1
// control codes for a terminal that honours them) (code_page_host.cpp).
void appendInLocaleCharset(std::string& out, const std::string& text);

// The form of each byte 80h + i of the active code page in the locale's
// character set: "?" where the set lacks its character or the form would
// hold a byte from 80h to 9Fh.
const std::array<std::string, 128>& localeFormsOfHighBytes();

void resetLocale();

// --- Time and attributes (search.cpp) ----------------------------------------

// A host time as the packed DOS date (high word) and time (low word) in local
// time, clamped to 1980-01-01 00:00:00 and 2107-12-31 23:59:58.
uint32_t packDosTime(time_t t);
// The packed time of a host time, and its year when a DOS date cannot hold
// it (SearchResult::outsideYear), else 0.
uint32_t packDosTimeKeepingYear(time_t t, int16_t& outsideYear);
void forgetPackedTime();

// The DOS attribute bits of a user.DOSATTRIB value ("0x22..."); false when
// the value does not start with a hexadecimal number.
bool parseDosAttrib(const char* value, size_t length, uint8_t& bits);

// --- Drives and folders (folders.cpp) -----------------------------------------

// What a search result tells of an entry besides its names, which the
// entry holds once: a folder of millions keeps no copies.
struct EntryFacts {
    uint8_t attr = 0;
    bool viaLink = false;
    uint8_t hostType = hostPlain;
    int16_t outsideYear = 0;
    uint32_t time = 0;
    uint64_t size = 0;
    int64_t hostTime = 0;  // seconds since 1970 (SearchResult::hostTime)
};

// One entry of a host folder with its DOS name; `info` is filled on first use.
// The host name lies in text its folder holds, so that a folder of millions
// takes no string object and heap block for each.
struct HostEntry {
    const char* host = "";
    std::string dos;
    unsigned char type = 0;  // d_type of the folder listing
    bool infoKnown = false;
    bool vanished = false;   // gone since the listing was read
    bool regular = false;    // a regular file, or a link to one
    uint32_t namedSlot = 0;  // of an entry found by name: its place in HostFolder::namedIndex
    EntryFacts info;
};

struct HostFolder;
// The host path of a folder, from the names up to the nearest folder that
// knows its own path, or to its drive's folder.
std::string hostPathOf(const HostFolder& folder);

// A host folder whose listing has been read, with an open descriptor for
// the *at calls on its entries.
struct HostFolder : WalkFolder {
    ~HostFolder() override;
    std::string host;      // the name in the folder above; for a root, the drive's host folder
    std::string hostPath;  // absolute, "/" for the root (while in use; empty in a folder only passed)
    int fd = -1;
    // Set once the file system has said it keeps no user attributes; the
    // threads that look up entries of the folder read and set it.
    std::atomic<bool> xattrUnsupported = false;
    int pseudoFileSystem = -1;  // unknown until asked, then 0 or 1
    // The bytes free on its file system, learnt with pseudoFileSystem; -1 while unknown.
    int64_t freeBytes = -1;
    struct stat self {};
    // The listing is read when something asks for more than entries named
    // exactly: a folder passed on the way to another is never read whole.
    bool listingRead = false;
    std::vector<HostEntry> entries;  // byte order of the host names
    std::string hostNames;           // the host names of `entries`, each ended by a zero
    std::vector<uint32_t> byDosName;  // indices of `entries` in the byte order of their DOS names
    // Entries found by name before the listing was read, whose DOS names
    // follow from their names (plainShortName), and the answers to lookups
    // by name. Lists, which take no memory while empty, as they are in most
    // of a deep tree's folders, and whose elements stay where they are; the
    // index and the maps find them by place, host name and DOS name, so that
    // many names given at once cost one step each.
    std::list<HostEntry> named;
    std::list<std::string> namedHosts;  // the host names of `named`
    std::vector<HostEntry*> namedIndex;
    // Made once a folder holds more than a few: a folder on the way holds one.
    struct NamedMaps {
        std::unordered_map<std::string_view, uint32_t> byHost, byDos;
    };
    std::unique_ptr<NamedMaps> namedMaps;
    std::list<SearchResult> answers;

    // The entry found by name before of a host name or of a DOS name; nullptr when none.
    HostEntry* namedByHost(std::string_view hostName) const;
    HostEntry* namedByDos(std::string_view dosName) const;

    // Indices from namedBit up are those of `named`; the others, the listing's.
    static constexpr uint32_t namedBit = 1u << 31;
    HostEntry& at(size_t i) { return i & namedBit ? *namedIndex[i & ~namedBit] : listed()[i]; }

    std::vector<HostEntry>& listed();
    HostEntry* findDos(const std::string& upperDosName);
    HostEntry* findHost(const std::string& hostName);
    // The entry of a DOS name, or of an exact host name: looked up by name
    // where the name tells its DOS name (plainShortName), else in the
    // listing. nullptr when there is none.
    HostEntry* entryOfDos(const std::string& upperDosName);
    HostEntry* entryOfHost(const std::string& hostName);

    // What the search asks (search.cpp).
    size_t entryCount() override { return listed().size(); }
    const std::string& entryName(size_t i) override { return at(i).dos; }
    bool lookUp(size_t i, SearchResult& out, std::unique_ptr<AnalysisFile>* file) override;
    bool entryMayBeFolder(size_t i) override;
    const SearchResult* namedEntry(const std::string& upperName) override;
    uint32_t ownTime() override;
    uint32_t parentTime() override;
    std::string volumeLabel() override;
    std::string entryHostName(size_t i) override { return at(i).host; }
    bool exactEntry(const std::string& hostName, const std::string& upperDosName, uint32_t& index) override;
    const std::vector<uint32_t>* entriesInDosOrder() override {
        listed();
        return &byDosName;
    }
    const SearchResult* hostNamed(const std::string& hostName) override;
    std::string folderHostPath() const override { return hostPath.empty() ? hostPathOf(*this) : hostPath; }
    std::string entryHostPrefix() const override;

    // The descriptor is closed while the folder is not in use, and opened
    // again (folders.cpp).
    void release() override;
    bool reopen(const WalkFolder* from, size_t levels) override;
    bool held() const override { return fd >= 0; }
};

// The host's current folder as an absolute path (of any length); false with
// the error number when the host cannot give it (deleted, unreadable).
bool hostCurrentFolder(std::string& path, int& error);

// An absolute host path with "//", "." and ".." resolved lexically.
std::string normalHostPath(const std::string& path);

// The drive whose folder holds a normal host path most specifically (C:
// holds every path), and the host names of the path below that folder.
char driveOfHostPath(const std::string& normalPath, std::vector<std::string>& below);

// The folder that the first `count` components name on a drive (the walk
// of folder_walk.h); nullptr when one is missing or not a folder.
std::shared_ptr<HostFolder> folderAt(char drive, const std::vector<std::string>& parts, size_t count);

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
// Fills it from the status of the entry itself, neither a link nor vanished.
void knownEntryInfo(HostFolder& folder, HostEntry& entry, const struct stat& st);

// --- Files (files.cpp) ----------------------------------------------------------

// Frees one descriptor for an open that found none free (EMFILE, ENFILE):
// closes those held for closing, else lets an idle folder of the walk go.
// False when nothing is left to free.
bool freeADescriptor();

// Runs an open (or dup) until it gets a descriptor or nothing more can be
// freed for it; then the shortage is noted and -1 returned with errno set.
template <typename Open>
int withFreeDescriptor(Open open) {
    for (;;) {
        const int fd = open();
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
        const int error = errno;
        if (!freeADescriptor()) {
            noteResourceShortage();
            errno = error;
            return -1;
        }
    }
}

// Opens an entry of a folder (folderFd -1: a path) read-only, so that
// neither a FIFO nor a device blocks the open or becomes the controlling
// terminal, with further flags (O_NOFOLLOW, O_PATH); -1 with errno set.
int openEntryForReading(int folderFd, const char* name, int flags = 0);

// True when the folder read, or a status that does not follow links, showed
// an entry to be a file itself rather than a link.
inline bool shownAsFile(const HostEntry& entry) {
    return entry.type == DT_REG || (entry.infoKnown && !entry.info.viaLink && entry.regular);
}

// Opens an entry for analysis only while it is a regular file, whatever a
// race puts under its name, so no device is ever opened (opening one can arm
// a watchdog or rewind a tape): a name the folder read gave as a regular
// file is opened without following a link (O_NOFOLLOW); any other name is
// first opened as a path only (O_PATH), which no driver sees, checked to be
// a regular file outside a pseudo file system, and reopened through that
// descriptor. st gets the open file's status. -1 with errno set (ELOOP: a
// listed file has become a link; EACCES: it is no regular file).
int openRegularEntry(int folderFd, const char* name, bool listedRegular, struct stat& st);

// The analysis file over an open descriptor of a regular file; it owns the
// descriptor from then on.
std::unique_ptr<AnalysisFile> hostAnalysisFile(int fd, uint64_t size);

// Closes the descriptor of a file opened read-only for analysis, now or
// together with others (closeDeferredFiles).
void closeFileLater(int fd);

// True when a folder lies on a pseudo file system (proc, sysfs, ...), whose
// files are listed but never opened: reading one can take data away from
// another reader. Asked of the host once per folder.
bool onPseudoFileSystem(HostFolder& folder);

// Forgets the drive table, the cached folders, the code page and the locale,
// so that the next call reads the environment again (tests).
void resetHostState();
