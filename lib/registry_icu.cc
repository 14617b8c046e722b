// SPDX-License-Identifier: MIT
// Encodings converted through ICU, and the single-byte ones that use our own generated tables
// (codecs/table8): those ICU's data lacks, and the DOS code pages, which ICU has only in IBM's
// variant. Each ICU entry names the exact converter of the encoding's common definition: ICU's
// own aliases sometimes point a common name at a vendor variant (its "cp949" is IBM's code
// page 949, not the Windows one that people mean).
#include "codecs/icu.h"
#include "codecs/table8.h"
#include "registry.h"

namespace versyn {

namespace {

#define ICU(name, aliases, icu) \
  { name, aliases, make_icu_decoder, make_icu_encoder, icu, nullptr }
#define TABLE8(name, aliases, table) \
  { name, aliases, make_table8_decoder, make_table8_encoder, nullptr, &table }

// ISO 8859 (part 1 is native).
constexpr const char* iso8859_2[] = {"ISO_8859-2", "ISO8859-2", "ISO_8859-2:1987", "ISO-IR-101",
                                     "LATIN2", "L2", "CSISOLATIN2", nullptr};
constexpr const char* iso8859_3[] = {"ISO_8859-3", "ISO8859-3", "ISO_8859-3:1988", "ISO-IR-109",
                                     "LATIN3", "L3", "CSISOLATIN3", nullptr};
constexpr const char* iso8859_4[] = {"ISO_8859-4", "ISO8859-4", "ISO_8859-4:1988", "ISO-IR-110",
                                     "LATIN4", "L4", "CSISOLATIN4", nullptr};
constexpr const char* iso8859_5[] = {"ISO_8859-5", "ISO8859-5", "ISO_8859-5:1988", "ISO-IR-144",
                                     "CYRILLIC", "CSISOLATINCYRILLIC", nullptr};
constexpr const char* iso8859_6[] = {"ISO_8859-6", "ISO8859-6", "ISO_8859-6:1987", "ISO-IR-127",
                                     "ARABIC", "ECMA-114", "ASMO-708", "CSISOLATINARABIC",
                                     nullptr};
constexpr const char* iso8859_7[] = {"ISO_8859-7", "ISO8859-7", "ISO_8859-7:1987",
                                     "ISO_8859-7:2003", "ISO-IR-126", "GREEK", "GREEK8",
                                     "ECMA-118", "ELOT_928", "CSISOLATINGREEK", nullptr};
constexpr const char* iso8859_8[] = {"ISO_8859-8", "ISO8859-8", "ISO_8859-8:1988", "ISO-IR-138",
                                     "HEBREW", "CSISOLATINHEBREW", nullptr};
constexpr const char* iso8859_9[] = {"ISO_8859-9", "ISO8859-9", "ISO_8859-9:1989", "ISO-IR-148",
                                     "LATIN5", "L5", "CSISOLATIN5", nullptr};
constexpr const char* iso8859_10[] = {"ISO_8859-10", "ISO8859-10", "ISO_8859-10:1992",
                                      "ISO-IR-157", "LATIN6", "L6", "CSISOLATIN6", nullptr};
constexpr const char* iso8859_11[] = {"ISO_8859-11", "ISO8859-11", nullptr};
constexpr const char* iso8859_13[] = {"ISO_8859-13", "ISO8859-13", "ISO-IR-179", "LATIN7", "L7",
                                      nullptr};
constexpr const char* iso8859_14[] = {"ISO_8859-14", "ISO8859-14", "ISO_8859-14:1998",
                                      "ISO-IR-199", "LATIN8", "L8", "ISO-CELTIC", nullptr};
constexpr const char* iso8859_15[] = {"ISO_8859-15", "ISO8859-15", "ISO_8859-15:1998",
                                      "ISO-IR-203", "LATIN-9", "LATIN9", nullptr};
constexpr const char* iso8859_16[] = {"ISO_8859-16", "ISO8859-16", "ISO_8859-16:2001",
                                      "ISO-IR-226", "LATIN10", "L10", nullptr};

// Windows code pages.
constexpr const char* cp1250[] = {"WINDOWS-1250", "MS-EE", nullptr};
constexpr const char* cp1251[] = {"WINDOWS-1251", "MS-CYRL", nullptr};
constexpr const char* cp1252[] = {"WINDOWS-1252", "MS-ANSI", nullptr};
constexpr const char* cp1253[] = {"WINDOWS-1253", "MS-GREEK", nullptr};
constexpr const char* cp1254[] = {"WINDOWS-1254", "MS-TURK", nullptr};
constexpr const char* cp1255[] = {"WINDOWS-1255", "MS-HEBR", nullptr};
constexpr const char* cp1256[] = {"WINDOWS-1256", "MS-ARAB", nullptr};
constexpr const char* cp1257[] = {"WINDOWS-1257", "WINBALTRIM", nullptr};
constexpr const char* cp1258[] = {"WINDOWS-1258", nullptr};
constexpr const char* cp874[] = {"WINDOWS-874", "MS874", nullptr};
constexpr const char* tis620[] = {"TIS620", "TIS620-0", "TIS620.2529-1", "TIS620.2533-0",
                                  nullptr};

// Cyrillic KOI8.
constexpr const char* koi8_r[] = {"CSKOI8R", nullptr};
constexpr const char* koi8_u[] = {"KOI8U", nullptr};

// Macintosh.
constexpr const char* mac_roman[] = {"MAC", "MACROMAN", "MAC-ROMAN", "CSMACINTOSH", nullptr};
constexpr const char* mac_ce[] = {"MAC-CENTRALEUROPE", "MACCE", "MAC-LATIN2", nullptr};
constexpr const char* mac_greek[] = {"MAC-GREEK", nullptr};
constexpr const char* mac_cyrillic[] = {"MAC-CYRILLIC", nullptr};
constexpr const char* mac_turkish[] = {"MAC-TURKISH", nullptr};
constexpr const char* mac_iceland[] = {"MAC-ICELAND", nullptr};
constexpr const char* mac_croatian[] = {"MAC-CROATIAN", nullptr};
constexpr const char* mac_romania[] = {"MAC-ROMANIA", "MACROMANIAN", nullptr};

// DOS code pages.
constexpr const char* cp437[] = {"IBM437", "437", "CSPC8CODEPAGE437", nullptr};
constexpr const char* cp720[] = {"IBM720", "DOS-720", nullptr};
constexpr const char* cp737[] = {"IBM737", "737", nullptr};
constexpr const char* cp775[] = {"IBM775", "775", "CSPC775BALTIC", nullptr};
constexpr const char* cp850[] = {"IBM850", "850", "CSPC850MULTILINGUAL", nullptr};
constexpr const char* cp852[] = {"IBM852", "852", "CSPCP852", nullptr};
constexpr const char* cp855[] = {"IBM855", "855", "CSIBM855", nullptr};
constexpr const char* cp856[] = {"IBM856", "856", nullptr};
constexpr const char* cp857[] = {"IBM857", "857", "CSIBM857", nullptr};
constexpr const char* cp858[] = {"IBM858", "IBM00858", "858", nullptr};
constexpr const char* cp860[] = {"IBM860", "860", "CSIBM860", nullptr};
constexpr const char* cp861[] = {"IBM861", "861", "CP-IS", "CSIBM861", nullptr};
constexpr const char* cp862[] = {"IBM862", "862", "CSPC862LATINHEBREW", nullptr};
constexpr const char* cp863[] = {"IBM863", "863", "CSIBM863", nullptr};
constexpr const char* cp864[] = {"IBM864", "864", "CSIBM864", nullptr};
constexpr const char* cp865[] = {"IBM865", "865", "CSIBM865", nullptr};
constexpr const char* cp866[] = {"IBM866", "866", "CSIBM866", nullptr};
constexpr const char* cp869[] = {"IBM869", "869", "CP-GR", "CSIBM869", nullptr};
constexpr const char* cp1125[] = {"IBM1125", "RUSCII", nullptr};

// EBCDIC.
constexpr const char* cp037[] = {"IBM037", "IBM-037", "EBCDIC-CP-US", "EBCDIC-CP-CA",
                                 "EBCDIC-CP-WT", "EBCDIC-CP-NL", "CSIBM037", nullptr};
constexpr const char* cp273[] = {"IBM273", "CSIBM273", nullptr};
constexpr const char* cp424[] = {"IBM424", "EBCDIC-CP-HE", "CSIBM424", nullptr};
constexpr const char* cp500[] = {"IBM500", "EBCDIC-CP-BE", "EBCDIC-CP-CH", "CSIBM500", nullptr};
constexpr const char* cp875[] = {"IBM875", nullptr};
constexpr const char* cp1026[] = {"IBM1026", "CSIBM1026", nullptr};
constexpr const char* cp1047[] = {"IBM1047", "IBM-1047", nullptr};
constexpr const char* cp1140[] = {"IBM1140", "IBM01140", "CCSID01140", nullptr};

// Chinese.
constexpr const char* gb18030[] = {nullptr};
constexpr const char* euc_tw[] = {"EUCTW", "CSEUCTW", nullptr};

// Unicode, the one form without a codec of its own.
constexpr const char* utf7[] = {"UNICODE-1-1-UTF-7", "CSUNICODE11UTF7", nullptr};

}  // namespace

const Encoding icu_encodings[] = {
    ICU("ISO-8859-2", iso8859_2, "ibm-912_P100-1995"),
    ICU("ISO-8859-3", iso8859_3, "ibm-913_P100-2000"),
    ICU("ISO-8859-4", iso8859_4, "ibm-914_P100-1995"),
    ICU("ISO-8859-5", iso8859_5, "ibm-915_P100-1995"),
    ICU("ISO-8859-6", iso8859_6, "ibm-1089_P100-1995"),
    ICU("ISO-8859-7", iso8859_7, "ibm-9005_X110-2007"),
    ICU("ISO-8859-8", iso8859_8, "ibm-5012_P100-1999"),
    ICU("ISO-8859-9", iso8859_9, "ibm-920_P100-1995"),
    ICU("ISO-8859-10", iso8859_10, "iso-8859_10-1998"),
    ICU("ISO-8859-11", iso8859_11, "iso-8859_11-2001"),
    ICU("ISO-8859-13", iso8859_13, "ibm-921_P100-1995"),
    ICU("ISO-8859-14", iso8859_14, "iso-8859_14-1998"),
    ICU("ISO-8859-15", iso8859_15, "ibm-923_P100-1998"),
    TABLE8("ISO-8859-16", iso8859_16, table8_iso8859_16),

    ICU("CP1250", cp1250, "ibm-5346_P100-1998"),
    ICU("CP1251", cp1251, "ibm-5347_P100-1998"),
    ICU("CP1252", cp1252, "ibm-5348_P100-1997"),
    ICU("CP1253", cp1253, "ibm-5349_P100-1998"),
    ICU("CP1254", cp1254, "ibm-5350_P100-1998"),
    ICU("CP1255", cp1255, "ibm-9447_P100-2002"),
    ICU("CP1256", cp1256, "ibm-9448_X100-2005"),
    ICU("CP1257", cp1257, "ibm-9449_P100-2002"),
    ICU("CP1258", cp1258, "ibm-5354_P100-1998"),
    ICU("CP874", cp874, "windows-874-2000"),
    TABLE8("TIS-620", tis620, table8_tis620),

    ICU("KOI8-R", koi8_r, "ibm-878_P100-1996"),
    ICU("KOI8-U", koi8_u, "ibm-1168_P100-2002"),

    ICU("MACINTOSH", mac_roman, "macos-0_2-10.2"),
    ICU("MACCENTRALEUROPE", mac_ce, "macos-29-10.2"),
    ICU("MACGREEK", mac_greek, "macos-6_2-10.4"),
    ICU("MACCYRILLIC", mac_cyrillic, "macos-7_3-10.2"),
    ICU("MACTURKISH", mac_turkish, "macos-35-10.2"),
    TABLE8("MACICELAND", mac_iceland, table8_mac_iceland),
    TABLE8("MACCROATIAN", mac_croatian, table8_mac_croatian),
    TABLE8("MACROMANIA", mac_romania, table8_mac_romania),

    TABLE8("CP437", cp437, table8_cp437),
    TABLE8("CP720", cp720, table8_cp720),
    TABLE8("CP737", cp737, table8_cp737),
    TABLE8("CP775", cp775, table8_cp775),
    TABLE8("CP850", cp850, table8_cp850),
    TABLE8("CP852", cp852, table8_cp852),
    TABLE8("CP855", cp855, table8_cp855),
    TABLE8("CP856", cp856, table8_cp856),
    TABLE8("CP857", cp857, table8_cp857),
    TABLE8("CP858", cp858, table8_cp858),
    TABLE8("CP860", cp860, table8_cp860),
    TABLE8("CP861", cp861, table8_cp861),
    TABLE8("CP862", cp862, table8_cp862),
    TABLE8("CP863", cp863, table8_cp863),
    TABLE8("CP864", cp864, table8_cp864),
    TABLE8("CP865", cp865, table8_cp865),
    TABLE8("CP866", cp866, table8_cp866),
    TABLE8("CP869", cp869, table8_cp869),
    TABLE8("CP1125", cp1125, table8_cp1125),

    ICU("CP037", cp037, "ibm-37_P100-1995"),
    ICU("CP273", cp273, "ibm-273_P100-1995"),
    ICU("CP424", cp424, "ibm-424_P100-1995"),
    ICU("CP500", cp500, "ibm-500_P100-1995"),
    ICU("CP875", cp875, "ibm-875_P100-1995"),
    ICU("CP1026", cp1026, "ibm-1026_P100-1995"),
    ICU("CP1047", cp1047, "ibm-1047_P100-1995"),
    ICU("CP1140", cp1140, "ibm-1140_P100-1997"),

    ICU("GB18030", gb18030, "gb18030"),
    ICU("EUC-TW", euc_tw, "euc-tw-2014"),

    ICU("UTF-7", utf7, "UTF-7"),
};
const size_t icu_encodings_count = sizeof icu_encodings / sizeof icu_encodings[0];

}  // namespace versyn
