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

// Compressed sound
void analyseMpegAudio();
void analyseFlac();
void analyseOggSound();
void analyseMpeg4Audio();
