// Environment variables set for one test, each host's way; the old values
// come back at the end, and the layer starts afresh after every change.
#pragma once

#include <map>
#include <string>

class HostVariables {
public:
    HostVariables() = default;
    HostVariables(const HostVariables&) = delete;
    HostVariables& operator=(const HostVariables&) = delete;
    ~HostVariables();
    // An empty value unsets.
    void set(const std::string& name, const std::string& value);

private:
    std::map<std::string, std::pair<bool, std::string>> saved_;
};
