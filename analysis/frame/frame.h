// The analysis frame: opens each listed file, reads its first 256 bytes into
// the buffer of a fresh analysis context and calls the analysers its
// extension names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/frame/context.h"
#include "core/entry.h"
#include "platform/analysis_file.h"

// The extension of an entry name: up to 3 characters after the first point,
// empty when there is no point or the name starts with one.
std::string entryExtension(const std::string& name);

// Analyses the entry of a file in a folder (a DOS path ending in "\"):
// opens it through the platform, runs the analysers, closes it, and with
// /XT writes its trace line. Directories are never opened.
void analyseFile(FileEntry& entry, const std::string& folder, const AnalysisOptions& options);

// Analyses the entry of a file from the file the search opened for it
// (nullptr: it could not be opened), closes it, and with /XT writes its
// trace line. Directories are never opened.
void analyseFoundFile(FileEntry& entry, AnalysisFile* file, const AnalysisOptions& options);

// True when an analyser reads files of an extension, so that without /XX a
// file of any other extension need not be opened at all.
bool extensionAnalysed(std::string_view ext);

// Runs the analysers on an open file for its entry in a context of its own.
// The caller opens and closes the file.
void analyseOpenFile(FileEntry& entry, AnalysisFile& file, const AnalysisOptions& options);

// What analyseOpenFile does on the context it makes: the header read, the
// dispatch rows of the entry's extension, the /XX pass.
void runAnalysers(AnalysisContext& ctx);

// Every extension the dispatch table names, in table order (for the fuzzer).
std::vector<std::string> dispatchExtensions();

// The dispatch rows (numbered from 1) that fire for an extension, for a file
// that no earlier row recognised or that one did.
std::vector<int> dispatchRows(const std::string& ext, bool recognised);

// The rows (numbered from 1) that the dispatch index finds for an extension,
// as the frame looks them up for each file.
std::vector<int> indexedRows(std::string_view ext);
