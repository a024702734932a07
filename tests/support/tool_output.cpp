#include "support/tool_output.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

#include "support/run_program.h"

std::string shellOk(const std::string& dir, const std::string& command) {
    int code = 0;
    std::string out = commandOutput("cd '" + dir + "' && " + command + " 2>/dev/null", &code);
    EXPECT_EQ(code, 0) << command;
    return out;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}
