// Files that real tools make in a TempTree, and the lines the built program
// must show for them, from the facts those tools report.
#pragma once

#include <string>

#include "support/media_lines.h"
#include "support/run_program.h"

// The normal listing line of the file `hostName` in the tree under its name
// columns, with the file's own size.
std::string expectedLine(const TempTree& tree, const std::string& hostName, const std::string& nameColumns,
                         const std::string& tag, const std::string& info);

// A UTF-8 text as code page 437, the program's code page, and back: a line
// built in the code page as the listing pads it, as a UTF-8 locale shows it.
std::string inCodePage437(const std::string& utf8);
std::string shownInUtf8(const std::string& codePage437);

// Runs a shell command in the tree's folder, its output dropped; true when it succeeded.
bool madeInTree(const TempTree& tree, const std::string& command);

// Expects the listing's one line that starts with the name columns to be `expected`.
void expectListed(const std::string& output, const std::string& nameColumns, const std::string& expected);

// The first line of a command's output, without its line end.
std::string firstLineOf(const std::string& command);
