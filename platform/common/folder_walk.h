// The walk from a DOS path to a host folder, and the folders kept on the
// way, over three primitives each host provides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/analysis_file.h"
#include "platform/dos.h"

// What the walk and the search know of a folder; each host's folder holds
// its listing and answers for its entries.
// A folder among those in use (the walk's cache) holds what the host needs
// to reach its entries (a descriptor); one above a folder in use stays known
// (listing, identity) but lets that go, so that a tree of any depth takes a
// bounded number of them.
struct WalkFolder {
    virtual ~WalkFolder();
    std::shared_ptr<WalkFolder> up;  // the folder above in the DOS path; none for a drive's root
    size_t depth = 0;                // components below the drive's root
    long below = 0;                  // known folders whose `up` this one is
    std::string key;  // DOS path of the folder, upper case, "T:" for a root (while in use)
    bool isRoot = false;
    bool readable = false;  // its listing could be read

    // Lets go of what the host holds for the folder while it is not in use.
    virtual void release() {}
    // Takes it up again before use; `from` is a folder in use `levels` below
    // this one, or nullptr. False when the folder is no longer there.
    virtual bool reopen(const WalkFolder* from, size_t levels) {
        (void)from, (void)levels;
        return true;
    }
    // True while it holds that, so that a step down needs no reopen.
    virtual bool held() const { return true; }

    // The entries in directory order, by their DOS names; a host may read
    // the listing only when it is first asked for them.
    virtual size_t entryCount() = 0;
    virtual const std::string& entryName(size_t i) = 0;
    // The search result of an entry into `out`, whose names may be left out
    // (the listing has them); false when it has vanished. With
    // `file`, a regular file is opened for analysis into it (an empty one is
    // analysed from no bytes; nullptr when it cannot be opened). Threads may
    // look up different entries at the same time.
    virtual bool lookUp(size_t i, SearchResult& out, std::unique_ptr<AnalysisFile>* file) = 0;
    // False when the folder's listing shows entry i to be neither a folder
    // nor a link, so that a search for folders need not look it up.
    virtual bool entryMayBeFolder(size_t i) = 0;
    // The index of the entry that a host name or, failing that, a DOS name
    // (upper case) names, for the calls above; false when there is none. A
    // host may find it without reading the listing, with an index past the
    // listing's. Here: by the DOS name in the listing, sorted once.
    virtual bool exactEntry(const std::string& hostName, const std::string& upperDosName, uint32_t& index);
    // The indices of all entries in the byte order of their DOS names, when
    // the host keeps them so; nullptr when it does not.
    virtual const std::vector<uint32_t>* entriesInDosOrder() { return nullptr; }
    // The entry a DOS name (upper case) names, with its names; nullptr when none.
    virtual const SearchResult* namedEntry(const std::string& upperName) = 0;
    // The packed DOS times of the folder and of the folder above it in the
    // DOS path (not the host's "..", which a link would lead elsewhere).
    virtual uint32_t ownTime() = 0;
    virtual uint32_t parentTime() = 0;
    // The label of the volume that holds the folder, in the code page, at
    // most 11 characters; empty when it has none.
    virtual std::string volumeLabel() = 0;

    // What typed paths ask. An entry's name in the host folder; the entry of
    // a host name as the host compares names (exactly, or regardless of case
    // on Windows), nullptr when none; the folder's host path, and the same
    // with a closing separator, that the host names of entries follow.
    virtual std::string entryHostName(size_t i) = 0;
    virtual const SearchResult* hostNamed(const std::string& hostName) = 0;
    virtual std::string folderHostPath() const = 0;
    virtual std::string entryHostPrefix() const = 0;

private:
    std::vector<uint32_t> byDosName_;  // for exactEntry, once asked
};

// --- Host primitives ----------------------------------------------------------

// True when a drive letter is mapped.
bool driveMapped(char drive);

// The root folder of a mapped drive, its listing read; nullptr when it
// cannot be opened.
std::shared_ptr<WalkFolder> openDriveRoot(char drive);

// The subfolder that an entry of a folder names (by its DOS name, upper
// case), its listing read; nullptr when there is no such entry or it is no
// folder.
std::shared_ptr<WalkFolder> openSubfolder(WalkFolder& parent, const std::string& upperDosName);

// A typed parameter in the host's own path form (isHostPathParameter): the
// drive whose folder holds it and its host names below that folder. False
// when the parameter is none.
bool hostPathParts(const std::string& typed, char& drive, std::vector<std::string>& below);

// --- The walk -------------------------------------------------------------------

// A DOS path split into its drive and its components, upper-cased, with
// "." and ".." applied; a path without drive or root is completed with the
// current drive and directory. False when the drive is not mapped.
bool splitDosPath(const std::string& dosPath, char& drive, std::vector<std::string>& parts);

// The folder that the first `count` components name on a drive; nullptr
// when one is missing or not a folder.
std::shared_ptr<WalkFolder> walkTo(char drive, const std::vector<std::string>& parts, size_t count);

// The folder of a DOS folder path in the walk's key form ("T:\\WORK\\SUB\\", upper
// case, no "." or ".."), when it or the folder above it is in use: the paths
// the subdirectory walk builds, found without splitting them, so that a pass
// costs the same at any depth. nullptr when the path is none of those.
std::shared_ptr<WalkFolder> walkToKnown(const std::string& dosFolder);

// The folder a DOS path names whole ("T:\\WORK\\"); nullptr when it names none.
std::shared_ptr<WalkFolder> folderOfPath(const std::string& dosFolder);

// The folder of a DOS path's folder part ("T:\\WORK\\*.*": T:\\WORK).
std::shared_ptr<WalkFolder> folderHolding(const std::string& dosPath);

// One folder down from a folder, by a DOS name (upper case), without the
// walk's cache: a typed path of any depth is walked one step per component
// (walkTo builds a key of the whole path each time). nullptr when none.
std::shared_ptr<WalkFolder> walkDown(std::shared_ptr<WalkFolder> folder, const std::string& name);

// A folder reached by walkDown, kept in use under the key of its DOS path
// (the drive and its components) as walkTo keeps the folders it reaches.
std::shared_ptr<WalkFolder> keepWalked(std::shared_ptr<WalkFolder> folder, char drive, const std::vector<std::string>& parts);

// The folder used last by the walk; nullptr before any.
const WalkFolder* mostRecentFolder();

// Forgets every folder kept (tests, and a fresh start of the layer).
void forgetFolders();

// Lets the oldest idle folder in use go, for an open that lacks a
// descriptor: it leaves the cache and closes its handle, and is opened again
// when the walk comes back to it. Never the most recent folder, where the
// next walk starts. False when no folder can go. The threads that analyse
// the files of a folder may call it at the same time.
bool letGoOfIdleFolder();

// A shortage of descriptors or memory that left something unlisted or not
// analysed: noted where it happened, told once at the end of the run, which
// then ends with exitResourcesShort.
void noteResourceShortage();
