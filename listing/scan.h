// Reads the file system: the volume label and serial once, one folder per
// pass into the entry table, and the queue of folders still to list under /S.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

extern char driveLetter;
extern std::string volumeLabel;
extern uint32_t volumeSerial;

// Slots 0 .. queueCount-1 hold the folders still to list (slot 0 is the one
// of the current pass); slot queueCount holds the start folder.
extern std::deque<std::string> dirQueue;
extern int queueCount;

// A guard against running out of memory on a tree without end.
constexpr int maxPendingDirs = 1000000;

void setUpQueue(const std::string& startDir);
void readVolumeInfo();
bool printSerialLine(bool clearToEnd);
std::string hexByte(uint8_t b);
void scanDirectory();
// Why the folder of the last scan yielded no entries (a DOS error code of
// folderListError); 0 when it was read.
extern int passError;

// Splits a path into its folder (up to and including the last "\"), the
// name and the extension (with its point).
void splitPath(const std::string& path, std::string& dir, std::string& name, std::string& ext);
