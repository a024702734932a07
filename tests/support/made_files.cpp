/*
 * Turns facts about files on disk into expected listing lines and compares a program's output with
 * them. Texts change code page by a trip through the shell's iconv, and expectListed picks the
 * lines to compare by their leading name columns.
 */
#include "support/made_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

std::string expectedLine(const TempTree& tree, const std::string& hostName, const std::string& nameColumns,
                         const std::string& tag, const std::string& info) {
    return fixtureLine(nameColumns, std::filesystem::file_size(tree.at(hostName)), tag, info);
}

namespace {

std::string converted(const std::string& text, const std::string& from, const std::string& to) {
    std::string quoted;
    // Within single quotes the shell ends the word only at another quote, so each one becomes '\''
    // (close, escaped quote, reopen).
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return commandOutput("printf '%s' '" + quoted + "' | iconv -f " + from + " -t " + to);
}

}  // namespace

std::string inCodePage437(const std::string& utf8) { return converted(utf8, "UTF-8", "CP437"); }

std::string shownInUtf8(const std::string& codePage437) { return converted(codePage437, "CP437", "UTF-8"); }

std::string firstLineOf(const std::string& command) {
    std::string out = commandOutput(command);
    const size_t end = out.find_first_of("\r\n");
    return end == std::string::npos ? out : out.substr(0, end);
}

bool madeInTree(const TempTree& tree, const std::string& command) {
    // The parentheses let the redirection cover a whole list such as "a; b", and && skips it if cd
    // fails.
    return std::system(("cd '" + tree.path() + "' && (" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

void expectListed(const std::string& output, const std::string& nameColumns, const std::string& expected) {
    int found = 0;
    for (const std::string& line : outputLines(output))
        if (line.compare(0, nameColumns.size(), nameColumns) == 0) {
            EXPECT_EQ(line, expected);
            ++found;
        }
    // Without the count, output lacking the file would pass unnoticed.
    EXPECT_EQ(found, 1) << output;
}
