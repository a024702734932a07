// The table of formats: a row per format, tested in this order; every row
// whose extensions hold the file's extension runs, and a later analyser may
// overwrite what an earlier one found. The index of extensions that finds
// those rows is built from the table by the compiler.
#include "analysis/frame/formats.h"

#include <algorithm>
#include <array>
#include <bit>

#include "analysis/frame/analysers.h"
#include "analysis/frame/signature_buckets.h"

namespace {

using namespace std::string_view_literals;
using enum Family;
using enum Strength;

// An extension of up to three characters as one number, its length in the
// top byte, so that looking it up hashes no text.
constexpr uint32_t extensionKey(std::string_view ext) {
    // "GIF" becomes 03474946h: length 3, then the bytes 47h, 49h and 46h at shifts 16, 8 and 0.
    // "C" becomes 01430000h. The length byte tells a short extension from a longer one that ends
    // in zero bytes. Letters are taken as they are, so a lower-case extension has another key than
    // the capitals of the table.
    uint32_t key = static_cast<uint32_t>(ext.size()) << 24;
    // A fourth byte would have no place below the first three, so the loop stops at extensionMax
    // even for a longer text. The cast to uint8_t keeps a character of 80h or more from being
    // sign-extended, which would set bits of the length as well.
    for (size_t k = 0; k < ext.size() && k < extensionMax; ++k)
        key |= static_cast<uint32_t>(static_cast<uint8_t>(ext[k])) << (16 - 8 * k);
    return key;
}

// Shared by the rows of plain ZIP files, Java archives and office documents, which the header's
// first bytes alone do not tell apart.
constexpr Magic zipLocal{0, "PK\3\4"sv};
// The name stands at offset 4, behind the four-byte length of the box. The general movie row and
// the HEIF row share it; the M4A and 3GP rows spell longer magics at the same offset.
constexpr Magic ftypBox{4, "ftyp"};
// Shared by the Ogg sound row and the Theora row. The extension OGG is in both as well, so a file
// of that name meets the sound analyser first.
constexpr Magic oggPage{0, "OggS"};

// A row's place is its number in the indexes below, and the rows of one extension keep this order,
// so moving a row can change which analyser has the last word. A magic with a zero byte needs the
// sv suffix, because a view made from a plain literal ends at the first zero: "\0\0\1\0" would be
// empty. A hexadecimal escape takes in all hexadecimal digits that follow, so "\x7F" "ELF" is
// split to keep the E out of it. The RAR and RAR5 magics part at byte 6, 00h against 01h.
constexpr FormatRow formats[] = {
    {{"GIF"}, analyseGif, wholeExtension, anyName, pictures, kindPicture, {"G87a", "G89a"}, {strong, {{0, "GIF8"}}}},
    {{"PCX"}, analysePcx, wholeExtension, byExtensionOnly, pictures, kindPicture, {"PCX#"}, {weak, {{0, "\x0A"}}}},
    {{"DCX"}, analyseDcx, wholeExtension, anyName, pictures, kindPicture, {"DCX#"}, {strong, {{0, "\xB1\x68\xDE\x3A"}}}},
    {{"BMP", "DIB"}, analyseBmp, wholeExtension, anyName, pictures, kindPicture, {"BMPW", "BMP2", "BMPO"},
     {strong, {{0, "BM"}}, bitmapHeader}},
    {{"ICO", "ICW", "IC2", "CUR", "PTR"}, analyseIcon, wholeExtension, byExtensionOnly, pictures, kindPicture,
     {"ICOW", "ICO2", "ICOO", "CURW", "CUR2", "CURO"}, {weak, {{0, "\0\0\1\0"sv}, {0, "\0\0\2\0"sv}}}},
    {{"RLE"}, analyseRle, wholeExtension, byExtensionOnly, pictures, kindPicture, {"RLE", "BMPW", "BMP2", "BMPO"}},
    {{"RIF"}, analyseRiffDib, wholeExtension, anyName, pictures, kindPicture, {"RDIB"}, {strong, {{8, "RDIB"}}}},
    {{"LBM", "IFF", "BBM"}, analyseIff, wholeExtension, anyName, pictures, kindPicture, {"ILBM", "PBM"},
     {strong, {{8, "ILBM"}, {8, "PBM "}}}},
    {{"IMG"}, analyseGem, wholeExtension, byExtensionOnly, pictures, kindPicture, {"GEM"}},
    {{"JPG", "JIF"}, analyseJpeg, wholeExtension, anyName, pictures, kindPicture, {"JPEG", "HSIJ"},
     {strong, {{0, "\xFF\xD8\xFF"}, {0, "hsi1"}}}},
    {{"MSP"}, analyseMsp, wholeExtension, anyName, pictures, kindPicture, {"MSPD", "MSPL"},
     {strong, {{0, "DanM"}, {0, "LinS"}}}},
    {{"RIX", "VMG"}, analyseRix, scPrefix, anyName, pictures, kindPicture, {"CRIX"}, {strong, {{0, "RIX3"}}}},
    {{"FLI", "FLC"}, analyseFli, wholeExtension, byExtensionOnly, video, kindAnimation, {"AFLI", "AFLC"},
     {weak, {{4, "\x11\xAF"}, {4, "\x12\xAF"}}}},
    {{"AVI"}, analyseAvi, wholeExtension, anyName, video, kindAnimation, {"AVI", "AVIC", "AVII", "AVIM", "AVIU"},
     {strong, {{8, "AVI "}}}},
    {{"MOV", "MP4", "M4V"}, analyseMovie, wholeExtension, byExtensionOnly, video, kindAnimation, {"MP4", "QTM", "M4A", "M4B", "M4P", "3GP", "3G2", "3GPA"},
     {weak, {ftypBox, {4, "moov"}, {4, "mdat"}, {4, "free"}, {4, "wide"}, {4, "skip"}, {4, "pnot"}}}},
    {{"ANI"}, analyseAni, wholeExtension, anyName, pictures, kindAnimation, {"ANI", "ANIC", "ANII"},
     {strong, {{8, "ACON"}}}},
    {{"CUT"}, analyseCut, wholeExtension, byExtensionOnly, pictures, kindPicture, {"CUT"}},
    {{"PIC"}, analysePic, wholeExtension, byExtensionOnly, pictures, kindPicture, {"PIC"}, {weak, {{0, "\x34\x12"}}}},
    {{"TGA"}, analyseTarga, wholeExtension, byExtensionOnly, pictures, kindPicture, {"TARG"}},
    {{"PNG"}, analysePng, wholeExtension, anyName, pictures, kindPicture, {"PNG", "APNG"}, {strong, {{0, "\x89PNG\r\n\x1A\n"}}}},
    {{"RAS"}, analyseRas, wholeExtension, anyName, pictures, kindPicture, {"RAS"}, {strong, {{0, "\x59\xA6\x6A\x95"}}}},
    {{"WPG"}, analyseWpg, wholeExtension, anyName, pictures, kindPicture, {"WPG"}, {strong, {{0, "\xFFWPC"}}}},
    {{"TIF"}, analyseTiff, wholeExtension, anyName, pictures, kindPicture, {"TIFF", "TIFM", "BTIF", "BTIM"},
     {strong, {{0, "II*\0"sv}, {0, "MM\0*"sv}, {0, "II+\0"sv}, {0, "MM\0+"sv}}}},
    {{"MAC", "PNT"}, analyseMacPaint, wholeExtension, byExtensionOnly, pictures, kindPicture, {"MAC"}},
    {{"DBF", "DBK", "CAT"}, analyseDbf, wholeExtension, byExtensionOnly, tables, kindTable, {"DBF"}},
    {{"WKS", "WK1", "WQ1", "WQ2"}, analyseWorksheet, wholeExtension, byExtensionOnly, tables, kindWorksheet,
     {"WKS", "WKS1", "WKS2", "WKSQ", "WKSS", "WKSq"}, {weak, {{0, "\0\0\2\0"sv}}}},
    {{"EXE", "DLL", "DRV", "FON", "FOT", "386", "ADD", "IFS", "VBX", "CPL", "VXD", "FLT", "DMD", "QTC"},
     analyseExecutable, wholeExtension, anyName, programs, kindProgram,
     {"DOS", "WIN", "OS/2", "FAPI", "PM/2", "BOSS", "DOS?", "W386", "OS2L", "PM2L", "COFF", "DDEV"},
     {strong, {{0, "MZ"}}, newExecutableHeader}},
    {{"SCR"}, analyseExecutable, onlyUnrecognised, byExtensionOnly, programs, kindProgram, {}, {weak, {{0, "MZ"}}}},
    {{"COM"}, analyseCom, wholeExtension, byExtensionOnly, programs, kindProgram, {"COM"}},
    {{"NLM", "DSK"}, analyseNlm, wholeExtension, anyName, programs, kindProgram, {"NLM"},
     {strong, {{0, "NetWare Loadable Module"}}}},
    {{"VAP"}, analyseVap, wholeExtension, byExtensionOnly, programs, kindProgram, {"VAP"}},
    {{"SYS", "DOS"}, analyseDriver, wholeExtension, byExtensionOnly, programs, kindProgram, {"DDEV"}},
    {{"GRP"}, analyseGroup, wholeExtension, anyName, programs, kindProgramInfo, {"WGRP"}, {strong, {{0, "PMCC"}}}},
    {{"PIF", "DVP"}, analysePif, wholeExtension, byExtensionOnly, programs, kindProgramInfo, {"PIF2", "PIF3", "DVP"}},
    {{"TPU", "TPW", "TPP"}, analyseUnit, wholeExtension, byExtensionOnly, programs, kindUnit,
     {"TPU", "TPU5", "TPU6", "TPU7", "TP55"}, {weak, {{0, "TPU"}}}},
    {{"OBJ"}, analyseObj, wholeExtension, byExtensionOnly, programs, kindUnit, {"OBJ"}},
    {{"TTF", "OTF"}, analyseTrueType, wholeExtension, byExtensionOnly, fonts, kindFont, {"TTF", "OTF"},
     {weak, {{0, "\0\1\0\0"sv}, {0, "OTTO"}, {0, "true"}}}},
    {{"PFB"}, analysePfb, wholeExtension, byExtensionOnly, fonts, kindFont, {"PFB"}, {weak, {{0, "\x80\x01"}}}},
    {{"PFM"}, analysePfm, wholeExtension, byExtensionOnly, fonts, kindFont, {"PFM"}},
    {{"CMF"}, analyseCmf, wholeExtension, anyName, music, kindMusic, {"CMF", "CMFo"}, {strong, {{0, "CTMF"}}}},
    {{"CMS"}, analyseCms, wholeExtension, byExtensionOnly, music, kindMusic, {"CMS"}},
    {{"ORG"}, analyseOrg, wholeExtension, byExtensionOnly, music, kindMusic, {"COrg"}},
    {{"MOD"}, analyseMod, wholeExtension, byExtensionOnly, music, kindMusic, {"MOD"}},
    {{"669"}, analyse669, wholeExtension, byExtensionOnly, music, kindMusic, {"669", "669E"},
     {weak, {{0, "if"}, {0, "JN"}}}},
    {{"S3M"}, analyseS3m, wholeExtension, anyName, music, kindMusic, {"S3M"}, {strong, {{44, "SCRM"}}}},
    {{"ROL"}, analyseRol, wholeExtension, byExtensionOnly, music, kindMusic, {"ROL"}},
    {{"WAV"}, analyseWave, wholeExtension, anyName, sound, kindSound, {"WAVE", "WAV*", "RF64"}, {strong, {{8, "WAVE"}}}},
    {{"VOC"}, analyseVoc, wholeExtension, anyName, sound, kindSound, {"VOC", "VOC2"},
     {strong, {{0, "Creative Voice File"}}}},
    {{"AU", "SND"}, analyseAu, wholeExtension, anyName, sound, kindSound, {"AU", "AU16"}, {strong, {{0, ".snd"}}}},
    {{"SND", "TUN", "AIF"}, analyseIffSound, wholeExtension, byExtensionOnly, sound, kindSound,
     {"8SVX", "AIFF", "AIFC", "MACS"}},
    {{"MID"}, analyseMidi, wholeExtension, anyName, music, kindMusic, {"MIDI"}, {strong, {{0, "MThd"}}}},
    {{"TXT", "WRI", "DOC"}, analyseWordDoc, wholeExtension, byExtensionOnly, documents, kindText,
     {"WORD", "WWRI", "WfW1", "WfW2"}},
    {{"HLP", "INF"}, analyseHelp, wholeExtension, byExtensionOnly, documents, kindHelp,
     {"AHLP", "OHLP", "OINF", "WH30", "WH31", "WHLP"}},
    {{"ASM", "PAS", "CPP", "LST", "BAT", "INI", "RTF", "DOC", "INC", "MAK", "RC2", "DLG", "CMD", "DIZ", "HTM",
      "RC", "PS", "C", "H"},
     analyseText, wholeExtension, byExtensionOnly, documents, kindText, {"PTXT", "HTML", "RTF", "PS-#"}},
    {{"ARJ"}, analyseArj, wholeExtension, byExtensionOnly, archives, kindArchive, {"ARJ"}, {weak, {{0, "\x60\xEA"}}}},
    {{"ZIP"}, analyseZip, wholeExtension, anyName, archives, kindArchive, {"ZIP"},
     {strong, {zipLocal, {0, "PK\5\6"sv}}}},
    {{"ARC", "PAK", "SDN"}, analyseArc, wholeExtension, byExtensionOnly, archives, kindArchive, {"ARC", "PAK"},
     {weak, {{0, "\x1A"}}}},
    {{"LZH", "ICE"}, analyseLzh, wholeExtension, byExtensionOnly, archives, kindArchive, {"LZH"},
     {weak, {{2, "-lh"}, {2, "-lz"}}}},
    {{"ZOO"}, analyseZoo, wholeExtension, anyName, archives, kindArchive, {"ZOO"}, {strong, {{20, "\xDC\xA7\xC4\xFD"}}}},
    {{"SQZ"}, analyseSqz, wholeExtension, anyName, archives, kindArchive, {"SQZ"}, {strong, {{0, "HLSQZ"}}}},
    {{"RAR"}, analyseRar, wholeExtension, anyName, archives, kindArchive, {"RAR", "RARn"},
     {strong, {{0, "Rar!\x1A\x07\0"sv}, {0, "RE~^"}}}},
    {{"GL"}, analyseGl, wholeExtension, byExtensionOnly, archives, kindArchive, {"GL"}},
    {{"PKT"}, analysePkt, wholeExtension, byExtensionOnly, documents, kindText, {"PKT+", "PKT2"}},
    {{"MSG"}, analyseMsg, wholeExtension, byExtensionOnly, documents, kindText, {"MSG"}},
    {{"T64"}, analyseT64, wholeExtension, byExtensionOnly, diskImages, kindArchive, {"T64"}, {weak, {{0, "C64"}}}},
    {{"D64"}, analyseD64, wholeExtension, byExtensionOnly, diskImages, kindArchive, {"D64", "D64+", "D64E", "D64e"}},
    {{"BTM"}, analyseBtm, wholeExtension, byExtensionOnly, documents, kindText, {"BTM"}},
    // Media: compressed sound, tracker music, pictures and video.
    // Longer host extensions arrive cut to three characters (song.flac lists
    // as SONG~1.FLA); rows sharing an extension tell their files apart by
    // signature, and the first that recognises a file keeps it.
    {{"MP3", "MP2", "MP1", "MPA"}, analyseMpegAudio, onlyUnrecognised, bySignatureToo, sound, kindSound,
     {"MP1", "MP2", "MP3", "MP1*", "MP2*", "MP3*"}, {weak, {{0, "ID3"}, {0, "\xFF"}}}},
    {{"FLA"}, analyseFlac, onlyUnrecognised, anyName, sound, kindSound, {"FLAC"}, {strong, {{0, "fLaC"}, {0, "ID3"}}}},
    {{"OGG", "OGA", "OPU", "SPX"}, analyseOggSound, onlyUnrecognised, anyName, sound, kindSound,
     {"OGGV", "OGGF", "OPUS", "SPX"}, {strong, {oggPage}}},
    {{"M4A", "M4B", "M4P"}, analyseMovie, onlyUnrecognised, anyName, sound, kindSound, {"MP4", "QTM", "M4A", "M4B", "M4P", "3GP", "3G2", "3GPA"},
     {strong, {{4, "ftypM4A"}, {4, "ftypM4B"}, {4, "ftypM4P"}}}},
    // An ADTS frame starts with a 12-bit sync, an AC-3 frame with 0B77h: too weak for files of any name.
    {{"AAC", "ADT"}, analyseAdts, onlyUnrecognised, byExtensionOnly, sound, kindSound, {"AAC", "AAC*"},
     {weak, {{0, "\xFF"}}}},
    {{"AC3"}, analyseAc3, onlyUnrecognised, byExtensionOnly, sound, kindSound, {"AC3"}, {weak, {{0, "\x0B\x77"}}}},
    {{"8SV", "SVX"}, analyseIffSoundForm, onlyUnrecognised, bySignatureToo, sound, kindSound, {"8SVX", "AIFF", "AIFC"},
     {weak, {{0, "FORM"}}}},
    {{"XM"}, analyseXm, onlyUnrecognised, anyName, music, kindMusic, {"XM"}, {strong, {{0, "Extended Module: "}}}},
    {{"IT"}, analyseImpulse, onlyUnrecognised, anyName, music, kindMusic, {"IT"}, {strong, {{0, "IMPM"}}}},
    {{"MTM"}, analyseMtm, onlyUnrecognised, bySignatureToo, music, kindMusic, {"MTM"}, {weak, {{0, "MTM"}}}},
    // Two marker bytes are too weak a signature for every file.
    {{"STM"}, analyseStm, onlyUnrecognised, byExtensionOnly, music, kindMusic, {"STM"}, {weak}},
    {{"MED", "MMD"}, analyseMed, onlyUnrecognised, anyName, music, kindMusic, {"MMD0", "MMD1", "MMD2", "MMD3"},
     {strong, {{0, "MMD0"}, {0, "MMD1"}, {0, "MMD2"}, {0, "MMD3"}}}},
    {{"ULT"}, analyseUlt, onlyUnrecognised, anyName, music, kindMusic, {"ULT"}, {strong, {{0, "MAS_UTrack_V00"}}}},
    {{"FAR"}, analyseFarandole, onlyUnrecognised, anyName, music, kindMusic, {"FAR"}, {strong, {{0, "FAR\xFE"}}}},
    {{"AMF"}, analyseDsmiAmf, onlyUnrecognised, bySignatureToo, music, kindMusic, {"AMF"}, {weak, {{0, "AMF"}}}},
    {{"PTM"}, analysePolyTracker, onlyUnrecognised, anyName, music, kindMusic, {"PTM"}, {strong, {{44, "PTMF"}}}},
    {{"OKT"}, analyseOktalyzer, onlyUnrecognised, anyName, music, kindMusic, {"OKT"}, {strong, {{0, "OKTASONG"}}}},
    {{"WEB"}, analyseWebp, onlyUnrecognised, anyName, pictures, kindPicture, {"WEBP", "AWEB"}, {strong, {{8, "WEBP"}}}},
    {{"PSD", "PSB"}, analysePhotoshop, onlyUnrecognised, anyName, pictures, kindPicture, {"PSD", "PSB"},
     {strong, {{0, "8BPS"}}}},
    {{"PBM", "PGM", "PPM", "PNM", "PAM"}, analyseNetpbm, onlyUnrecognised, bySignatureToo, pictures, kindPicture,
     {"PBM1", "PBM4", "PGM2", "PGM5", "PPM3", "PPM6", "PAM7"}, {weak, {{0, "P"}}}},
    {{"SGI", "RGB", "BW"}, analyseSgi, onlyUnrecognised, bySignatureToo, pictures, kindPicture, {"SGI"},
     {weak, {{0, "\x01\xDA"}}}},
    {{"WMF", "EMF"}, analyseMetafile, onlyUnrecognised, bySignatureToo, pictures, kindPicture, {"WMF", "EMF"}, {weak}},
    {{"SVG"}, analyseSvg, onlyUnrecognised, bySignatureToo, pictures, kindPicture, {"SVG"}},
    {{"HEI", "HIF", "AVI"}, analyseHeif, onlyUnrecognised, bySignatureToo, pictures, kindPicture,
     {"HEIC", "HEIF", "AVIF"}, {weak, {ftypBox}}},
    {{"JP2", "J2K", "J2C", "JPC", "JPX", "JPF"}, analyseJpeg2000, onlyUnrecognised, anyName, pictures, kindPicture,
     {"JP2", "J2K"}, {strong, {{0, "\0\0\0\x0CjP  "sv}, {0, "\xFF\x4F\xFF\x51"}}}},
    {{"JPE"}, analyseJpeg, onlyUnrecognised, byExtensionOnly, pictures, kindPicture, {"JPEG", "HSIJ"},
     {strong, {{0, "\xFF\xD8\xFF"}, {0, "hsi1"}}}},
    {{"DDS"}, analyseDds, onlyUnrecognised, anyName, pictures, kindPicture, {"DDS"}, {strong, {{0, "DDS "}}}},
    {{"ICN"}, analyseIcns, onlyUnrecognised, anyName, pictures, kindPicture, {"ICNS"}, {strong, {{0, "icns"}}}},
    {{"XCF"}, analyseXcf, onlyUnrecognised, anyName, pictures, kindPicture, {"XCF"}, {strong, {{0, "gimp xcf"}}}},
    {{"MKV", "MK3", "MKA", "WEB"}, analyseMatroska, onlyUnrecognised, anyName, video, kindAnimation,
     {"MKV", "MKA", "WEBM"}, {strong, {{0, "\x1A\x45\xDF\xA3"}}}},
    // A camcorder's .MOD and .TOD clips are MPEG-2 program streams.
    {{"MPG", "MPE", "M1V", "M2V", "MPV", "VOB", "MOD", "TOD"}, analyseMpegVideo, onlyUnrecognised, anyName, video,
     kindAnimation, {"MPEG", "MPGV"}, {strong, {{0, "\0\0\1\xBA"sv}, {0, "\0\0\1\xB3"sv}}}},
    // A transport stream's sync byte 47h stands every 188 bytes (192 with a time code before it).
    {{"TS", "MTS", "M2T", "TRP"}, analyseMpegTransport, onlyUnrecognised, bySignatureToo, video, kindAnimation,
     {"MPTS", "M2TS"}, {weak, {{0, "G"}, {4, "G"}}}},
    {{"DV", "DIF"}, analyseDv, onlyUnrecognised, bySignatureToo, video, kindAnimation, {"DV"},
     {weak, {{0, "\x1F\x07\0"sv}}}},
    {{"FLV"}, analyseFlashVideo, onlyUnrecognised, anyName, video, kindAnimation, {"FLV"}, {strong, {{0, "FLV\x01"}}}},
    {{"ASF", "WMV", "WMA"}, analyseAsf, onlyUnrecognised, anyName, video, kindAnimation, {"ASF", "WMA", "WMV"},
     {strong, {{0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"}}}},
    {{"OGV", "OGG"}, analyseTheora, onlyUnrecognised, anyName, video, kindAnimation, {"OGGT"}, {strong, {oggPage}}},
    {{"3GP", "3G2"}, analyseMovie, onlyUnrecognised, anyName, video, kindAnimation, {"3GP", "3G2", "3GPA"},
     {strong, {{4, "ftyp3g"}}}},
    // Archives, programs, documents and fonts.
    {{"RAR"}, analyseRar5, wholeExtension, anyName, archives, kindArchive, {"RAR5"},
     {strong, {{0, "Rar!\x1A\x07\x01\0"sv}}}},
    {{"ACE"}, analyseAce, wholeExtension, anyName, archives, kindArchive, {"ACE"}, {strong, {{7, "**ACE**"}}}},
    {{"CAB"}, analyseCab, wholeExtension, anyName, archives, kindArchive, {"CAB"}, {strong, {{0, "MSCF"}}}},
    {{"7Z"}, analyseSevenZip, wholeExtension, anyName, archives, kindArchive, {"7Z"},
     {strong, {{0, "7z\xBC\xAF\x27\x1C"}}}},
    {{"GZ", "TGZ"}, analyseGzip, wholeExtension, anyName, archives, kindArchive, {"GZIP"},
     {strong, {{0, "\x1F\x8B\x08"}}}},
    {{"BZ2", "BZ", "TBZ", "TB2"}, analyseBzip2, wholeExtension, anyName, archives, kindArchive, {"BZ2"},
     {strong, {{0, "BZh"}}}},
    {{"XZ", "TXZ"}, analyseXz, wholeExtension, anyName, archives, kindArchive, {"XZ"},
     {strong, {{0, "\xFD" "7zXZ\0"sv}}}},
    {{"ZST", "TZS"}, analyseZstd, wholeExtension, anyName, archives, kindArchive, {"ZSTD"},
     {strong, {{0, "\x28\xB5\x2F\xFD"}}}},
    {{"LZ", "TLZ"}, analyseLzip, wholeExtension, anyName, archives, kindArchive, {"LZIP"}, {strong, {{0, "LZIP"}}}},
    {{"LZO", "TZO"}, analyseLzop, wholeExtension, anyName, archives, kindArchive, {"LZO"},
     {strong, {{0, "\x89LZO\0\r\n\x1A\n"sv}}}},
    {{"Z", "TAZ"}, analyseCompress, wholeExtension, bySignatureToo, archives, kindArchive, {"Z"},
     {weak, {{0, "\x1F\x9D"}}}},
    {{"TAR"}, analyseTar, wholeExtension, bySignatureToo, archives, kindArchive, {"TAR"}},
    {{"CPI"}, analyseCpio, wholeExtension, anyName, archives, kindArchive, {"CPIO"},
     {strong, {{0, "0707"}, {0, "\xC7\x71"}, {0, "\x71\xC7"}}}},
    {{"A", "LIB", "DEB", "UDE"}, analyseAr, wholeExtension, anyName, archives, kindArchive, {"AR", "DEB"},
     {strong, {{0, "!<arch>\n"}}}},
    {{"RPM"}, analyseRpm, wholeExtension, anyName, archives, kindArchive, {"RPM"}, {strong, {{0, "\xED\xAB\xEE\xDB"}}}},
    {{"JAR", "APK", "WAR", "EAR", "AAR"}, analyseJavaArchive, wholeExtension, bySignatureToo, archives, kindArchive,
     {"JAR", "APK"}, {strong, {zipLocal}}},
    {{"ISO"}, analyseIso9660, wholeExtension, bySignatureToo, diskImages, kindArchive, {"ISO"},
     {strong, {{0x8001, "CD001"}}}},
    {{"IMG", "IMA", "FLP", "VFD", "DSK"}, analyseFatImage, wholeExtension, bySignatureToo, diskImages, kindArchive,
     {"FAT", "HDI"}, {weak}},
    {{"ADF"}, analyseAdf, wholeExtension, bySignatureToo, diskImages, kindArchive, {"ADF"}, {weak, {{0, "DOS"}}}},
    {{"ELF", "SO", "O", "KO", "OUT", "AXF", "PRX"}, analyseElf, wholeExtension, anyName, programs, kindProgram,
     {"ELF"}, {strong, {{0, "\x7F" "ELF"}}}},
    {{"DYL", "BUN"}, analyseMachO, wholeExtension, anyName, programs, kindProgram, {"MACH", "MACU"},
     {strong, {{0, "\xFE\xED\xFA\xCE"}, {0, "\xFE\xED\xFA\xCF"}, {0, "\xCE\xFA\xED\xFE"}, {0, "\xCF\xFA\xED\xFE"},
               {0, "\xCA\xFE\xBA\xBE"}}}},
    {{"EXE", "DLL"}, analyseDotNet, wholeExtension, byExtensionOnly, programs, kindProgram, {".NET"}},
    {{"CLA"}, analyseJavaClass, wholeExtension, anyName, programs, kindProgram, {"JAVA"},
     {strong, {{0, "\xCA\xFE\xBA\xBE"}}}},
    {{"PYC", "PYO"}, analysePythonBytecode, wholeExtension, bySignatureToo, programs, kindProgram, {"PYC"},
     {weak, {{2, "\r\n"}}}},
    {{"WAS"}, analyseWasm, wholeExtension, anyName, programs, kindProgram, {"WASM"}, {strong, {{0, "\0asm"sv}}}},
    {{"DEX"}, analyseDex, wholeExtension, anyName, programs, kindProgram, {"DEX"}, {strong, {{0, "dex\n"}}}},
    // "#!" and an interpreter's path: no text file starts so by accident.
    {{"SH", "BAS", "KSH", "CSH", "ZSH", "PY", "PL", "RB", "TCL", "LUA", "PHP", "AWK", "SED", "CGI"}, analyseScript,
     wholeExtension, anyName, programs, kindProgram, {"#!"}, {strong, {{0, "#!"}}}},
    {{"PDF"}, analysePdf, wholeExtension, anyName, documents, kindText, {"PDF"}, {strong, {{0, "%PDF-"}}}},
    {{"EPS", "EPI"}, analyseEpsBinary, wholeExtension, anyName, documents, kindText, {"EPS"},
     {strong, {{0, "\xC5\xD0\xD3\xC6"}}}},
    {{"DOC", "XLS", "PPT", "ODT", "ODS", "ODP", "ODG", "OTT", "EPU"}, analyseOfficeDocument, wholeExtension,
     bySignatureToo, documents, kindText, {"DOCX", "XLSX", "PPTX", "ODT", "ODS", "ODP", "ODG", "EPUB"},
     {strong, {zipLocal}}},
    {{"XML", "XSL", "XSD", "RSS", "KML", "GPX", "XHT"}, analyseXml, wholeExtension, bySignatureToo, documents,
     kindText, {"XML"}, {weak}},
    {{"MD", "MKD", "MAR"}, analyseMarkdown, wholeExtension, byExtensionOnly, documents, kindText, {"MD"}},
    {{"TXT"}, analyseUnicodeText, wholeExtension, bySignatureToo, documents, kindText, {"UTF8", "UT16", "PTXT"},
     {weak}},
    {{"WOF"}, analyseWoff, wholeExtension, anyName, fonts, kindFont, {"WOFF", "WOF2"},
     {strong, {{0, "wOFF"}, {0, "wOF2"}}}},
    {{"PCF"}, analysePcf, wholeExtension, anyName, fonts, kindFont, {"PCF"}, {strong, {{0, "\x01" "fcp"}}}},
    {{"BDF"}, analyseBdf, wholeExtension, anyName, fonts, kindFont, {"BDF"}, {strong, {{0, "STARTFONT"}}}},
    {{"PSF", "PSU"}, analysePsf, wholeExtension, bySignatureToo, fonts, kindFont, {"PSF1", "PSF2"},
     {weak, {{0, "\x36\x04"}, {0, "\x72\xB5\x4A\x86"}}}},
    {{"QOI"}, analyseQoi, wholeExtension, anyName, pictures, kindPicture, {"QOI"}, {strong, {{0, "qoif"}}}},
    // A bare code stream starts with two bytes only; the container with a box of twelve.
    {{"JXL"}, analyseJpegXl, wholeExtension, bySignatureToo, pictures, kindPicture, {"JXL"},
     {weak, {{0, "\xFF\x0A"}, {0, "\0\0\0\x0CJXL \r\n\x87\n"sv}}}},
    {{"TTC", "OTC"}, analyseTrueTypeCollection, wholeExtension, anyName, fonts, kindFont, {"TTC"},
     {strong, {{0, "ttcf"}}}},
    {{"SQL", "DB", "DB3", "SDB"}, analyseSqlite, wholeExtension, anyName, tables, kindText, {"SQL3"},
     {strong, {{0, "SQLite format 3\0"sv}}}},
};

// The rows that may fire for an extension, in table order, found once
// instead of comparing the extension with every row's list for every file.
// The table's (extension, row) pairs are sorted into one array, and an
// open-addressed table of the extensions, a power of two in size and at most
// half full, finds an extension's run of them with a multiplication and a
// probe or two. Both are laid out by the compiler from the table.

struct IndexEntry {
    uint32_t key;
    // Position in formats. Sixteen bits are enough as long as the static_assert below holds.
    uint16_t row;
};

// One place of the hash table: an extension and the run of its rows, given as a start and a length
// in the sorted pairs. The defaults make a slot free, so a fresh array is an empty table.
struct Slot {
    // Zero is also the key of an empty extension, so a free slot is known by its count and not by
    // its key.
    uint32_t key = 0;
    // Counts positions in sortedPairs.entries and in indexedRowNumbers alike, since both have the
    // same order.
    uint16_t first = 0;
    uint16_t count = 0;  // 0: a free slot
};

// The length of the pair array, which must be a constant before any pair is made. The row of MOV,
// MP4 and M4V adds three. An extension named twice in a row counts twice, so this is an upper
// limit for the pairs that remain after sortPairs.
constexpr size_t pairCount() {
    size_t pairs = 0;
    for (const FormatRow& row : formats) pairs += row.extensions.size();
    return pairs;
}

// The first `count` pairs, sorted by extension and each extension's rows in
// table order; a row that names an extension twice keeps one pair, so that
// it runs once.
struct SortedPairs {
    // Once duplicates are removed, the places from count on hold leftovers, so readers have to
    // stop at count.
    std::array<IndexEntry, pairCount()> entries{};
    size_t count = 0;
    size_t extensions = 0;
};

// Collects the pairs, sorts them, drops duplicates and counts the distinct extensions, each step
// relying on the one before. If row 5 named DOC and TXT and row 9 named DOC, the sorted pairs
// would be DOC 5, DOC 9, TXT 5, with count 3 and extensions 2.
constexpr SortedPairs sortPairs() {
    SortedPairs sorted;
    for (size_t r = 0; r < std::size(formats); ++r)
        for (std::string_view ext : formats[r].extensions)
            sorted.entries[sorted.count++] = {extensionKey(ext), static_cast<uint16_t>(r)};
    // The row number breaks ties because std::sort does not promise to keep the order of equal
    // elements. Without it the rows of one extension could leave table order, and their analysers
    // would run in another sequence.
    const auto before = [](const IndexEntry& a, const IndexEntry& b) {
        return a.key != b.key ? a.key < b.key : a.row < b.row;
    };
    // count equals pairCount() at this point, so the whole array is filled and sorting up to its
    // end brings in no unset pair.
    std::sort(sorted.entries.begin(), sorted.entries.end(), before);
    const auto same = [](const IndexEntry& a, const IndexEntry& b) { return a.key == b.key && a.row == b.row; };
    // unique removes only equal neighbours, which is why the sort comes before it. It moves the
    // kept pairs to the front and returns their end; the distance from the front is the new count.
    sorted.count = static_cast<size_t>(std::unique(sorted.entries.begin(), sorted.entries.end(), same) -
                                       sorted.entries.begin());
    // A new extension starts at the first pair and wherever the key differs from the one before. k
    // == 0 is tested first so that entries[k - 1] is not read in front of the array.
    for (size_t k = 0; k < sorted.count; ++k)
        if (k == 0 || sorted.entries[k].key != sorted.entries[k - 1].key) ++sorted.extensions;
    return sorted;
}

// As a constexpr variable this is computed while compiling, so an index outside the array in
// sortPairs would stop the build.
constexpr SortedPairs sortedPairs = sortPairs();
// sortPairs and placeExtensions cast row numbers, positions and run lengths to uint16_t. In a
// table grown beyond 65535 the casts would drop bits and lookups would reach the wrong rows; here
// the build stops instead.
static_assert(std::size(formats) <= UINT16_MAX && sortedPairs.count <= UINT16_MAX);

// Twice the slots of the extensions, and at least two, so that the shift stays below 32.
constexpr size_t slotCount = std::bit_ceil(std::max<size_t>(2 * sortedPairs.extensions, 2));
constexpr int hashBits = 32;
// slotCount is a power of two, so countr_zero gives its logarithm. With 200 extensions, for
// example, 400 would be rounded up to 512 slots, the logarithm would be 9 and the shift 23, which
// leaves the nine top bits: a position from 0 to 511.
constexpr int slotShift = hashBits - std::countr_zero(slotCount);
// The factor is odd, so modulo 2^32 different keys have different products. Two keys share a home
// only when the bits that the shift drops were the ones that told them apart.
constexpr uint32_t goldenRatioStep = 0x9E3779B9;  // 2^32 divided by the golden ratio

// The top bits of the key times the step: keys that differ in any byte spread over the slots.
constexpr size_t home(uint32_t key) { return static_cast<uint32_t>(key * goldenRatioStep) >> slotShift; }

// Gives each run of equal keys one slot, starting at its home and stepping to the next slot while
// the place is taken. If two extensions both had home 5, the one with the smaller key would take
// slot 5 and the other slot 6, were that free. rowsOfExtension walks the same path, so home, step
// and wrap must stay the same in both.
constexpr std::array<Slot, slotCount> placeExtensions() {
    std::array<Slot, slotCount> slots{};
    for (size_t first = 0; first < sortedPairs.count;) {
        // The loop below moves last to one past the final pair with this key. It ends at least one
        // beyond first, so a filled slot has a count above 0 and the outer loop advances.
        size_t last = first;
        while (last < sortedPairs.count && sortedPairs.entries[last].key == sortedPairs.entries[first].key) ++last;
        // The mask wraps from the last slot to the first, which works because slotCount is a power
        // of two. There are more slots than extensions, so the probe meets a free one.
        size_t at = home(sortedPairs.entries[first].key);
        while (slots[at].count != 0) at = (at + 1) & (slotCount - 1);
        slots[at] = {sortedPairs.entries[first].key, static_cast<uint16_t>(first), static_cast<uint16_t>(last - first)};
        first = last;
    }
    return slots;
}

constexpr std::array<Slot, slotCount> extensionSlots = placeExtensions();

// The row numbers alone, in the order of the sorted pairs.
constexpr std::array<uint16_t, sortedPairs.count> indexedRowNumbers = [] {
    // The length is count, so the leftovers behind the sorted pairs stay out. Position k here is
    // position k there, which lets a slot's first and count cut out a span of bare row numbers.
    std::array<uint16_t, sortedPairs.count> rows{};
    for (size_t k = 0; k < rows.size(); ++k) rows[k] = sortedPairs.entries[k].row;
    return rows;
}();

// start[b] tells where the rows for byte b begin in rows and start[b + 1] where they end;
// start[256] begins the remainder. bucketEntryCount runs first because the number of entries is a
// template argument and has to be a constant.
constexpr auto signatureBuckets = bucketRows<bucketEntryCount(formats)>(formats);

}  // namespace

// The row numbers that the functions below return are positions in this span. It refers to an
// array with static storage, so it stays valid for the whole run.
std::span<const FormatRow> formatTable() { return formats; }

// For "G", 47h, the rows lie from start[47h] up to start[48h]; equal bounds give an empty span.
// The sum is made in a wider type than uint8_t, so byte FFh reads start[256] and does not wrap to
// start[0].
std::span<const uint16_t> signatureRowsStartingWith(uint8_t b) {
    const auto& k = signatureBuckets;
    return std::span<const uint16_t>(k.rows).subspan(k.start[b], k.start[b + 1u] - k.start[b]);
}

// start[256] also closes the bucket of byte FFh, so this span begins where the last bucket stops
// and runs to the end of rows. A search through the signatures needs both this span and the bucket
// of the file's first byte.
std::span<const uint16_t> signatureRowsTriedAlways() {
    return std::span<const uint16_t>(signatureBuckets.rows).subspan(signatureBuckets.start[256]);
}

size_t signatureBucketsHoldFrom() { return signatureBuckets.magicsEnd; }

// Returns row numbers in table order without copying them. "DLL" gives the row of
// analyseExecutable and then that of analyseDotNet; an extension in no row gives an empty span.
// The comparison is exact, so the caller has to pass capitals as the table spells them.
std::span<const uint16_t> rowsOfExtension(std::string_view ext) {
    // The key has one byte for the length, so a text of 259 characters that begins with GIF would
    // get length 3 and with it the key of "GIF". Longer texts are turned away before that can
    // happen.
    if (ext.size() > extensionMax) return {};
    // An empty extension gives key 0, which no row has, so its search ends at a free slot.
    const uint32_t key = extensionKey(ext);
    // A free slot ends every search: at most half the slots are taken.
    for (size_t at = home(key);; at = (at + 1) & (slotCount - 1)) {
        const Slot& slot = extensionSlots[at];
        if (slot.count == 0) return {};
        // A different key here means that another extension took the slot first, and the search
        // steps on as placeExtensions did. The whole key is compared, so two extensions with the
        // same home do not get each other's rows.
        if (slot.key == key) return std::span<const uint16_t>(indexedRowNumbers).subspan(slot.first, slot.count);
    }
}

// True means only that the header does not rule the row out; the row's analyser still has to
// recognise the file. False means that the header disproves each of the row's magics, or that its
// confirm function refused.
bool signatureMayMatch(const FormatRow& row, const FileWindow& header) {
    const Signature& s = row.signature;
    // A row without magics starts as matched, which leaves the decision to its confirm function;
    // with neither, each header passes.
    bool matched = s.magics.size() == 0;
    for (const Magic& m : s.magics) {
        // Most headers differ from a magic in its first byte: no whole compare is spent on them.
        const bool held = header.holds(m.offset, m.bytes.size());
        // A magic that the header does not hold whole counts as a match, since nothing disproves
        // it: the "CD001" of the ISO row stands at 8001h, far behind a header of at most 256
        // bytes. The test for an empty magic has to come before bytes[0], which an empty text does
        // not have.
        if (!held || m.bytes.empty() ||
            (header.u8(m.offset) == static_cast<uint8_t>(m.bytes[0]) && header.matches(m.offset, m.bytes))) {
            matched = true;
            break;
        }
    }
    // confirm runs only after a match and can still refuse it, as bitmapHeader can for a header
    // that starts with the two letters "BM". It also runs when a magic was merely not held, so it
    // can be given a header shorter than the magic.
    return matched && (!s.confirm || s.confirm(header));
}
