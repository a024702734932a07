// Java and Android packages: ZIP archives known by their members.
#include "analysis/containers/zip_directory.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

void analyseJavaArchive(AnalysisContext& ctx) {
    if (!entryUnclaimed(ctx) || !headerWindow(ctx).matches(0, "PK\x03\x04")) return;
    const ZipKind kind = zipKindOf(ctx, zipCentralDirectory(ctx));
    if (kind != ZipKind::jar && kind != ZipKind::apk) return;
    // The ZIP analyser counts from the header it finds in the buffer; only the tag tells the kind.
    ctx.readAt(0, 0, headerReadSize);
    analyseZip(ctx);
    if (ctx.entry.kind == kindArchive) setTypeTag(ctx.entry, kind == ZipKind::apk ? "APK " : "JAR ");
}
