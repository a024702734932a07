#include "listing/scan.h"

#include <algorithm>

#include "analysis/frame/frame.h"
#include "core/messages.h"
#include "core/options.h"
#include "core/entry.h"
#include "listing/plain_listing.h"
#include "listing/run.h"
#include "listing/workers.h"
#include "platform/dos.h"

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
std::unique_ptr<FolderSearch> passSearch(const Pass& pass, uint8_t searchAttr) {
    if (!pass.names.empty()) return std::make_unique<FolderSearch>(pass.listDir, pass.names, searchAttr);
    return std::make_unique<FolderSearch>(pass.listPath, searchAttr);
}
}  // namespace

void setUpQueue(Pass& pass, const std::string& startDir) {
    pass.dirQueue.assign(2, startDir);
    pass.queueCount = 1;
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

Volume readVolumeInfo(const Pass& pass) {
    Volume volume;
    std::string dir, name, ext;
    splitPath(pass.listPath, dir, name, ext);
    volume.drive = dir.empty() ? 'C' : dir[0];
    std::vector<SearchResult> label = findEntries(dir.substr(0, 3) + "*.*", attrVolume);
    if (!label.empty()) {
        volume.label = label.front().name;
        // The search puts a point after the eighth character of a longer label.
        if (volume.label.size() >= 9) volume.label.erase(8, 1);
    }
    uint32_t serial = 0;
    volume.serial = mediaSerial(volume.drive, serial) ? serial : 0;
    return volume;
}

std::string hexByte(uint8_t b) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string{digits[b >> 4], digits[b & 0x0F]};
}

bool printSerialLine(const Volume& volume, bool clearToEnd) {
    const uint32_t serial = volume.serial;
    if (serial == 0) return false;
    std::string line = msgSerial + hexByte(serial >> 24) + hexByte(serial >> 16) + "-" + hexByte(serial >> 8) +
                       hexByte(serial);
    if (clearToEnd) line += "\x1b[K";
    writeOutput(line + lineEnd);
    return true;
}

void scanDirectory(Run& run) {
    const Options& opt = run.options;
    Pass& pass = run.pass;
    std::deque<std::string>& dirQueue = pass.dirQueue;
    pass.entries.count = 0;
    if (opt.recurseSubdirs) {
        // The subfolders go right behind the head in directory order, all at
        // once: one move of the queue per pass, however many there are.
        std::vector<std::string> subfolders;
        // /A enters the hidden and system folders that it lists.
        const uint8_t folderAttr = static_cast<uint8_t>(attrDirectory | (opt.searchAttr & (attrHidden | attrSystem)));
        for (const SearchResult& found : findFolders(dirQueue[0] + "*.*", folderAttr)) {
            // A folder reached through a link is listed, never entered: /S always ends.
            if (found.viaLink || found.name.empty() || found.name[0] == '.') continue;
            if (pass.queueCount + static_cast<int>(subfolders.size()) >= maxPendingDirs) {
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
        pass.queueCount += static_cast<int>(subfolders.size());
        std::string dir, name, ext;
        splitPath(pass.listPath, dir, name, ext);
        pass.listDir = dirQueue[0];
        pass.listPath = pass.listDir + name + ext;
    }
    // The order by type tag or kind is the same on the screen and in a pipe.
    constexpr uint8_t typeSortKeys = 0x78;
    const bool analyse = (!opt.bareOutput && !opt.wideList) || opt.colourOutput ||
                         (opt.sortRequested && (opt.sortKeys & typeSortKeys));
    const AnalysisOptions options = programAnalysisOptions(opt, run.national.highChars);
    // The trace interleaves with the work, so it is written on one thread in folder order.
    WorkerPool tracePool(1);
    WorkerPool& pool = options.traceOutput ? tracePool : run.pool;
    const std::unique_ptr<FolderSearch> search = passSearch(pass, opt.searchAttr);
    std::vector<std::unique_ptr<FileEntry>> batch;
    for (size_t first = 0; first < search->count(); first += batchSize) {
        endOnBreak(run);
        batch.clear();
        batch.resize(std::min(batchSize, search->count() - first));
        // Each job looks up, opens, analyses and closes its own file: no more
        // files are open at once than there are threads.
        pool.run(batch.size(), [&](size_t k) {
            const size_t i = first + k;
            FolderSearch::Found found = search->fill(i, analyse && opensForAnalysis(search->name(i), options));
            if (!found.listed || (opt.attrFilter && (found.info.attr & opt.attrMask) != opt.attrValue)) return;
            batch[k] = newEntry(found.info, opt);
            if (analyse) analyseFoundFile(*batch[k], found.file.get(), options);
        });
        for (std::unique_ptr<FileEntry>& entry : batch) {
            if (!entry) continue;
            endOnBreak(run);
            pass.entries.add(std::move(entry));
        }
    }
    // A folder read finds at least its "." and ".." or a named entry; nothing
    // at all may be a folder that could not be read.
    pass.error = search->count() == 0 ? folderListError(pass.listDir) : 0;
    dirQueue.erase(dirQueue.begin());
    --pass.queueCount;
}
