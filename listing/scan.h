// Reads the file system: the volume label and serial once, one folder per
// pass into the entry table, and the queue of folders still to list under /S.
#pragma once

#include <cstdint>
#include <string>

struct Pass;
struct Run;
struct Volume;

// A guard against running out of memory on a tree without end.
constexpr int maxPendingDirs = 1000000;

// Makes startDir the one folder of the pass's queue.
void setUpQueue(Pass& pass, const std::string& startDir);
// The label and serial number of the drive of the pass's list path.
Volume readVolumeInfo(const Pass& pass);
bool printSerialLine(const Volume& volume, bool clearToEnd);
std::string hexByte(uint8_t b);
// Reads the folder at the head of the queue into the pass's entry table;
// under /S its subfolders join the queue.
void scanDirectory(Run& run);

// Splits a path into its folder (up to and including the last "\"), the
// name and the extension (with its point).
void splitPath(const std::string& path, std::string& dir, std::string& name, std::string& ext);
