// Expected listing lines of sound and picture entries, built column by
// column as the listing writes them, for tests on fixtures and on real files.
#pragma once

#include <cstddef>
#include <string>

// The normal listing line (no line end) of a file of `size` bytes under its
// 13 name columns, with the fixed date of the harness and of TempTree, the
// tag and the info columns.
std::string fixtureLine(const std::string& nameColumns, size_t size, const std::string& tag, const std::string& info);

// Info columns of a sound entry: the title cut and padded to 20, the count
// in 4, the time in tenths of a second as m:ss.t, as h:mm:ss from 100
// minutes on (none when tenths < 0).
std::string soundInfo(const std::string& title, int count, long tenths);

// Info columns of a picture entry: width in 6, " x", height in 4, " x",
// colours in 4, the colour count in 10 (blank when 0), compression in 5, mark.
std::string pictureInfo(long width, long height, long colours, long colourCount, const std::string& compression,
                        const std::string& mark = "  ");
