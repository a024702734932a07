// Expected listing lines for files that real tools make, built from the
// facts those tools report.
#pragma once

#include <string>

#include "support/run_program.h"

// The normal listing line (no line end) of a file in `tree` named `name`
// (the DOS name's 13 name columns), with the file's size, the tree's fixed
// date and time, the tag and the info columns.
std::string expectedLine(const TempTree& tree, const std::string& hostName, const std::string& nameColumns,
                         const std::string& tag, const std::string& info);

// The same line for a file of `size` bytes listed with the fixed date of
// the analysis harness.
std::string fixtureLine(const std::string& nameColumns, size_t size, const std::string& tag, const std::string& info);

// Info columns of a sound entry: the title cut and padded to 20, the count
// in 4, the time in tenths of a second as m:ss.t (none when tenths < 0).
std::string soundInfo(const std::string& title, int count, long tenths);

// Info columns of a picture entry: width in 6, " x", height in 4, " x",
// colours in 4, the colour count in 10 (blank when 0), compression in 5, mark.
std::string pictureInfo(long width, long height, long colours, long colourCount, const std::string& compression,
                        const std::string& mark = "  ");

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
