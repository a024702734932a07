/*
 * Gets the DOS name of a single host name by giving dosNamesOf a list of just that name.
 */
#include "support/dos_names.h"

#include <vector>

#include "platform/common/layer.h"

std::string dosNameOf(const std::string& hostName) { return dosNamesOf(std::vector<std::string>{hostName}).at(0); }
