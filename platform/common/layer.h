// What the files of the DOS-services layer share on every host: the code
// page and its conversions, 8.3 names and wildcards, DOS time packing. Each
// host's files add their own header; the rest of the program includes only
// dos.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

// --- Code page (code_page.cpp) ----------------------------------------------

// Upper case of a code-page character: a to z, and from 80h up the
// character's Unicode upper case when the code page holds it.
uint8_t upperCaseCodePage(uint8_t ch);
std::string upperCaseCodePage(const std::string& text);

// A host name (UTF-8) in the active code page. `exact` is false when a byte
// sequence was not valid UTF-8 or a character is missing from the code page;
// each such byte or character stands as "_" in `text`.
struct CodePageName {
    std::string text;
    bool exact = true;
};
CodePageName hostNameToCodePage(const std::string& hostName);

// UTF-8 text to the code page; false when it is not valid UTF-8 or a
// character is missing from the code page.
bool utf8ToCodePage(const std::string& utf8, std::string& text);

// Code-page text to UTF-8; false when a byte has no character in the code page.
bool codePageToUtf8(const std::string& text, std::string& utf8);

// Appends text to out, each byte from 80h up as its UTF-8 form ("?" for a
// byte that the code page leaves undefined).
void appendAsUtf8(std::string& out, const std::string& text);

// The Unicode character of a code-page byte (itself below 80h); 0 for a
// byte the code page leaves undefined.
uint32_t unicodeOfCodePage(uint8_t ch);

void resetCodePage();

// True for a code page the program has tables for.
bool knownCodePage(uint16_t number);

// The host's default code page. The active code page is VXDIR_CODEPAGE,
// else this one.
uint16_t hostDefaultCodePage();

// --- Country (country.cpp) ---------------------------------------------------

// The country record that a strftime date and time format and a decimal
// point give (the parts of readHostCountry that do not depend on the host).
HostCountry countryFromFormats(const std::string& dateFormat, const std::string& timeFormat, char decimalPoint);

// A volume's label (UTF-8) as its volume entry shows it: in the code page,
// control characters as "_", at most 11 characters (names.cpp).
std::string volumeLabelText(const std::string& hostLabel);

// --- Names (names.cpp) --------------------------------------------------------

// The DOS names of a folder's host names, which must be in byte order and
// unique: each valid 8.3 name upper-cased, every other one an alias
// BASE~N.EXT numbered in that order. Element i belongs to hostNames[i].
// A volume that keeps 8.3 names of its own gives them in volumeNames (upper
// case, empty where it keeps none): those stand, and no other name takes them.
std::vector<std::string> dosNamesOf(const std::vector<std::string>& hostNames,
                                    const std::vector<std::string>& volumeNames = {});
// The same over views of the names, for a folder of millions read once.
std::vector<std::string> dosNamesOf(const std::vector<std::string_view>& hostNames,
                                    const std::vector<std::string>& volumeNames = {});

// A host name in ASCII that is a valid 8.3 name, upper-cased; empty for any
// other. Of the host names that share such a name, the one that is that
// name itself has it, else its lower-case form, else the first of the
// others in byte order: an upper- or lower-case name's DOS name is known by
// asking for at most one other name, without the folder's listing.
std::string plainShortName(const std::string& hostName);
bool claimsAsUpperCase(const std::string& hostName, const std::string& dosName);
bool claimsAsLowerCase(const std::string& hostName, const std::string& dosName);
std::string lowerCaseAscii(const std::string& text);

// DOS wildcard matching of a pattern ("*.TXT", "READ?.*") against an 8.3
// name, both compared in their 11-character directory-entry form.
bool matchesPattern(const std::string& pattern, const std::string& dosName);
// True for a pattern that every name matches ("*.*", "????????.???").
bool matchesEveryName(const std::string& pattern);
// A pattern as typed against a whole name: "*" any run of characters, "?"
// one character, letters regardless of case; a closing ".*" also matches a
// name without extension, a closing "." only such a name.
bool matchesTyped(std::string_view pattern, std::string_view name);
// A name pattern against an entry: the DOS name as DOS matches it (as typed
// when the typed pattern is longer than 8.3), or the host name as typed.
bool matchesName(const NamePattern& pattern, const std::string& dosName, std::string_view hostName);
bool holdsWildcard(std::string_view text);

// --- Analysed files (each host's files.cpp) ------------------------------------

// Closes the analysed files whose closing the host put off to close several
// with one call, so that all of a folder's files are closed once its search
// has ended.
void closeDeferredFiles();

// --- Time (dos_time.cpp) -----------------------------------------------------

// A local date and time as the packed DOS date (high word) and time (low
// word), clamped to 1980-01-01 00:00:00 and 2107-12-31 23:59:58.
uint32_t packDosFields(long year, int month, int day, int hour, int minute, int second);

// The same for a date whose year lies outside 1980..2107: the year is
// clamped, the rest kept, so that the date can be shown with its own year.
uint32_t packDosFieldsKeepingDay(long year, int month, int day, int hour, int minute, int second);

// The first and last DOS times, for a host time that cannot be converted.
constexpr uint32_t firstDosTime = (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
constexpr uint32_t lastDosTime = 0xFF9FBF7Du;           // 2107-12-31 23:59:58
