#include "listing/scan.h"

#include <algorithm>

#include "analysis/frame/frame.h"
#include "core/messages.h"
#include "core/options.h"
#include "core/entry.h"
#include "listing/plain_listing.h"
#include "listing/workers.h"
#include "platform/dos.h"

char driveLetter = 'C';
std::string volumeLabel;
uint32_t volumeSerial = 0;
std::deque<std::string> dirQueue;
int queueCount = 0;
int passError = 0;

namespace {

// The files of a folder are looked up and analysed a batch at a time: enough
// to keep the threads busy, and a bounded number of results held at once,
// however large the folder.
constexpr size_t batchSize = WorkerPool::largeBatch;

// A file is opened only when an analyser will read it: under /XX and /XT
// every file is, and on a host whose names carry no type every file that no
// extension names too; else only those of an extension that some analyser reads.
bool opensForAnalysis(const std::string& name, const AnalysisOptions& options) {
    return options.extraTests || options.traceOutput || options.typesWithoutExtensions ||
           extensionAnalysed(entryExtension(name));
}

// The search of a pass: listPath's pattern, or each of several names.
std::unique_ptr<FolderSearch> passSearch() {
    if (!listNames.empty()) return std::make_unique<FolderSearch>(listDir, listNames, searchAttr);
    return std::make_unique<FolderSearch>(listPath, searchAttr);
}
}  // namespace

void setUpQueue(const std::string& startDir) {
    dirQueue.assign(2, startDir);
    queueCount = 1;
}

void splitPath(const std::string& path, std::string& dir, std::string& name, std::string& ext) {
    size_t slash = path.rfind('\\');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    dir = path.substr(0, nameStart);
    std::string rest = path.substr(nameStart);
    size_t point = rest.find('.');
    if (point == std::string::npos) {
        name = rest.substr(0, 8);
        ext.clear();
    } else {
        name = rest.substr(0, point < 8 ? point : 8);
        ext = rest.substr(point, 4);
    }
}

void readVolumeInfo() {
    volumeLabel.clear();
    std::string dir, name, ext;
    splitPath(listPath, dir, name, ext);
    driveLetter = dir.empty() ? 'C' : dir[0];
    std::vector<SearchResult> label = findEntries(dir.substr(0, 3) + "*.*", attrVolume);
    if (!label.empty()) {
        volumeLabel = label.front().name;
        // The search puts a point after the eighth character of a longer label.
        if (volumeLabel.size() >= 9) volumeLabel.erase(8, 1);
    }
    uint32_t serial = 0;
    volumeSerial = mediaSerial(driveLetter, serial) ? serial : 0;
}

std::string hexByte(uint8_t b) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string{digits[b >> 4], digits[b & 0x0F]};
}

bool printSerialLine(bool clearToEnd) {
    if (volumeSerial == 0) return false;
    std::string line = msgSerial + hexByte(volumeSerial >> 24) + hexByte(volumeSerial >> 16) + "-" +
                       hexByte(volumeSerial >> 8) + hexByte(volumeSerial);
    if (clearToEnd) line += "\x1b[K";
    writeOutput(line + lineEnd);
    return true;
}

void scanDirectory() {
    entryCount = 0;
    if (recurseSubdirs) {
        // The subfolders go right behind the head in directory order, all at
        // once: one move of the queue per pass, however many there are.
        std::vector<std::string> subfolders;
        // /A enters the hidden and system folders that it lists.
        const uint8_t folderAttr = static_cast<uint8_t>(attrDirectory | (searchAttr & (attrHidden | attrSystem)));
        for (const SearchResult& found : findFolders(dirQueue[0] + "*.*", folderAttr)) {
            // A folder reached through a link is listed, never entered: /S always ends.
            if (found.viaLink || found.name.empty() || found.name[0] == '.') continue;
            if (queueCount + static_cast<int>(subfolders.size()) >= maxPendingDirs) {
                showDiagnostic(msgTooManyDirs);
                closeConsole();
                exitProgram(3);
            }
            subfolders.push_back(dirQueue[0] + found.name + "\\");
        }
        // Not with an empty range: the library would move the rest onto itself.
        if (!subfolders.empty())
            dirQueue.insert(dirQueue.begin() + 1, std::make_move_iterator(subfolders.begin()),
                            std::make_move_iterator(subfolders.end()));
        queueCount += static_cast<int>(subfolders.size());
        std::string dir, name, ext;
        splitPath(listPath, dir, name, ext);
        listDir = dirQueue[0];
        listPath = listDir + name + ext;
    }
    // The order by type tag or kind is the same on the screen and in a pipe.
    constexpr uint8_t typeSortKeys = 0x78;
    const bool analyse = (!bareOutput && !wideList) || colourOutput || (sortRequested && (sortKeys & typeSortKeys));
    const AnalysisOptions options = programAnalysisOptions();
    // The trace interleaves with the work, so it is written on one thread in folder order.
    static WorkerPool sharedPool(analysisThreadCount());
    WorkerPool tracePool(1);
    WorkerPool& pool = options.traceOutput ? tracePool : sharedPool;
    const std::unique_ptr<FolderSearch> search = passSearch();
    std::vector<std::unique_ptr<FileEntry>> batch;
    for (size_t first = 0; first < search->count(); first += batchSize) {
        endOnBreak();
        batch.clear();
        batch.resize(std::min(batchSize, search->count() - first));
        // Each job looks up, opens, analyses and closes its own file: no more
        // files are open at once than there are threads.
        pool.run(batch.size(), [&](size_t k) {
            const size_t i = first + k;
            FolderSearch::Found found = search->fill(i, analyse && opensForAnalysis(search->name(i), options));
            if (!found.listed || (attrFilter && (found.info.attr & attrMask) != attrValue)) return;
            batch[k] = newEntry(found.info);
            if (analyse) analyseFoundFile(*batch[k], found.file.get(), options);
        });
        for (std::unique_ptr<FileEntry>& entry : batch) {
            if (!entry) continue;
            endOnBreak();
            placeEntry(std::move(entry));
            ++entryCount;
        }
    }
    // A folder read finds at least its "." and ".." or a named entry; nothing
    // at all may be a folder that could not be read.
    passError = search->count() == 0 ? folderListError(listDir) : 0;
    dirQueue.erase(dirQueue.begin());
    --queueCount;
}
