// Every format analyser. Each works on the context of one file (its buffer,
// its open file, its entry) and fills the entry only when it finds its
// format's signature.
#pragma once

#include "analysis/frame/context.h"

// PC paint and bitmap formats
void analysePcx(AnalysisContext& ctx);
void analyseDcx(AnalysisContext& ctx);
void analyseBmp(AnalysisContext& ctx);
void analyseIcon(AnalysisContext& ctx);
void analyseRle(AnalysisContext& ctx);
void analyseRiffDib(AnalysisContext& ctx);
void analyseMsp(AnalysisContext& ctx);
void analyseAni(AnalysisContext& ctx);
void analyseWpg(AnalysisContext& ctx);

// Further raster formats
void analyseGif(AnalysisContext& ctx);
void analyseIff(AnalysisContext& ctx);
void analyseGem(AnalysisContext& ctx);
void analyseJpeg(AnalysisContext& ctx);
void analyseRix(AnalysisContext& ctx);
void analyseFli(AnalysisContext& ctx);
void analyseCut(AnalysisContext& ctx);
void analysePic(AnalysisContext& ctx);
void analyseTarga(AnalysisContext& ctx);
void analysePng(AnalysisContext& ctx);
void analyseRas(AnalysisContext& ctx);
void analyseMacPaint(AnalysisContext& ctx);

// TIFF
void analyseTiff(AnalysisContext& ctx);

// Video
void analyseAvi(AnalysisContext& ctx);
void analyseQuickTime(AnalysisContext& ctx);

// Executables
void analyseExecutable(AnalysisContext& ctx);

// Other program files
void analyseCom(AnalysisContext& ctx);
void analyseNlm(AnalysisContext& ctx);
void analyseVap(AnalysisContext& ctx);
void analyseDriver(AnalysisContext& ctx);
void analyseGroup(AnalysisContext& ctx);
void analysePif(AnalysisContext& ctx);
void analyseUnit(AnalysisContext& ctx);
void analyseObj(AnalysisContext& ctx);

// Fonts
void analyseTrueType(AnalysisContext& ctx);
void analysePfb(AnalysisContext& ctx);
void analysePfm(AnalysisContext& ctx);

// Data tables
void analyseDbf(AnalysisContext& ctx);
void analyseWorksheet(AnalysisContext& ctx);

// Sampled sound
void analyseWave(AnalysisContext& ctx);
void analyseVoc(AnalysisContext& ctx);
void analyseAu(AnalysisContext& ctx);
void analyseIffSound(AnalysisContext& ctx);
// An 8SVX, AIFF or AIFC sound; any other FORM is left alone.
void analyseIffSoundForm(AnalysisContext& ctx);

// Music
void analyseCmf(AnalysisContext& ctx);
void analyseCms(AnalysisContext& ctx);
void analyseOrg(AnalysisContext& ctx);
void analyseMod(AnalysisContext& ctx);
void analyse669(AnalysisContext& ctx);
void analyseS3m(AnalysisContext& ctx);
void analyseRol(AnalysisContext& ctx);
void analyseMidi(AnalysisContext& ctx);

// Archives and disk images
void analyseArj(AnalysisContext& ctx);
void analyseZip(AnalysisContext& ctx);
void analyseArc(AnalysisContext& ctx);
void analyseLzh(AnalysisContext& ctx);
void analyseZoo(AnalysisContext& ctx);
void analyseSqz(AnalysisContext& ctx);
void analyseRar(AnalysisContext& ctx);
void analyseGl(AnalysisContext& ctx);
void analyseT64(AnalysisContext& ctx);
void analyseD64(AnalysisContext& ctx);

// Documents
void analyseWordDoc(AnalysisContext& ctx);
void analyseHelp(AnalysisContext& ctx);
void analyseText(AnalysisContext& ctx);
void analysePkt(AnalysisContext& ctx);
void analyseMsg(AnalysisContext& ctx);
void analyseBtm(AnalysisContext& ctx);

// Compressed sound
void analyseMpegAudio(AnalysisContext& ctx);
void analyseFlac(AnalysisContext& ctx);
void analyseOggSound(AnalysisContext& ctx);
void analyseMpeg4Audio(AnalysisContext& ctx);

// Today's pictures
void analyseWebp(AnalysisContext& ctx);
void analysePhotoshop(AnalysisContext& ctx);
void analyseNetpbm(AnalysisContext& ctx);
void analyseSgi(AnalysisContext& ctx);
void analyseMetafile(AnalysisContext& ctx);
void analyseSvg(AnalysisContext& ctx);
void analyseHeif(AnalysisContext& ctx);
void analyseJpeg2000(AnalysisContext& ctx);
void analyseDds(AnalysisContext& ctx);
void analyseIcns(AnalysisContext& ctx);
void analyseXcf(AnalysisContext& ctx);

// Tracker music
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

// Today's video
void analyseMatroska(AnalysisContext& ctx);
void analyseMpegVideo(AnalysisContext& ctx);
void analyseFlashVideo(AnalysisContext& ctx);
void analyseAsf(AnalysisContext& ctx);
void analyseTheora(AnalysisContext& ctx);
void analyseMovie(AnalysisContext& ctx);

// Today's archives and compressed files
void analyseRar5(AnalysisContext& ctx);
void analyseAce(AnalysisContext& ctx);
void analyseCab(AnalysisContext& ctx);
void analyseSevenZip(AnalysisContext& ctx);
void analyseGzip(AnalysisContext& ctx);
void analyseBzip2(AnalysisContext& ctx);
void analyseXz(AnalysisContext& ctx);
void analyseZstd(AnalysisContext& ctx);
void analyseLzip(AnalysisContext& ctx);
void analyseCompress(AnalysisContext& ctx);
void analyseTar(AnalysisContext& ctx);
void analyseCpio(AnalysisContext& ctx);
void analyseAr(AnalysisContext& ctx);
void analyseJavaArchive(AnalysisContext& ctx);

// Disk images
void analyseIso9660(AnalysisContext& ctx);
void analyseFatImage(AnalysisContext& ctx);
void analyseAdf(AnalysisContext& ctx);

// Today's programs
void analyseElf(AnalysisContext& ctx);
void analyseMachO(AnalysisContext& ctx);
void analyseDotNet(AnalysisContext& ctx);
void analyseJavaClass(AnalysisContext& ctx);
void analysePythonBytecode(AnalysisContext& ctx);
void analyseWasm(AnalysisContext& ctx);
void analyseDex(AnalysisContext& ctx);
void analyseScript(AnalysisContext& ctx);

// Today's documents
void analysePdf(AnalysisContext& ctx);
void analyseEpsBinary(AnalysisContext& ctx);
void analyseOfficeDocument(AnalysisContext& ctx);
void analyseXml(AnalysisContext& ctx);
void analyseMarkdown(AnalysisContext& ctx);
void analyseUnicodeText(AnalysisContext& ctx);

// Today's fonts
void analyseWoff(AnalysisContext& ctx);
void analysePcf(AnalysisContext& ctx);
void analyseBdf(AnalysisContext& ctx);
void analysePsf(AnalysisContext& ctx);
