// The bytes of a text searched for its title, in text files and in the
// PostScript of an EPS file alike.
#pragma once

#include <cstddef>

inline constexpr size_t textWindow = 4096;
