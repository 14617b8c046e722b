// SPDX-License-Identifier: MIT
// Encodings converted through ICU, and the single-byte ones that use our own generated tables
// (codecs/table8): those ICU's data lacks, and the DOS code pages, which ICU has only in IBM's
// variant, or in another vendor's. Each ICU entry names the exact converter of the encoding's
// common definition: ICU's own aliases sometimes point a common name at a vendor variant (its
// "cp949" is IBM's code page 949, not the Windows one that people mean). The names are in
// names/names.txt; the ICU converters that no entry here uses have generated entries
// (names/icu_more.cc).
#include "codecs/icu.h"
#include "codecs/table8.h"
#include "registry.h"

namespace versyn {

namespace {

#define ICU(name, icu) { name, make_icu_decoder, make_icu_encoder, icu, nullptr }
#define TABLE8(name, table) { name, make_table8_decoder, make_table8_encoder, nullptr, &table }

}  // namespace

const Encoding icu_encodings[] = {
    ICU("ISO-8859-2", "ibm-912_P100-1995"),
    ICU("ISO-8859-3", "ibm-913_P100-2000"),
    ICU("ISO-8859-4", "ibm-914_P100-1995"),
    ICU("ISO-8859-5", "ibm-915_P100-1995"),
    ICU("ISO-8859-6", "ibm-1089_P100-1995"),
    ICU("ISO-8859-7", "ibm-9005_X110-2007"),
    ICU("ISO-8859-8", "ibm-5012_P100-1999"),
    ICU("ISO-8859-9", "ibm-920_P100-1995"),
    ICU("ISO-8859-10", "iso-8859_10-1998"),
    ICU("ISO-8859-11", "iso-8859_11-2001"),
    ICU("ISO-8859-13", "ibm-921_P100-1995"),
    ICU("ISO-8859-14", "iso-8859_14-1998"),
    ICU("ISO-8859-15", "ibm-923_P100-1998"),
    TABLE8("ISO-8859-16", table8_iso8859_16),

    ICU("CP1250", "ibm-5346_P100-1998"),
    ICU("CP1251", "ibm-5347_P100-1998"),
    ICU("CP1252", "ibm-5348_P100-1997"),
    ICU("CP1253", "ibm-5349_P100-1998"),
    ICU("CP1254", "ibm-5350_P100-1998"),
    ICU("CP1255", "ibm-9447_P100-2002"),
    ICU("CP1256", "ibm-9448_X100-2005"),
    ICU("CP1257", "ibm-9449_P100-2002"),
    ICU("CP1258", "ibm-5354_P100-1998"),
    ICU("CP874", "windows-874-2000"),
    TABLE8("TIS-620", table8_tis620),

    ICU("KOI8-R", "ibm-878_P100-1996"),
    ICU("KOI8-U", "ibm-1168_P100-2002"),
    TABLE8("KOI8-T", table8_koi8_t),
    TABLE8("PT154", table8_ptcp154),
    TABLE8("RK1048", table8_kz1048),

    ICU("MACINTOSH", "macos-0_2-10.2"),
    ICU("MACCENTRALEUROPE", "macos-29-10.2"),
    ICU("MACGREEK", "macos-6_2-10.4"),
    ICU("MACCYRILLIC", "macos-7_3-10.2"),
    ICU("MACTURKISH", "macos-35-10.2"),
    TABLE8("MACICELAND", table8_mac_iceland),
    TABLE8("MACCROATIAN", table8_mac_croatian),
    TABLE8("MACROMANIA", table8_mac_romania),
    TABLE8("MACARABIC", table8_mac_arabic),
    TABLE8("MACFARSI", table8_mac_farsi),
    TABLE8("MACHEBREW", table8_mac_hebrew),
    TABLE8("MACTHAI", table8_mac_thai),
    TABLE8("MACCELTIC", table8_mac_celtic),
    TABLE8("MACGAELIC", table8_mac_gaelic),
    TABLE8("MACINUIT", table8_mac_inuit),
    TABLE8("MACSYMBOL", table8_mac_symbol),
    TABLE8("MACDINGBATS", table8_mac_dingbats),

    TABLE8("CP437", table8_cp437),
    TABLE8("CP720", table8_cp720),
    TABLE8("CP737", table8_cp737),
    TABLE8("CP775", table8_cp775),
    TABLE8("CP850", table8_cp850),
    TABLE8("CP852", table8_cp852),
    TABLE8("CP855", table8_cp855),
    TABLE8("CP856", table8_cp856),
    TABLE8("CP857", table8_cp857),
    TABLE8("CP858", table8_cp858),
    TABLE8("CP860", table8_cp860),
    TABLE8("CP861", table8_cp861),
    TABLE8("CP862", table8_cp862),
    TABLE8("CP863", table8_cp863),
    TABLE8("CP864", table8_cp864),
    TABLE8("CP865", table8_cp865),
    TABLE8("CP866", table8_cp866),
    TABLE8("CP869", table8_cp869),
    TABLE8("CP1125", table8_cp1125),
    TABLE8("CP1006", table8_cp1006),
    TABLE8("HP-ROMAN8", table8_hp_roman8),
    TABLE8("PALMOS", table8_palmos),
    TABLE8("ATARIST", table8_atarist),

    TABLE8("VISCII", table8_viscii),
    TABLE8("TCVN", table8_tcvn),
    TABLE8("ARMSCII-8", table8_armscii8),
    TABLE8("MULELAO-1", table8_mulelao),

    ICU("CP037", "ibm-37_P100-1995"),
    ICU("CP273", "ibm-273_P100-1995"),
    ICU("CP424", "ibm-424_P100-1995"),
    ICU("CP500", "ibm-500_P100-1995"),
    ICU("CP875", "ibm-875_P100-1995"),
    ICU("CP1026", "ibm-1026_P100-1995"),
    ICU("CP1047", "ibm-1047_P100-1995"),
    ICU("CP1140", "ibm-1140_P100-1997"),

    ICU("EUC-TW", "euc-tw-2014"),
};
const size_t icu_encodings_count = sizeof icu_encodings / sizeof icu_encodings[0];

}  // namespace versyn
