// Environment, command line, and the country settings of the user's locale.
#include "platform/windows/windows_host.h"

namespace {

constexpr size_t environmentValueMax = 255;
constexpr int localeTextMax = 80;

// The count from GetLocaleInfoEx includes the closing null, so n - 1 characters are kept. A failed
// call, also one whose text does not fit in localeTextMax, gives an empty string.
std::wstring localeText(LCTYPE item) {
    wchar_t text[localeTextMax] = {};
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, text, localeTextMax);
    return n > 0 ? std::wstring(text, static_cast<size_t>(n - 1)) : std::wstring();
}

// The conversion of each letter of a locale's date or time picture.
struct PictureLetter {
    wchar_t letter;
    const char* conversion;
};
// The empty conversion of g drops the era from the format. A character missing from this table is
// copied as it stands.
constexpr PictureLetter pictureLetters[] = {
    {L'd', "%d"}, {L'M', "%m"}, {L'y', "%Y"}, {L'g', ""},  {L'H', "%H"},
    {L'h', "%I"}, {L'm', "%M"}, {L's', "%S"}, {L't', "%p"},
};

// A locale's picture ("dd.MM.yyyy", "h:mm:ss tt") as a strftime format:
// a run of one letter is one conversion, quoted text is literal.
std::string pictureFormat(const std::wstring& picture) {
    // "dd.MM.yyyy" becomes "%d.%m.%Y". The length of a run is not looked at, so "d" and "dd" both
    // give "%d".
    std::string format;
    for (size_t i = 0; i < picture.size();) {
        const wchar_t c = picture[i];
        if (c == L'\'') {
            const size_t close = picture.find(L'\'', i + 1);
            // A quote that is never closed takes the rest of the picture; i then passes the end,
            // which the loop's condition allows.
            const size_t end = close == std::wstring::npos ? picture.size() : close;
            format += narrow(picture.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        size_t run = i;
        while (run < picture.size() && picture[run] == c) ++run;
        // Null means a character that is no picture letter, unlike the empty string of a letter to
        // be dropped.
        const char* conversion = nullptr;
        for (const PictureLetter& p : pictureLetters)
            if (p.letter == c) conversion = p.conversion;
        format += conversion ? std::string(conversion) : narrow(picture.substr(i, run - i));
        i = run;
    }
    return format;
}

}  // namespace

bool readHostCountry(HostCountry& country) {
    const std::wstring date = localeText(LOCALE_SSHORTDATE);
    const std::wstring time = localeText(LOCALE_STIMEFORMAT);
    // country is still untouched on this return.
    if (date.empty() || time.empty()) return false;
    const std::wstring decimal = localeText(LOCALE_SDECIMAL);
    // A decimal sign outside printable ASCII does not fit the single char, so a full stop takes
    // its place.
    const char point = !decimal.empty() && decimal[0] > 0x20 && decimal[0] < 0x7F ? static_cast<char>(decimal[0]) : '.';
    country = countryFromFormats(pictureFormat(date), pictureFormat(time), point);
    DWORD code = 0;
    // LOCALE_RETURN_NUMBER stores a DWORD in the text buffer, whose size is still given in
    // wchar_t: 4 / 2 = 2. On failure, or for a code outside 1 to 65535, the countryCode from
    // countryFromFormats stays.
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER,
                        reinterpret_cast<wchar_t*>(&code), sizeof code / sizeof(wchar_t)) > 0 &&
        code > 0 && code <= 0xFFFF)
        country.countryCode = static_cast<uint16_t>(code);
    return true;
}

std::wstring hostVariable(const std::wstring& name) {
    // This size includes the closing null, while the second call returns the length without it:
    // "open" gives 5, then 4. A value that grew in between gives got >= n and comes back empty, as
    // an unset one does.
    const DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(name.c_str(), value.data(), n);
    value.resize(got < n ? got : 0);
    return value;
}

std::string environmentValue(const std::string& name) {
    std::string out = narrow(hostVariable(widen(name)));
    // The limit counts UTF-8 bytes, not characters.
    if (out.size() > environmentValueMax) out.resize(environmentValueMax);
    return out;
}

// Quotes group blanks and are removed wherever they stand: vxdir a"b c"d "" gives "ab cd" and an
// empty parameter. A backslash does not escape a quote, and an unclosed quote runs to the end.
std::vector<std::wstring> splitCommandLine(const std::wstring& line) {
    std::vector<std::wstring> params;
    size_t i = 0;
    // The program's own name ends at its closing quote, else at a blank.
    if (i < line.size() && line[i] == L'"') {
        const size_t close = line.find(L'"', 1);
        i = close == std::wstring::npos ? line.size() : close + 1;
    }
    while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
        // Blanks at the end of the line must not add an empty parameter.
        if (i == line.size()) break;
        std::wstring param;
        bool quoted = false;
        for (; i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t')); ++i) {
            if (line[i] == L'"') quoted = !quoted;
            else param.push_back(line[i]);
        }
        params.push_back(std::move(param));
    }
    return params;
}

// The host's own command line, so that vxdir "My Files" is one parameter;
// in UTF-8 like the host names.
std::vector<std::string> commandParameters(int, char**) {
    std::vector<std::string> params;
    for (const std::wstring& param : splitCommandLine(GetCommandLineW())) params.push_back(narrow(param));
    return params;
}

// Text that utf8ToCodePage refuses comes back as typed, still in UTF-8.
std::string typedInCodePage(const std::string& typed) {
    std::string converted;
    return utf8ToCodePage(typed, converted) ? converted : typed;
}

bool hostSwitchChar(char& switchChar) {
    const std::string v = environmentValue("SWITCHAR");
    // Just the first byte of SWITCHAR counts.
    switchChar = v.empty() ? '/' : v[0];
    return true;
}
