// The DOS names that the program shows for host names, for tests whose
// files have long names but whose point is not how aliases are made.
#pragma once

#include <string>

// The DOS name of a host name that has no other name in its folder to
// collide with: its 8.3 name upper-cased, or the alias made from it.
std::string dosNameOf(const std::string& hostName);
