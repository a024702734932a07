#include "support/media_lines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::string rightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string rightAligned(long value, size_t width) { return rightAligned(std::to_string(value), width); }

std::string twoDigits(long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

std::string expectedLine(const TempTree& tree, const std::string& hostName, const std::string& nameColumns,
                         const std::string& tag, const std::string& info) {
    return fixtureLine(nameColumns, std::filesystem::file_size(tree.at(hostName)), tag, info);
}

std::string fixtureLine(const std::string& nameColumns, size_t size, const std::string& tag, const std::string& info) {
    // The fixed time of TempTree and the harness, 1995-03-07 13:45, in the date and time columns.
    return nameColumns + rightAligned(static_cast<long>(size), 8) + "  03-07-95   1:45p " + tag + info;
}

std::string soundInfo(const std::string& title, int count, long tenths) {
    std::string text = title.substr(0, 20);
    text.resize(20, ' ');
    std::string out = "  " + text + rightAligned(count, 4);
    if (tenths > 0)
        out += rightAligned(tenths / 600, 4) + ":" + twoDigits(tenths / 10 % 60) + "." + std::to_string(tenths % 10);
    return out;
}

std::string pictureInfo(long width, long height, long colours, long colourCount, const std::string& compression,
                        const std::string& mark) {
    return rightAligned(width, 6) + " x" + rightAligned(height, 4) + " x" + rightAligned(colours, 4) +
           (colourCount > 0 ? rightAligned(colourCount, 10) : std::string(10, ' ')) + rightAligned(compression, 5) +
           mark;
}

namespace {

std::string converted(const std::string& text, const std::string& from, const std::string& to) {
    std::string quoted;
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
    return std::system(("cd '" + tree.path() + "' && (" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

void expectListed(const std::string& output, const std::string& nameColumns, const std::string& expected) {
    int found = 0;
    for (const std::string& line : outputLines(output))
        if (line.compare(0, nameColumns.size(), nameColumns) == 0) {
            EXPECT_EQ(line, expected);
            ++found;
        }
    EXPECT_EQ(found, 1) << output;
}
