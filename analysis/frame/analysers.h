// Every format analyser, by family; each family's folder holds its files,
// a file per format or small group of formats. Each works on the context of one
// file (its buffer, its open file, its entry) and fills the entry only when it
// finds its format's signature.
#pragma once

#include "analysis/frame/context.h"
#include "analysis/frame/file_window.h"

// Confirmations of a two-letter magic for the formats table: true when the
// first bytes of a file are of the format.
bool newExecutableHeader(const FileWindow& header);  // analysis/programs/exe.cpp
// Takes a window and no context, so there is no entry to fill here: the answer is the bool alone.
// Two letters can open an ordinary text as well, so the magic by itself proves little.
bool bitmapHeader(const FileWindow& header);         // analysis/pictures/bitmaps.cpp

// Pictures (analysis/pictures/)
void analysePcx(AnalysisContext& ctx);
// Nothing is returned, as with the other analysers here: what was found reaches the caller only
// through the context's entry.
void analyseDcx(AnalysisContext& ctx);
// A read made through the context can leave by AnalysisInterrupted, so an analyser must keep
// whatever it owns in objects whose destructors release it; code after a read is not sure to run.
void analyseBmp(AnalysisContext& ctx);
void analyseIcon(AnalysisContext& ctx);
void analyseRle(AnalysisContext& ctx);
// RIFF files share their first four bytes, so "RIFF" alone does not settle the format. The form
// type at offset 8 tells them apart, such as "ACON" for an animated cursor, "WAVE" for sound or
// "WEBP" for a picture.
void analyseRiffDib(AnalysisContext& ctx);
void analyseMsp(AnalysisContext& ctx);
void analyseAni(AnalysisContext& ctx);
void analyseWpg(AnalysisContext& ctx);
void analyseRix(AnalysisContext& ctx);
void analyseCut(AnalysisContext& ctx);
void analysePic(AnalysisContext& ctx);
void analyseDds(AnalysisContext& ctx);
void analyseFli(AnalysisContext& ctx);
void analyseGem(AnalysisContext& ctx);
void analyseGif(AnalysisContext& ctx);
void analyseHeif(AnalysisContext& ctx);
void analyseIcns(AnalysisContext& ctx);
void analyseIff(AnalysisContext& ctx);
void analyseJpeg(AnalysisContext& ctx);
void analyseJpeg2000(AnalysisContext& ctx);
void analyseMacPaint(AnalysisContext& ctx);
void analyseNetpbm(AnalysisContext& ctx);
void analysePhotoshop(AnalysisContext& ctx);
void analysePng(AnalysisContext& ctx);
void analyseSgi(AnalysisContext& ctx);
void analyseRas(AnalysisContext& ctx);
void analyseTarga(AnalysisContext& ctx);
// The first two bytes of a TIFF, II or MM, set the byte order of every later number. The bytes 00
// 2A are 42 through be16 but 10752 through le16, so the choice must come before any other field is
// read.
void analyseTiff(AnalysisContext& ctx);
void analyseWebp(AnalysisContext& ctx);
void analyseMetafile(AnalysisContext& ctx);
void analyseSvg(AnalysisContext& ctx);
void analyseXcf(AnalysisContext& ctx);
void analyseQoi(AnalysisContext& ctx);
void analyseJpegXl(AnalysisContext& ctx);

// Video (analysis/video/)
void analyseAsf(AnalysisContext& ctx);
void analyseAvi(AnalysisContext& ctx);
void analyseFlashVideo(AnalysisContext& ctx);
void analyseMatroska(AnalysisContext& ctx);
void analyseMpegVideo(AnalysisContext& ctx);
void analyseTheora(AnalysisContext& ctx);
// Transport packets are 188 bytes long and start with 47h. A header read of 256 bytes reaches the
// sync bytes at 0 and 188 only; the one at 376 reads as zero until more of the file is read.
void analyseMpegTransport(AnalysisContext& ctx);
void analyseDv(AnalysisContext& ctx);
// ISO media and QuickTime movies, and MPEG-4 files of sound only.
void analyseMovie(AnalysisContext& ctx);

// Sound (analysis/sound/)
void analyseMpegAudio(AnalysisContext& ctx);
void analyseFlac(AnalysisContext& ctx);
void analyseOggSound(AnalysisContext& ctx);
void analyseWave(AnalysisContext& ctx);
void analyseVoc(AnalysisContext& ctx);
void analyseAu(AnalysisContext& ctx);
// The ADTS sync is twelve set bits and that of MPEG audio eleven, so an ADTS start such as FF F1
// passes the shorter test too. The two layer bits, 00 in ADTS and reserved in MPEG audio, separate
// them.
void analyseAdts(AnalysisContext& ctx);
void analyseAc3(AnalysisContext& ctx);
void analyseIffSound(AnalysisContext& ctx);
// An 8SVX, AIFF or AIFC sound; any other FORM is left alone.
void analyseIffSoundForm(AnalysisContext& ctx);

