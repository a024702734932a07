// Figures of the info columns that a file does not state, or that the
// analysis did not reach, and counts that a bound cut short: whole lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/entry.h"
#include "core/messages.h"
#include "support/analysis_harness.h"

namespace {

// Builds entries by hand, marks some of their facts as unknown or partial, and compares the
// complete line that normalLine makes of each. The marks are kept apart from the values: a ratio
// of 0 prints as a question mark only because its fact is marked. No file is analysed here, so a
// failure points at the marks or at the formatting of the line.
FileEntry archive(uint32_t files, int32_t ratio, const char* method) {
    FileEntry e = freshEntry("PACK.7Z", 1000);
    setTypeTag(e, "7Z  ");
    e.kind = kindArchive;
    e.fileCount = files;
    e.ratio = ratio;
    setMethod(e, method);
    return e;
}

}  // namespace

TEST(Figures, UnknownAndPartialFiguresAreMarkedNeverShownAsZero) {
    FileEntry known = archive(12, 40, "LZMA2");
    FileEntry unknown = archive(0, 0, "LZMA2");
    markUnknown(unknown, factFileCount | factRatio);
    FileEntry cut = archive(2000, 0, "");
    // A partial count still prints its value, here as 2000+. The plus takes a column of its own,
    // so the rest of that line stands one column further right than in the others.
    markPartial(cut, factFileCount);
    markUnknown(cut, factRatio);
    FileEntry picture = freshEntry("DEEP.PNG", 1000);
    setTypeTag(picture, "PNG ");
    picture.kind = kindPicture;
    picture.width = 640;
    picture.height = 480;
    // Exactly three and two blanks are copied, with no terminating zero, so these fields are
    // filled as fixed-width text.
    std::copy_n("   ", 3, picture.compression);
    std::copy_n("  ", 2, picture.imageMark);
    markUnknown(picture, factColours);
    FileEntry sound = freshEntry("LONG.WAV", 1000);
    setTypeTag(sound, "WAVE");
    sound.kind = kindSound;
    sound.soundInfo = 2;
    markUnknown(sound, factDuration);
    const struct {
        const char* what;
        // The table refers to the entries above instead of copying them, so they have to outlive
        // it and be fully marked before the loop formats them.
        const FileEntry& entry;
        const char* line;
    } cases[] = {
        {"known", known, "PACK     7Z      1000  03-07-95   1:45p 7Z    12 Files  40 % LZMA2"},
        {"unknown", unknown, "PACK     7Z      1000  03-07-95   1:45p 7Z     ? Files   ? % LZMA2"},
        {"cut short", cut, "PACK     7Z      1000  03-07-95   1:45p 7Z  2000+ Files   ? % "},
        {"no colours", picture, "DEEP     PNG     1000  03-07-95   1:45p PNG    640 x 480 x   ?                 "},
        {"no time", sound, "LONG     WAV     1000  03-07-95   1:45p WAVE                         2      ?"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalLine(c.entry), c.line) << c.what;
}
