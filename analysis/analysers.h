// Every format analyser. Each works on the current entry, headerBuf and
// analysisFile, and fills the entry only when it finds its format's signature.
#pragma once

// PC paint and bitmap formats
void analysePcx();
void analyseDcx();
void analyseBmp();
void analyseIcon();
void analyseRle();
void analyseRiffDib();
void analyseMsp();
void analyseAni();
void analyseWpg();

// Further raster formats
void analyseGif();
void analyseIff();
void analyseGem();
void analyseJpeg();
void analyseRix();
void analyseFli();
void analyseCut();
void analysePic();
void analyseTarga();
void analysePng();
void analyseRas();
void analyseMacPaint();

// TIFF
void analyseTiff();

// Video
void analyseAvi();
void analyseQuickTime();

// Executables
void analyseExecutable();

// Other program files
void analyseCom();
void analyseNlm();
void analyseVap();
void analyseDriver();
void analyseGroup();
void analysePif();
void analyseUnit();
void analyseObj();

// Fonts
void analyseTrueType();
void analysePfb();
void analysePfm();

// Data tables
void analyseDbf();
void analyseWorksheet();

// Sampled sound
void analyseWave();
void analyseVoc();
void analyseAu();
void analyseIffSound();

// Music
void analyseCmf();
void analyseCms();
void analyseOrg();
void analyseMod();
void analyse669();
void analyseS3m();
void analyseRol();
void analyseMidi();

// Archives and disk images
void analyseArj();
void analyseZip();
void analyseArc();
void analyseLzh();
void analyseZoo();
void analyseSqz();
void analyseRar();
void analyseGl();
void analyseT64();
void analyseD64();

// Documents
void analyseWordDoc();
void analyseHelp();
void analyseText();
void analysePkt();
void analyseMsg();
void analyseBtm();

// Today's archives and compressed files
void analyseRar5();
void analyseAce();
void analyseCab();
void analyseSevenZip();
void analyseGzip();
void analyseBzip2();
void analyseXz();
void analyseZstd();
void analyseLzip();
void analyseCompress();
void analyseTar();
void analyseCpio();
void analyseAr();
void analyseJavaArchive();

// Disk images
void analyseIso9660();
void analyseFatImage();
void analyseAdf();

// Today's programs
void analyseElf();
void analyseMachO();
void analyseDotNet();
void analyseJavaClass();
void analysePythonBytecode();
void analyseWasm();
void analyseDex();
void analyseScript();

// Today's documents
void analysePdf();
void analyseEpsBinary();
void analyseOfficeDocument();
void analyseXml();
void analyseMarkdown();
void analyseUnicodeText();

// Today's fonts
void analyseWoff();
void analysePcf();
void analyseBdf();
void analysePsf();
