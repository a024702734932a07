// The method column of an archive whose members are stored, as wide as every method name.
#pragma once

#include <string_view>

inline constexpr std::string_view storedMethod = "Stored    ";
