// The walk from a DOS path to a host folder, and the folders kept on the
// way, over three primitives each host provides.
#pragma once

#include <memory>
#include <string>
#include <vector>

// What the walk knows of a folder; each host's folder adds its listing.
struct WalkFolder {
    virtual ~WalkFolder() = default;
    std::string key;  // DOS path of the folder, upper case, "T:" for a root
    bool isRoot = false;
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

// --- The walk -------------------------------------------------------------------

// A DOS path split into its drive and its components, upper-cased, with
// "." and ".." applied; a path without drive or root is completed with the
// current drive and directory. False when the drive is not mapped.
bool splitDosPath(const std::string& dosPath, char& drive, std::vector<std::string>& parts);

// The folder that the first `count` components name on a drive; nullptr
// when one is missing or not a folder.
std::shared_ptr<WalkFolder> walkTo(char drive, const std::vector<std::string>& parts, size_t count);

// The folder used last by the walk; nullptr before any.
const WalkFolder* mostRecentFolder();

// Forgets every folder kept (tests, and a fresh start of the layer).
void forgetFolders();
