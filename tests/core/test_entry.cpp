// The texts an entry holds apart from itself.
#include <gtest/gtest.h>

#include <string>

#include "core/entry.h"

// Assigns empty, short and longest texts, one with a zero byte inside, to an entry's description,
// then assigns the description to itself by view and by reference; neither it nor an earlier copy
// may change.
TEST(SparseText, KeepsItsTextThroughCopiesAndAssignmentsFromItself) {
    const std::string texts[] = {"", "ZIP", std::string("Sto\0red", 7), std::string(descriptionMax, 'd')};
    for (const std::string& text : texts) {
        FileEntry entry;
        entry.description = text;
        const FileEntry copy = entry;
        entry.description = entry.description.view();
        const SparseText& same = entry.description;
        entry.description = same;
        EXPECT_EQ(copy.description.view(), text);
        EXPECT_EQ(entry.description.view(), text);
        EXPECT_EQ(entry.description.empty(), text.empty());
    }
}
