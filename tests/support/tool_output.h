// Runs the tools that make and read the test files, and splits what they report.
#pragma once

#include <string>
#include <vector>

// Runs a shell command in dir, its standard error dropped; expects it to
// succeed and returns its standard output.
std::string shellOk(const std::string& dir, const std::string& command);

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// The blank-separated words of a line.
std::vector<std::string> wordsOf(const std::string& line);
