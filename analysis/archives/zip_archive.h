// The archive entry of a ZIP file from its central directory, shared by
// plain ZIP archives and the packages built on ZIP.
#pragma once

#include "analysis/containers/zip_directory.h"
#include "analysis/frame/context.h"

// Kind, tag, member count, ratio and method (with the members' encryption).
void setZipArchive(AnalysisContext& ctx, const char* tag, const ZipTotals& directory);
