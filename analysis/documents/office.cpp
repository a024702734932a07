// Office documents (Office Open XML, OpenDocument, EPUB): ZIP archives known
// by their members, the title read from their metadata.
#include <string>

#include "analysis/containers/zip_directory.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

namespace {

const struct {
    ZipKind kind;
    const char* tag;
    const char* metadata;  // member holding the title; empty for EPUB, which names its own
} officeKinds[] = {
    {ZipKind::docx, "DOCX", "docProps/core.xml"}, {ZipKind::xlsx, "XLSX", "docProps/core.xml"},
    {ZipKind::pptx, "PPTX", "docProps/core.xml"}, {ZipKind::odt, "ODT ", "meta.xml"},
    {ZipKind::ods, "ODS ", "meta.xml"},           {ZipKind::odp, "ODP ", "meta.xml"},
    {ZipKind::odg, "ODG ", "meta.xml"},           {ZipKind::epub, "EPUB", ""},
};

// EPUB: the container names the package document, which holds the title.
std::string epubPackage(AnalysisContext& ctx, const std::vector<ZipMember>& members) {
    std::string container;
    const ZipMember* c = findZipMember(members, "META-INF/container.xml");
    if (!c || !readZipMember(ctx, *c, container)) return {};
    const size_t at = container.find("full-path=\"");
    if (at == std::string::npos) return {};
    const size_t end = container.find('"', at + 11);
    return end == std::string::npos ? std::string() : container.substr(at + 11, end - at - 11);
}

}  // namespace

void analyseOfficeDocument(AnalysisContext& ctx) {
    if (!entryUnclaimed(ctx) || !headerWindow(ctx).matches(0, "PK\x03\x04")) return;
    const std::vector<ZipMember> members = zipCentralDirectory(ctx);
    const ZipKind kind = zipKindOf(ctx, members);
    for (const auto& office : officeKinds) {
        if (office.kind != kind) continue;
        const std::string metadata = *office.metadata ? std::string(office.metadata) : epubPackage(ctx, members);
        std::string xml, title;
        // A metadata member beyond the cap is refused: the document is listed without its title.
        if (const ZipMember* m = findZipMember(members, metadata); m && readZipMember(ctx, *m, xml))
            title = collapseBlanks(xmlElementText(xml, "dc:title"));
        setDescribedEntry(ctx, kindText, office.tag, utf8ToDosText(title, descriptionMax));
        setTitle(ctx.entry, title);
        return;
    }
}
