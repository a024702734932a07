// The man page's tag table names exactly the tags that the rows of the
// table of formats write, and marks those found by signature under any name.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "analysis/frame/formats.h"

namespace {

// The man page's tag table: each tag (as the rows spell it, "#" for an
// italic n) with its mark in the column S.
std::map<std::string, std::string> manPageTags() {
    std::ifstream in(VXDIR_SOURCE_DIR "/doc/vxdir.1");
    std::map<std::string, std::string> tags;
    bool inTable = false, afterHeading = false;
    for (std::string line; std::getline(in, line);) {
        if (line == ".SS Type tags") afterHeading = true;
        else if (afterHeading && line == ".TS") inTable = true;
        else if (inTable && line == ".TE") break;
        else if (inTable && line.find('\t') != std::string::npos && line.rfind("Tag\t", 0) != 0) {
            std::istringstream fields(line);
            std::string tag, mark;
            std::getline(fields, tag, '\t');
            std::getline(fields, mark, '\t');
            for (const auto& [from, to] : {std::pair{"\\&", ""}, std::pair{"\\fIn\\fP", "#"}})
                for (size_t at; (at = tag.find(from)) != std::string::npos;) tag.replace(at, std::string(from).size(), to);
            tags[tag] = mark;
        }
    }
    return tags;
}

}  // namespace

TEST(FormatTable, TheManPageNamesEveryTagOfTheRowsAndNoOther) {
    std::map<std::string, std::string> written;  // tag -> "*" when a row may name it under any name
    for (const FormatRow& row : formatTable())
        for (std::string_view tag : row.tags) {
            std::string& mark = written[std::string(tag)];
            if (row.extraPass == anyName) mark = "*";
        }
    const std::map<std::string, std::string> documented = manPageTags();
    ASSERT_FALSE(documented.empty());
    for (const auto& [tag, mark] : written) {
        const auto found = documented.find(tag);
        if (found == documented.end()) ADD_FAILURE() << "tag " << tag << " has no row in the man page's tag table";
        else EXPECT_EQ(found->second, mark) << "column S of tag " << tag;
    }
    for (const auto& [tag, mark] : documented)
        EXPECT_TRUE(written.count(tag)) << "the man page's tag " << tag << " is written by no analyser";
}

