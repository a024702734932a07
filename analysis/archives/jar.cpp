// Java and Android packages: ZIP archives known by their members.
#include "analysis/archives/zip_archive.h"
#include "analysis/containers/zip_directory.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

void analyseJavaArchive(AnalysisContext& ctx) {
    if (!entryUnclaimed(ctx) || !headerWindow(ctx).matches(0, "PK\x03\x04")) return;
    // One pass over the central directory gives the members that tell the kind and the totals.
    ZipDirectory directory;
    if (!readZipDirectory(ctx, directory)) return;
    const ZipKind kind = zipKindOf(ctx, directory.members);
    if (kind != ZipKind::jar && kind != ZipKind::apk) return;
    setZipArchive(ctx, kind == ZipKind::apk ? "APK " : "JAR ", directory.totals);
}
