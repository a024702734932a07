#include "core/entry.h"

#include <cstring>
#include <mutex>

#include "core/options.h"
#include "platform/common/spin_lock.h"
#include "platform/dos.h"

const uint8_t kindColourRow[28] = {
    0, 0, 0, 0, 1, 1, 1, 1, 3, 3, 3, 3, 5, 5,
    5, 5, 4, 4, 4, 4, 2, 2, 2, 2, 6, 6, 6, 6,
};

uint8_t colourRowOf(uint8_t kind) { return kind < 28 ? kindColourRow[kind] : 0; }

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every entry is a heap block of its own, so that a use
// of an entry after it was freed is caught as for any other object.
void* FileEntry::operator new(size_t size) { return ::operator new(size); }

void FileEntry::operator delete(void* entry) { ::operator delete(entry); }
#else
namespace {

// The slots for entries, taken by the threads that analyse a folder's files
// and given back by the one that lists them. A block's slots are used in
// turn, so a short listing touches little of it.
class EntryPool {
public:
    void* take() {
        const std::lock_guard<SpinLock> lock(lock_);
        if (Slot* slot = free_) {
            free_ = slot->next;
            return slot;
        }
        if (unused_ == blockEnd_) {
            blocks_.push_back(std::make_unique_for_overwrite<Slot[]>(slotsPerBlock));
            unused_ = blocks_.back().get();
            blockEnd_ = unused_ + slotsPerBlock;
        }
        return unused_++;
    }
    void give(void* entry) {
        const std::lock_guard<SpinLock> lock(lock_);
        Slot* slot = static_cast<Slot*>(entry);
        slot->next = free_;
        free_ = slot;
    }

private:
    union Slot {
        Slot* next;  // while free
        alignas(FileEntry) unsigned char bytes[sizeof(FileEntry)];
    };
    static constexpr size_t slotsPerBlock = 1024;

    SpinLock lock_;
    std::vector<std::unique_ptr<Slot[]>> blocks_;
    Slot* free_ = nullptr;  // the slots given back
    Slot* unused_ = nullptr;
    Slot* blockEnd_ = nullptr;
};

// The one pool of the process, as the heap it stands for is one: entries
// are made and freed through operator new and delete, which take no owner.
// Never destroyed: an entry held by an object of any file may be freed at exit.
EntryPool& entryPool() {
    static EntryPool& pool = *new EntryPool;
    return pool;
}

}  // namespace

void* FileEntry::operator new(size_t) { return entryPool().take(); }

void FileEntry::operator delete(void* entry) { entryPool().give(entry); }
#endif

SparseText& SparseText::operator=(std::string_view text) {
    if (text.empty()) {
        block_.reset();
        return *this;
    }
    // The new block is filled before the old one goes: the text may be a view of it.
    const size_t length = text.size();
    auto block = std::make_unique_for_overwrite<char[]>(sizeof length + length);
    std::memcpy(block.get(), &length, sizeof length);
    text.copy(block.get() + sizeof length, length);
    block_ = std::move(block);
    return *this;
}

std::string_view SparseText::view() const {
    if (!block_) return {};
    size_t length;
    std::memcpy(&length, block_.get(), sizeof length);
    return std::string_view(block_.get() + sizeof length, length);
}

void setTypeTag(FileEntry& entry, const std::string& tag) { entry.typeTag = tag; }
// The texts are cut in place: a copy of a longer text cost a heap block.
void setDescription(FileEntry& entry, const std::string& text) {
    entry.description = std::string_view(text).substr(0, descriptionMax);
}
void setMethod(FileEntry& entry, const std::string& text) { entry.method = std::string_view(text).substr(0, methodMax); }

void setTitle(FileEntry& entry, std::string_view utf8) {
    std::string_view title = utf8.substr(0, utf8.find('\0'));
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!title.empty() && blank(title.front())) title.remove_prefix(1);
    while (!title.empty() && blank(title.back())) title.remove_suffix(1);
    if (title.size() > titleMax) {
        // A cut goes before the character that would not fit whole.
        size_t cut = titleMax;
        while (cut > 0 && (static_cast<uint8_t>(title[cut]) & 0xC0) == 0x80) --cut;
        title = title.substr(0, cut);
    }
    entry.title = title;
}

std::unique_ptr<FileEntry> newEntry(const SearchResult& found, const Options& options) {
    auto entry = std::make_unique<FileEntry>();
    entry->attr = found.attr;
    entry->time = found.time;
    entry->size = found.size;
    entry->hostType = found.hostType;
    entry->outsideYear = found.outsideYear;
    entry->hostTime = found.hostTime;
    entry->name = found.name;
    // descript.ion lines name a file whose host name is no 8.3 name by its host name.
    if (options.realNames || (options.descriptIonOutput && !isValidShortName(found.hostName)))
        entry->hostName = found.hostName;
    return entry;
}

FileEntry& EntryTable::add(std::unique_ptr<FileEntry> entry) {
    const auto at = static_cast<size_t>(count);
    if (slots.size() <= at) slots.resize(at + 1);
    slots[at] = std::move(entry);
    ++count;
    return *slots[at];
}
