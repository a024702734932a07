// Mach-O universal binaries and Java class files both start with 0xCAFEBABE;
// the next word tells them apart: a small count of architectures, or a class
// file's version.
#pragma once

#include <cstdint>

inline constexpr uint32_t fatMagic = 0xCAFEBABE;
inline constexpr uint32_t fatArchesMax = 44;  // more would be a Java class file's version
