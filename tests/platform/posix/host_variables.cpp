/*
 * Changes environment variables for a test, restores them in the destructor, and resets the
 * layer's state after each change.
 */
#include "host_variables.h"

#include <cstdlib>

#include "platform/posix/host.h"

HostVariables::~HostVariables() {
    for (const auto& [name, old] : saved_) {
        if (old.first) setenv(name.c_str(), old.second.c_str(), 1);
        else unsetenv(name.c_str());
    }
    resetHostState();
}

void HostVariables::set(const std::string& name, const std::string& value) {
    // Later calls must not save again, or the test's own value would replace the original.
    if (!saved_.count(name)) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = {old != nullptr, old ? old : ""};
    }
    if (value.empty()) unsetenv(name.c_str());
    else setenv(name.c_str(), value.c_str(), 1);
    resetHostState();
}