// Music (analysis/music/)
void analyseCmf(AnalysisContext& ctx);
void analyseCms(AnalysisContext& ctx);
void analyseOrg(AnalysisContext& ctx);
void analyseRol(AnalysisContext& ctx);
void analyseMidi(AnalysisContext& ctx);
// The four-letter tag of a 31-sample module lies at offset 1080, past the 256 bytes of the header
// read but inside the 4112 of the buffer, so a longer read can keep buffer and file offsets equal.
void analyseMod(AnalysisContext& ctx);
void analyse669(AnalysisContext& ctx);
void analyseS3m(AnalysisContext& ctx);
void analyseXm(AnalysisContext& ctx);
void analyseImpulse(AnalysisContext& ctx);
void analyseMtm(AnalysisContext& ctx);
void analyseStm(AnalysisContext& ctx);
void analyseMed(AnalysisContext& ctx);
void analyseUlt(AnalysisContext& ctx);
void analyseFarandole(AnalysisContext& ctx);
void analyseDsmiAmf(AnalysisContext& ctx);
void analysePolyTracker(AnalysisContext& ctx);
void analyseOktalyzer(AnalysisContext& ctx);

// Archives and compressed files (analysis/archives/)
void analyseAce(AnalysisContext& ctx);
void analyseCab(AnalysisContext& ctx);
void analyseArj(AnalysisContext& ctx);
void analyseZip(AnalysisContext& ctx);
void analyseArc(AnalysisContext& ctx);
void analyseLzh(AnalysisContext& ctx);
void analyseZoo(AnalysisContext& ctx);
void analyseSqz(AnalysisContext& ctx);
void analyseRar(AnalysisContext& ctx);
void analyseGzip(AnalysisContext& ctx);
void analyseBzip2(AnalysisContext& ctx);
void analyseXz(AnalysisContext& ctx);
void analyseZstd(AnalysisContext& ctx);
void analyseLzip(AnalysisContext& ctx);
void analyseLzop(AnalysisContext& ctx);
void analyseCompress(AnalysisContext& ctx);
void analyseGl(AnalysisContext& ctx);
// A Java archive is itself a ZIP file, so the ZIP signature alone cannot tell the two apart.
void analyseJavaArchive(AnalysisContext& ctx);
void analyseRar5(AnalysisContext& ctx);
void analyseSevenZip(AnalysisContext& ctx);
// The "ustar" mark sits at offset 257, just past a header read of 256 bytes (0 to 255): without a
// further read those bytes test as zero.
void analyseTar(AnalysisContext& ctx);
void analyseCpio(AnalysisContext& ctx);
void analyseAr(AnalysisContext& ctx);
void analyseRpm(AnalysisContext& ctx);

// Disk images (analysis/disk_images/)
void analyseT64(AnalysisContext& ctx);
void analyseD64(AnalysisContext& ctx);
// The volume descriptors start at sector 16, which is 16 * 2048 = 32768. That is beyond the whole
// buffer, so the file offset cannot serve as buffer offset: such a sector has to be read to a
// lower place, which overwrites the header bytes held there.
void analyseIso9660(AnalysisContext& ctx);
void analyseFatImage(AnalysisContext& ctx);
void analyseAdf(AnalysisContext& ctx);

// Programs (analysis/programs/)
void analyseDotNet(AnalysisContext& ctx);
// Class files and universal Mach-O binaries both begin with CA FE BA BE, so the fields after the
// magic have to decide between them.
void analyseJavaClass(AnalysisContext& ctx);
void analysePythonBytecode(AnalysisContext& ctx);
void analyseWasm(AnalysisContext& ctx);
void analyseDex(AnalysisContext& ctx);
void analyseElf(AnalysisContext& ctx);
void analyseMachO(AnalysisContext& ctx);
void analyseExecutable(AnalysisContext& ctx);
void analyseCom(AnalysisContext& ctx);
void analyseNlm(AnalysisContext& ctx);
void analyseVap(AnalysisContext& ctx);
void analyseDriver(AnalysisContext& ctx);
void analyseGroup(AnalysisContext& ctx);
void analysePif(AnalysisContext& ctx);
void analyseUnit(AnalysisContext& ctx);
void analyseObj(AnalysisContext& ctx);
void analyseScript(AnalysisContext& ctx);

// Fonts (analysis/fonts/)
void analyseTrueType(AnalysisContext& ctx);
void analysePfb(AnalysisContext& ctx);
void analysePfm(AnalysisContext& ctx);
void analyseWoff(AnalysisContext& ctx);
void analyseTrueTypeCollection(AnalysisContext& ctx);
void analysePcf(AnalysisContext& ctx);
void analyseBdf(AnalysisContext& ctx);
void analysePsf(AnalysisContext& ctx);

// Documents (analysis/documents/)
void analyseEpsBinary(AnalysisContext& ctx);
void analysePkt(AnalysisContext& ctx);
void analyseMsg(AnalysisContext& ctx);
void analyseHelp(AnalysisContext& ctx);
void analyseOfficeDocument(AnalysisContext& ctx);
void analysePdf(AnalysisContext& ctx);
void analyseText(AnalysisContext& ctx);
void analyseBtm(AnalysisContext& ctx);
void analyseWordDoc(AnalysisContext& ctx);
void analyseXml(AnalysisContext& ctx);
void analyseMarkdown(AnalysisContext& ctx);
void analyseUnicodeText(AnalysisContext& ctx);

// Tables (analysis/tables/)
void analyseDbf(AnalysisContext& ctx);
void analyseWorksheet(AnalysisContext& ctx);
// The page size is a big-endian word at offset 16, in which the value 1 stands for 65536, a size
// that 16 bits cannot hold.
void analyseSqlite(AnalysisContext& ctx);
