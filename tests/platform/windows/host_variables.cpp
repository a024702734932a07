/*
 * Changes environment variables for the host code and puts the first-seen values back on
 * destruction, with resetHostState called after either change.
 */
#include "host_variables.h"

#include "platform/windows/windows_host.h"

namespace {

void setVariable(const std::string& name, const std::string* value) {
    SetEnvironmentVariableW(widen(name).c_str(), value ? widen(*value).c_str() : nullptr);
}

}  // namespace

HostVariables::~HostVariables() {
    for (const auto& [name, old] : saved_) setVariable(name, old.first ? &old.second : nullptr);
    resetHostState();
}

void HostVariables::set(const std::string& name, const std::string& value) {
    if (!saved_.count(name)) {
        const std::wstring wide = widen(name);
        const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
        std::wstring old(n, L'\0');
        const DWORD got = n ? GetEnvironmentVariableW(wide.c_str(), old.data(), n) : 0;
        // A stored "437" gives n = 4 with its terminator and got = 3, so the resize drops the
        // terminator.
        old.resize(got < n ? got : 0);
        saved_[name] = {n > 0, narrow(old)};
    }
    setVariable(name, value.empty() ? nullptr : &value);
    resetHostState();
}
