// Environment, command line, country and code page from the POSIX host.
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"

std::string environmentValue(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return {};
    std::string value = v;
    if (value.size() > 255) value.resize(255);
    return value;
}

std::vector<std::string> commandParameters(int argc, char** argv) {
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i) {
        std::string current;
        for (const char* p = argv[i]; *p; ++p) {
            if (static_cast<unsigned char>(*p) <= 0x20) {
                if (!current.empty()) params.push_back(current);
                current.clear();
            } else {
                current.push_back(*p);
            }
        }
        if (!current.empty()) params.push_back(current);
    }
    return params;
}

bool readHostCountry(HostCountry& country) {
    country = HostCountry{};
    return true;
}

bool hostSwitchChar(char& switchChar) {
    const char* v = std::getenv("SWITCHAR");
    switchChar = (v && *v) ? *v : '/';
    return true;
}

uint16_t hostCodePage() {
    static const uint16_t known[] = {437, 850, 852, 857, 860, 861, 862, 863, 864, 865};
    const char* v = std::getenv("VXDIR_CODEPAGE");
    if (v) {
        char* end = nullptr;
        long n = std::strtol(v, &end, 10);
        if (end && *end == '\0')
            for (uint16_t cp : known)
                if (n == cp) return cp;
    }
    return 437;
}

uint8_t upperCaseHighChar(uint8_t ch) { return ch; }
