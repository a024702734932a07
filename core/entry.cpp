#include "core/entry.h"

#include "core/options.h"
#include "platform/dos.h"

const uint8_t kindColourRow[28] = {
    0, 0, 0, 0, 1, 1, 1, 1, 3, 3, 3, 3, 5, 5,
    5, 5, 4, 4, 4, 4, 2, 2, 2, 2, 6, 6, 6, 6,
};

uint8_t colourRowOf(uint8_t kind) { return kind < 28 ? kindColourRow[kind] : 0; }

std::vector<std::unique_ptr<FileEntry>> entryTable;
int entryCount = 0;

SparseText& SparseText::operator=(std::string_view text) {
    if (text.empty()) text_.reset();
    else if (text_) *text_ = text;
    else text_ = std::make_unique<std::string>(text);
    return *this;
}

const std::string& SparseText::str() const {
    static const std::string none;
    return text_ ? *text_ : none;
}

void setTypeTag(FileEntry& entry, const std::string& tag) { entry.typeTag = tag; }
// The texts are cut in place: a copy of a longer text cost a heap block.
void setDescription(FileEntry& entry, const std::string& text) {
    entry.description = std::string_view(text).substr(0, descriptionMax);
}
void setMethod(FileEntry& entry, const std::string& text) { entry.method = std::string_view(text).substr(0, methodMax); }

std::unique_ptr<FileEntry> newEntry(const SearchResult& found) {
    auto entry = std::make_unique<FileEntry>();
    entry->attr = found.attr;
    entry->time = found.time;
    entry->size = found.size;
    entry->name = found.name;
    if (realNames) entry->hostName = found.hostName;
    return entry;
}

FileEntry& placeEntry(std::unique_ptr<FileEntry> entry) {
    if (entryTable.size() <= static_cast<size_t>(entryCount)) entryTable.resize(entryCount + 1);
    entryTable[entryCount] = std::move(entry);
    return *entryTable[entryCount];
}

FileEntry& createEntry(const SearchResult& found) { return placeEntry(newEntry(found)); }

FileEntry& currentEntry() { return *entryTable[entryCount]; }

void destroyEntry(int i) { entryTable[i].reset(); }
