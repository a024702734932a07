// What the Win32 files of the DOS-services layer share among themselves,
// and the hooks their tests use.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos.h"
#include "platform/common/folder_walk.h"
#include "platform/common/layer.h"

// --- Text (text.cpp) ----------------------------------------------------------

// UTF-8 and UTF-16; a sequence that does not convert stands as U+FFFD.
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

// Code-page text as UTF-16, for the console.
std::wstring codePageToWide(const std::string& text);

// A path as the host's file functions take it whole, without parsing of
// device names or "." and "..": "\\?\C:\DIR", "\\?\UNC\server\share\DIR".
std::wstring extendedPath(const std::wstring& path);

// A path made absolute by the host ("/" as "\", "." and ".." resolved);
// empty when it cannot be.
std::wstring fullHostPath(const std::wstring& path);

// Two host names equal in the host's case-insensitive way.
bool sameHostName(const std::wstring& a, const std::wstring& b);

// --- Environment (environment.cpp) -------------------------------------------

// The parameters of a command line after the program's name. Blanks
// separate them outside quotes, and each quote begins or ends a quoted part.
// A backslash is always itself: no name holds a quote, and "%~dp0" gives a
// folder that ends in a backslash before its closing quote.
std::vector<std::wstring> splitCommandLine(const std::wstring& line);

// The whole value of an environment variable; empty when absent.
std::wstring hostVariable(const std::wstring& name);

// --- Time (search.cpp) --------------------------------------------------------

// A host time (UTC) as the packed DOS date and time in local time, by the
// daylight-saving rule of its own date.
uint32_t packDosTime(const FILETIME& utc);
// A host time in whole seconds since 1970-01-01 UTC (SearchResult::hostTime).
int64_t secondsSince1970(const FILETIME& utc);
// Forgets the last conversion and the year's rule kept for it (tests).
void forgetPackedTime();

// --- Drives and folders (folders.cpp) -----------------------------------------

// One entry of a host folder with its DOS name, as the folder search gave it.
struct HostEntry {
    std::wstring wide;      // the host's own name
    std::string host;       // the same in UTF-8, the order of the folder
    std::string dos;
    std::string volumeShort;  // the 8.3 name the volume keeps, upper case; empty when none
    bool regular = false;   // a file, not a folder
    bool fetchedOnUse = false;  // a cloud placeholder or offline file: listed, never opened
    SearchResult info;
};

// A host folder whose listing has been read.
struct HostFolder : WalkFolder {
    std::wstring hostPath;  // absolute, "C:\" for a root, else without closing backslash
    FILETIME written{};     // the folder's own time
    bool parentKnown = false;
    FILETIME parentWritten{};  // the folder above in the DOS path, for ".."
    std::vector<HostEntry> entries;  // byte order of the UTF-8 host names
    std::unordered_map<std::string, size_t> byDosName;
    std::unordered_map<std::string, size_t> byLongName;  // upper-cased code-page long names

    // By DOS name, else by the long name typed in upper case.
    HostEntry* findDos(const std::string& upperName);
    HostEntry* findHost(const std::wstring& hostName);

    // What the search asks (search.cpp).
    size_t entryCount() override { return entries.size(); }
    const std::string& entryName(size_t i) override { return entries[i].dos; }
    bool lookUp(size_t i, SearchResult& out, std::unique_ptr<AnalysisFile>* file) override;
    bool entryMayBeFolder(size_t i) override { return !entries[i].regular; }
    const SearchResult* namedEntry(const std::string& upperName) override;
    uint32_t ownTime() override;
    uint32_t parentTime() override;
    std::string volumeLabel() override;
    std::string entryHostName(size_t i) override { return entries[i].host; }
    const SearchResult* hostNamed(const std::string& hostName) override;
    std::string folderHostPath() const override { return narrow(hostPath); }
    std::string entryHostPrefix() const override;
};

// What an entry's find data tells of it, before anything opens it.
struct EntryKind {
    bool fetchedOnUse = false;  // its data lies with a cloud provider or offline: never opened
    bool link = false;          // a walk of subfolders does not enter it
    bool mayNameVolume = false;  // a junction or a volume's mount point, which the host tells apart
    bool fileLink = false;      // a symbolic link to a file: the target's size and time are listed
};
EntryKind entryKindOf(DWORD attributes, DWORD reparseTag);

// The folder that the first `count` components name on a drive (the walk
// of folder_walk.h); nullptr when one is missing or not a folder.
std::shared_ptr<HostFolder> folderAt(char drive, const std::vector<std::string>& parts, size_t count);

// The host folder of a mapped drive; nullptr when the letter is not mapped.
const std::wstring* driveFolder(char drive);

// The host path of an entry of a folder.
std::wstring childPath(const std::wstring& folder, const std::wstring& name);

// The time of the folder above in the DOS path (not the host's "..").
const FILETIME& parentWrittenTime(HostFolder& folder);

// --- Volume (volume.cpp) --------------------------------------------------------

// The label of the volume that holds a folder, in the code page, at most 11
// characters; empty when it has none.
std::string volumeLabelOf(const std::wstring& folder);

// --- Console (console.cpp) ------------------------------------------------------

// Writes UTF-16 text through `write` (a console's) in pieces of at most 32
// KiB, each again from where the last one's written count ended; the error
// of a failed write (ERROR_WRITE_FAULT when one writes nothing), else 0.
DWORD writeWideInChunks(const std::wstring& text, const std::function<bool(const wchar_t*, DWORD, DWORD&)>& write);

// Forgets the form standard output was found to take (tests).
void forgetOutputForm();

// Puts back the console modes changed since the start.
void restoreConsoleModes();

// Forgets the drive table, the cached folders, the code page and the
// console's state, so that the next call reads them again (tests).
void resetHostState();
