// SPDX-License-Identifier: MIT
// Every encoding that Python has a codec for against that codec, an independent reference,
// on their shared repertoire: each character Python maps both ways must encode to Python's
// bytes and decode back from them; and every code of the CJK code pages decodes as Python
// decodes it. What still differs is a known difference between vendor tables, listed below
// with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "iconv.h"
#include "text.h"

namespace {

using testing_support::hex;
using testing_support::machine32;
using testing_support::unhex;

// How pyref.py draws its reference: sb (every byte), mb (every character), st (every
// character alone, escapes and return to the initial state included).
struct Reference {
  const char* kind;
  const char* name;
  const char* codec;
};

const Reference kReferences[] = {
    {"sb", "ISO-8859-2", "iso8859_2"},      {"sb", "ISO-8859-3", "iso8859_3"},
    {"sb", "ISO-8859-4", "iso8859_4"},      {"sb", "ISO-8859-5", "iso8859_5"},
    {"sb", "ISO-8859-6", "iso8859_6"},      {"sb", "ISO-8859-7", "iso8859_7"},
    {"sb", "ISO-8859-8", "iso8859_8"},      {"sb", "ISO-8859-9", "iso8859_9"},
    {"sb", "ISO-8859-10", "iso8859_10"},    {"sb", "ISO-8859-11", "iso8859_11"},
    {"sb", "ISO-8859-13", "iso8859_13"},    {"sb", "ISO-8859-14", "iso8859_14"},
    {"sb", "ISO-8859-15", "iso8859_15"},    {"sb", "ISO-8859-16", "iso8859_16"},
    {"sb", "CP1250", "cp1250"},             {"sb", "CP1251", "cp1251"},
    {"sb", "CP1252", "cp1252"},             {"sb", "CP1253", "cp1253"},
    {"sb", "CP1254", "cp1254"},             {"sb", "CP1255", "cp1255"},
    {"sb", "CP1256", "cp1256"},             {"sb", "CP1257", "cp1257"},
    {"sb", "CP1258", "cp1258"},             {"sb", "CP874", "cp874"},
    {"sb", "TIS-620", "tis_620"},
    {"sb", "KOI8-R", "koi8_r"},             {"sb", "KOI8-U", "koi8_u"},
    {"sb", "MACINTOSH", "mac_roman"},       {"sb", "MACCENTRALEUROPE", "mac_latin2"},
    {"sb", "MACGREEK", "mac_greek"},        {"sb", "MACCYRILLIC", "mac_cyrillic"},
    {"sb", "MACTURKISH", "mac_turkish"},    {"sb", "MACICELAND", "mac_iceland"},
    {"sb", "MACCROATIAN", "mac_croatian"},  {"sb", "MACROMANIA", "mac_romanian"},
    {"sb", "CP437", "cp437"},               {"sb", "CP720", "cp720"},
    {"sb", "CP737", "cp737"},               {"sb", "CP775", "cp775"},
    {"sb", "CP850", "cp850"},               {"sb", "CP852", "cp852"},
    {"sb", "CP855", "cp855"},               {"sb", "CP856", "cp856"},
    {"sb", "CP857", "cp857"},               {"sb", "CP858", "cp858"},
    {"sb", "CP860", "cp860"},               {"sb", "CP861", "cp861"},
    {"sb", "CP862", "cp862"},               {"sb", "CP863", "cp863"},
    {"sb", "CP864", "cp864"},               {"sb", "CP865", "cp865"},
    {"sb", "CP866", "cp866"},               {"sb", "CP869", "cp869"},
    {"sb", "CP1125", "cp1125"},             {"sb", "CP037", "cp037"},
    {"sb", "CP1006", "cp1006"},             {"sb", "KOI8-T", "koi8_t"},
    {"sb", "RK1048", "kz1048"},             {"sb", "PT154", "ptcp154"},
    {"sb", "MACARABIC", "mac_arabic"},      {"sb", "MACFARSI", "mac_farsi"},
    {"sb", "HP-ROMAN8", "hp_roman8"},       {"sb", "PALMOS", "palmos"},
    {"sb", "CP273", "cp273"},               {"sb", "CP424", "cp424"},
    {"sb", "CP500", "cp500"},               {"sb", "CP875", "cp875"},
    {"sb", "CP1026", "cp1026"},             {"sb", "CP1140", "cp1140"},
    {"mb", "EUC-JP", "euc_jp"},             {"mb", "SHIFT_JIS", "shift_jis"},
    {"mb", "CP932", "cp932"},               {"st", "ISO-2022-JP", "iso2022_jp"},
    {"mb", "EUC-JISX0213", "euc_jis_2004"}, {"mb", "SHIFT_JISX0213", "shift_jis_2004"},
    {"st", "ISO-2022-JP-3", "iso2022_jp_3"}, {"st", "ISO-2022-JP-2004", "iso2022_jp_2004"},
    {"st", "ISO-2022-JP-1", "iso2022_jp_1"}, {"st", "ISO-2022-JP-2", "iso2022_jp_2"},
    {"mb", "GB2312", "gb2312"},             {"mb", "GBK", "gbk"},
    {"mb", "GB18030", "gb18030"},           {"st", "HZ", "hz"},
    {"mb", "BIG5", "big5"},                 {"mb", "CP950", "cp950"},
    {"mb", "BIG5-HKSCS", "big5hkscs"},      {"mb", "EUC-KR", "euc_kr"},
    {"mb", "CP949", "cp949"},               {"mb", "JOHAB", "johab"},
    {"st", "ISO-2022-KR", "iso2022_kr"},
    {"st", "UTF-7", "utf_7"},
    // Our own codecs.
    {"sb", "ASCII", "ascii"},               {"sb", "ISO-8859-1", "latin_1"},
    {"mb", "UTF-8", "utf_8"},               {"mb", "UTF-16BE", "utf_16_be"},
    {"mb", "UTF-16LE", "utf_16_le"},        {"mb", "UTF-32BE", "utf_32_be"},
    {"mb", "UTF-32LE", "utf_32_le"},
};

// Encodings that Python has no codec for; they are checked by the known-text tests only.
//   CP1047, EUC-TW, ISO-2022-CN, ISO-2022-CN-EXT, and the encodings that only ICU has (IBM's
// variants, ISCII, SCSU, BOCU-1, LMBCS, ...), which icu_more_test.cc checks against ICU.
// UTF-16 and UTF-32 with a byte-order mark are left out: Python writes the machine's order,
// we write big-endian; their own tests cover them.

// A range of characters, of Python's byte sequences or of ours (their first four bytes read
// as one big-endian number), in which our mapping and Python's may differ.
enum Key { kChar, kPython, kOurs };
struct KnownDifference {
  const char* name;
  Key key;
  uint32_t first, last;
  const char* reason;
};

const KnownDifference kKnown[] = {
    {"CP273", kChar, 0x203E, 0x203E, "IBM maps 0xBC to U+00AF, Python to U+203E"},
    {"CP424", kChar, 0x00AF, 0x00B7, "IBM's 0xB3 and 0xBC are U+2022 and U+203E"},
    {"CP875", kChar, 0x001A, 0x001A, "IBM's table has no 0xFD; U+001A is SUB (0x3F)"},
    {"CP1026", kChar, 0x00AA, 0x00AA, "IBM's 2007 table maps 0x9A to U+20BA (lira sign)"},
    // Python writes ASCII punctuation and space as their right-to-left duplicates.
    {"MACARABIC", kChar, 0x0020, 0x007D, "ASCII characters keep their ASCII bytes"},
    {"MACFARSI", kChar, 0x0020, 0x007D, "ASCII characters keep their ASCII bytes"},
    // JIS X 0208 has Microsoft's characters (CP932's) for a few symbols in every Japanese
    // encoding; Python's shift_jis and euc_jp have the JIS ones.
    {"EUC-JP", kChar, 0x00A2, 0x00AC, "0xA1F1, 0xA1F2, 0xA2CC are U+FFE0, U+FFE1, U+FFE2"},
    {"EUC-JP", kChar, 0x2016, 0x2016, "0xA1C2 is U+2225"},
    {"EUC-JP", kChar, 0x2212, 0x2212, "0xA1DD is U+FF0D"},
    {"EUC-JP", kChar, 0x301C, 0x301C, "0xA1C1 is U+FF5E"},
    {"SHIFT_JIS", kChar, 0x00A2, 0x00AC, "0x8191, 0x8192, 0x81CA are U+FFE0, U+FFE1, U+FFE2"},
    {"SHIFT_JIS", kChar, 0x2016, 0x2016, "0x8161 is U+2225"},
    {"SHIFT_JIS", kChar, 0x2212, 0x2212, "0x817C is U+FF0D"},
    {"SHIFT_JIS", kChar, 0x301C, 0x301C, "0x8160 is U+FF5E"},
    // EUC-JISX0213, SHIFT_JISX0213, ISO-2022-JP-3 and -JP-2004 read JIS X 0208 as JIS X 0213
    // does, as Python does. Python's shift_jis_2004 also reads 0x5C and 0x7E as U+00A5 and
    // U+203E, and writes U+005C and U+007E as 0x815F and 0x81B0; here ASCII is ASCII, and ¥ and
    // ‾ go one way to JIS X 0213's YEN SIGN and OVERLINE (read as their fullwidth forms).
    {"SHIFT_JISX0213", kChar, 0x005C, 0x005C, "U+005C is 0x5C"},
    {"SHIFT_JISX0213", kChar, 0x007E, 0x007E, "U+007E is 0x7E"},
    {"SHIFT_JISX0213", kChar, 0x00A5, 0x00A5, "0x5C is U+005C; U+00A5 writes 0x818F one way"},
    {"SHIFT_JISX0213", kChar, 0x203E, 0x203E, "0x7E is U+007E; U+203E writes 0x8150 one way"},
    // ISO-2022-JP, -1 and -2 share JIS X 0208 with CP932 (Microsoft's characters for a few
    // symbols); Python's codecs have the JIS ones.
    {"ISO-2022-JP", kChar, 0x00A2, 0x00AC, "JIS X 0208 0x2171, 0x2172, 0x224C: fullwidth forms"},
    {"ISO-2022-JP", kChar, 0x2016, 0x2016, "JIS X 0208 0x2142 is U+2225"},
    {"ISO-2022-JP", kChar, 0x2212, 0x2212, "JIS X 0208 0x215D is U+FF0D"},
    {"ISO-2022-JP", kChar, 0x301C, 0x301C, "JIS X 0208 0x2141 is U+FF5E"},
    {"ISO-2022-JP-1", kChar, 0x00A2, 0x00AC, "JIS X 0208 0x2171, 0x2172, 0x224C: fullwidth forms"},
    {"ISO-2022-JP-1", kChar, 0x2016, 0x2016, "JIS X 0208 0x2142 is U+2225"},
    {"ISO-2022-JP-1", kChar, 0x2212, 0x2212, "JIS X 0208 0x215D is U+FF0D"},
    {"ISO-2022-JP-1", kChar, 0x301C, 0x301C, "JIS X 0208 0x2141 is U+FF5E"},
    {"ISO-2022-JP-2", kChar, 0x00A2, 0x00AC, "JIS X 0208 0x2171, 0x2172, 0x224C: fullwidth forms"},
    {"ISO-2022-JP-2", kChar, 0x2016, 0x2016, "JIS X 0208 0x2142 is U+2225"},
    {"ISO-2022-JP-2", kChar, 0x2212, 0x2212, "JIS X 0208 0x215D is U+FF0D"},
    {"ISO-2022-JP-2", kChar, 0x301C, 0x301C, "JIS X 0208 0x2141 is U+FF5E"},
    {"ISO-2022-JP-2", kChar, 0x2225, 0x2225, "U+2225 written as JIS X 0208 0x2142"},
    {"ISO-2022-JP-2", kChar, 0xFF0D, 0xFFE2, "fullwidth forms written as JIS X 0208 symbols"},
    // HZ has GB 2312 with GBK's characters; Python's HZ has those of its GB 2312.
    {"HZ", kChar, 0x2015, 0x2015, "GB 2312 0x212A is U+2014"},
    {"HZ", kChar, 0x30FB, 0x30FB, "GB 2312 0x2124 is U+00B7"},
    // GB 2312 has GBK's characters in every Simplified Chinese encoding; Python's gb2312
    // has others for two symbols.
    {"GB2312", kChar, 0x2015, 0x2015, "0xA1AA is U+2014"},
    {"GB2312", kChar, 0x30FB, 0x30FB, "0xA1A4 is U+00B7"},
    {"GB18030", kChar, 0x1E3F, 0x1E3F, "GB18030-2005 moved U+1E3F to 0xA8BC (Python: 2000)"},
    {"GB18030", kChar, 0xE7C7, 0xE7C7, "GB18030-2005: 0xA8BC is U+1E3F, U+E7C7 four bytes"},
    // Big5 has CP950's characters in every Traditional Chinese encoding; Python's big5 and
    // big5hkscs have others for a few symbols.
    {"BIG5", kPython, 0xA145, 0xA14E, "0xA145 is U+2027, 0xA14E U+FE51"},
    {"BIG5", kPython, 0xA1C2, 0xA1F3, "0xA1C2 U+00AF, 0xA1E3 U+FF5E, 0xA1F2/F3 U+2295/2299"},
    {"BIG5", kPython, 0xA241, 0xA247, "0xA241/42 slashes, 0xA244..47 fullwidth yen, cent, pound"},
    {"BIG5-HKSCS", kPython, 0xA145, 0xA247, "Big5 symbols as in Python's Big5, not Microsoft's"},
};

// Codes of the native CJK code pages that we decode otherwise than Python's codec of the same
// name does (read as a big-endian number).
struct CodeDifference {
  const char* name;
  uint32_t first, last;
  const char* reason;
};
const CodeDifference kCodesDiffer[] = {
    // JIS X 0208 has CP932's characters in every Japanese encoding.
    {"SHIFT_JIS", 0x8160, 0x8161, "0x2141, 0x2142 are U+FF5E, U+2225 (Python U+301C, U+2016)"},
    {"SHIFT_JIS", 0x817C, 0x817C, "0x215D is U+FF0D (Python U+2212)"},
    {"SHIFT_JIS", 0x8191, 0x8192, "0x2171, 0x2172 are U+FFE0, U+FFE1 (Python U+00A2, U+00A3)"},
    {"SHIFT_JIS", 0x81CA, 0x81CA, "0x224C is U+FFE2 (Python U+00AC)"},
    {"EUC-JP", 0xA1C1, 0xA1C2, "0x2141, 0x2142 are U+FF5E, U+2225 (Python U+301C, U+2016)"},
    {"EUC-JP", 0xA1DD, 0xA1DD, "0x215D is U+FF0D (Python U+2212)"},
    {"EUC-JP", 0xA1F1, 0xA1F2, "0x2171, 0x2172 are U+FFE0, U+FFE1 (Python U+00A2, U+00A3)"},
    {"EUC-JP", 0xA2CC, 0xA2CC, "0x224C is U+FFE2 (Python U+00AC)"},
    // JIS X 0213 reads JIS X 0208 as Python does, but SHIFT_JISX0213 keeps ASCII.
    {"SHIFT_JISX0213", 0x815F, 0x815F, "0x2140 is U+FF3C as in EUC (Python: U+005C)"},
    {"SHIFT_JISX0213", 0x81B0, 0x81B0, "0x2232 is U+FF5E as in EUC (Python: U+007E)"},
    // A katakana byte and 0x5C or 0x7E: ASCII is ASCII (Python U+00A5, U+203E).
    {"SHIFT_JISX0213", 0xA15C, 0xDF7E, "a kana and ASCII 0x5C or 0x7E (Python U+00A5, U+203E)"},
    // KS X 1001 as CP949 reads it: Python's euc_kr takes the Hangul filler only as the start
    // of an eight-byte composed syllable.
    {"EUC-KR", 0xA4D4, 0xA4D4, "0xA4D4 is U+3164 HANGUL FILLER"},
    // GB 2312 has GBK's characters in every Simplified Chinese encoding.
    {"GB2312", 0xA1A4, 0xA1A4, "0xA1A4 is U+00B7 (Python U+30FB)"},
    {"GB2312", 0xA1AA, 0xA1AA, "0xA1AA is U+2014 (Python U+2015)"},
    {"GBK", 0x80, 0x80, "the euro sign of Microsoft's code page 936, which Python's gbk lacks"},
    // Big5 has CP950's characters in every Traditional Chinese encoding.
    {"BIG5", 0xA145, 0xA247, "symbols: CP950's (U+2027, U+FE51, U+00AF, U+FF5E, U+2295, ...)"},
    {"BIG5-HKSCS", 0xA145, 0xA247, "symbols: CP950's (U+2027, U+FE51, U+00AF, U+FF5E, ...)"},
};

// The strict code pages read their vendor superset's codes that their own set (and Python's
// strict codec) lacks, one way: such a code reads as Python's codec of the first superset
// listed for its range that reads it. EUC-JP's codes are looked up at CP932's code for the
// same row and cell.
struct OneWayRead {
  const char* name;
  uint32_t first, last;
  unsigned trail_lo, trail_hi;  // of the codes in FIRST..LAST
  const char* superset;  // ours, as the reference names it
  bool sjis_form;
  const char* reason;
};
const OneWayRead kOneWay[] = {
    {"SHIFT_JIS", 0x8740, 0x879F, 0x40, 0xFC, "CP932", false, "NEC row 13"},
    {"SHIFT_JIS", 0xED40, 0xEEFC, 0x40, 0xFC, "CP932", false, "NEC's selection of IBM's"},
    {"SHIFT_JIS", 0xFA40, 0xFC4B, 0x40, 0xFC, "CP932", false, "IBM's extensions"},
    {"EUC-JP", 0xADA1, 0xADFE, 0xA1, 0xFE, "CP932", true, "NEC row 13"},
    {"EUC-JP", 0xF9A1, 0xFCFE, 0xA1, 0xFE, "CP932", true, "NEC's selection of IBM's (rows 89-92)"},
    {"EUC-KR", 0x8141, 0xA0FE, 0x41, 0xFE, "CP949", false, "CP949's added Hangul"},
    {"EUC-KR", 0xA141, 0xC6A0, 0x41, 0xA0, "CP949", false, "CP949's added Hangul"},
    {"GB2312", 0x8140, 0xFEFE, 0x40, 0xFE, "GBK", false, "GBK's two-byte codes"},
    {"BIG5", 0x8140, 0xFEFE, 0x40, 0xFE, "CP950", false, "CP950's additions"},
    {"BIG5", 0x8140, 0xFEFE, 0x40, 0xFE, "BIG5-HKSCS", false, "HKSCS codes CP950 lacks"},
};

std::string sjis_of_euc(const std::string& euc) {
  const unsigned b1 = static_cast<unsigned char>(euc[0]) & 0x7F;
  const unsigned b2 = static_cast<unsigned char>(euc[1]) & 0x7F;
  unsigned s1 = ((b1 - 0x21) >> 1) + 0x81;
  if (s1 > 0x9F) s1 += 0x40;
  const unsigned s2 = (b1 & 1) ? b2 + 0x1F + (b2 >= 0x60) : b2 + 0x7E;
  return {static_cast<char>(s1), static_cast<char>(s2)};
}

// Converts IN whole with CD from its initial state, closing with the return to the initial
// state; false when the conversion fails anywhere.
bool convert(iconv_t cd, const std::string& in, std::string* out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buf[256];
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = buf;
  size_t ol = sizeof buf;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return false;
  if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return false;
  out->assign(buf, op);
  return true;
}

uint32_t as_number(const std::string& bytes) {
  uint32_t v = 0;
  for (unsigned char b : bytes.substr(0, 4)) v = v << 8 | b;
  return v;
}

const KnownDifference* known(const std::string& name, char32_t c, const std::string& python,
                             const std::string& ours) {
  for (const KnownDifference& k : kKnown) {
    const uint32_t v = k.key == kChar ? c : as_number(k.key == kPython ? python : ours);
    if (name == k.name && v >= k.first && v <= k.last) return &k;
  }
  return nullptr;
}

std::string describe(char32_t c, const std::string& python, bool can_encode,
                     const std::string& ours, bool can_decode, const std::string& chars) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  std::string d = std::string("\n  ") + buf + " python " + hex(python) + ", ours " +
                  (can_encode ? hex(ours) : std::string("(none)")) + ", ours decodes to ";
  if (!can_decode) return d + "(error)";
  for (size_t i = 0; i + 4 <= chars.size(); i += 4) {
    uint32_t u;
    std::memcpy(&u, chars.data() + i, 4);
    std::snprintf(buf, sizeof buf, "U+%04X ", u);
    d += buf;
  }
  return d;
}

TEST(PythonCrossCheck, SharedRepertoireAgrees) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  std::string cmd = std::string("python3 ") + TEST_SOURCE_DIR + "/lib_icu/pyref.py";
  for (const Reference& r : kReferences) cmd += std::string(" ") + r.kind + ":" + r.name + ":" + r.codec;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  // Per encoding: each character with Python's bytes, then other bytes that decode to it.
  std::map<std::string, std::vector<std::pair<char32_t, std::vector<std::string>>>> refs;
  std::vector<std::pair<char32_t, std::vector<std::string>>>* cur = nullptr;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    std::string l(line);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    if (l.rfind("= ", 0) == 0) {
      cur = &refs[l.substr(2)];
      continue;
    }
    ASSERT_NE(cur, nullptr) << l;
    std::istringstream fields(l);
    std::string cp, b;
    fields >> cp;
    std::vector<std::string> seqs;
    while (fields >> b) seqs.push_back(unhex(b));
    cur->emplace_back(static_cast<char32_t>(std::stoul(cp, nullptr, 16)), seqs);
  }
  ASSERT_EQ(pclose(p), 0) << cmd;

  // Stateful encodings may encode a character otherwise than Python does (another
  // character set, a header once per text): those bytes go back to Python to decode.
  struct Deferred {
    std::string name, codec;
    char32_t c;
    std::string python, ours;
  };
  std::vector<Deferred> deferred;
  std::map<std::string, std::string> unexpected;  // per encoding, the first few
  std::map<std::string, int> unexpected_count;
  std::set<const KnownDifference*> seen_known;
  auto differs = [&](const std::string& name, char32_t c, const std::string& python,
                     const std::string& ours, const std::string& what) {
    if (const KnownDifference* k = known(name, c, python, ours)) {
      seen_known.insert(k);
      return;
    }
    if (unexpected_count[name]++ < 12) unexpected[name] += what;
  };

  for (const Reference& r : kReferences) {
    SCOPED_TRACE(r.name);
    const auto& pairs = refs[r.name];
    ASSERT_FALSE(pairs.empty()) << "no reference data";
    iconv_t enc = iconv_open(r.name, "UCS-4-INTERNAL");
    iconv_t dec = iconv_open("UCS-4-INTERNAL", r.name);
    ASSERT_NE(enc, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(dec, reinterpret_cast<iconv_t>(-1));
    const bool stateful = std::strcmp(r.kind, "st") == 0;
    size_t shared = 0, python_only = 0;
    for (const auto& [c, seqs] : pairs) {
      const std::string& bytes = seqs[0];
      std::string ours_bytes, ours_chars;
      const bool can_encode = convert(enc, machine32(c), &ours_bytes);
      const bool can_decode = convert(dec, bytes, &ours_chars);
      if (!can_encode && !can_decode) {
        ++python_only;
        continue;
      }
      ++shared;
      const bool decodes = !can_decode || ours_chars == machine32(c);
      const bool encodes =
          !can_encode || std::find(seqs.begin(), seqs.end(), ours_bytes) != seqs.end();
      if (decodes && !encodes && stateful) {
        deferred.push_back({r.name, r.codec, c, bytes, ours_bytes});
        continue;
      }
      if (!decodes || !encodes)
        differs(r.name, c, bytes, ours_bytes, describe(c, bytes, can_encode, ours_bytes, can_decode, ours_chars));
    }
    iconv_close(enc);
    iconv_close(dec);
    // Most of Python's repertoire must be shared, or the mapping is the wrong table.
    EXPECT_GE(shared * 10, pairs.size() * 9) << python_only << " of " << pairs.size()
                                              << " characters only Python maps";
  }

  if (!deferred.empty()) {
    char path[] = "/tmp/versyn-crosscheck-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    for (const Deferred& d : deferred)
      std::fprintf(f, "%s %X %s\n", d.codec.c_str(), static_cast<unsigned>(d.c), hex(d.ours).c_str());
    std::fclose(f);
    const std::string check =
        std::string("python3 ") + TEST_SOURCE_DIR + "/lib_icu/pyref.py --decode " + path;
    FILE* q = popen(check.c_str(), "r");
    ASSERT_NE(q, nullptr);
    std::set<std::pair<std::string, char32_t>> rejected;
    char codec[64];
    unsigned cp;
    while (std::fscanf(q, "%63s %x", codec, &cp) == 2) rejected.insert({codec, cp});
    EXPECT_EQ(pclose(q), 0);
    std::remove(path);
    for (const Deferred& d : deferred)
      if (rejected.count({d.codec, d.c}))
        differs(d.name, d.c, d.python, d.ours,
                describe(d.c, d.python, true, d.ours, true, machine32(d.c)) + " (Python rejects ours)");
  }

  for (const auto& [name, text] : unexpected)
    ADD_FAILURE() << name << ": " << unexpected_count[name] << " unexpected differences:" << text;
  for (const KnownDifference& k : kKnown)
    EXPECT_TRUE(seen_known.count(&k)) << "listed difference no longer differs: " << k.name
                                      << " " << k.reason;
}


// Every code of the CJK code pages of our own, decoded alone, against Python's decoding of it:
// the same one or two characters, or neither decodes it, unless listed in kCodesDiffer.
TEST(PythonCrossCheck, EveryCjkCodeDecodesAsPythonDoes) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  struct Page {
    const char* name;
    const char* codec;
  };
  const Page pages[] = {
      {"SHIFT_JIS", "shift_jis"}, {"CP932", "cp932"}, {"EUC-JP", "euc_jp"},
      {"EUC-KR", "euc_kr"},       {"CP949", "cp949"}, {"GB2312", "gb2312"},
      {"GBK", "gbk"},             {"BIG5", "big5"},   {"CP950", "cp950"},
      {"BIG5-HKSCS", "big5hkscs"}, {"JOHAB", "johab"},
      {"EUC-JISX0213", "euc_jis_2004"}, {"SHIFT_JISX0213", "shift_jis_2004"},
  };
  std::string cmd = std::string("python3 ") + TEST_SOURCE_DIR + "/lib_icu/pyref.py --codes";
  for (const Page& p : pages) cmd += std::string(" ") + p.name + ":" + p.codec;
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::map<std::string, std::map<std::string, std::string>> refs;  // code to characters
  std::map<std::string, std::string>* cur = nullptr;
  char line[256];
  while (fgets(line, sizeof line, f)) {
    char a[64], b[64];
    if (std::sscanf(line, "= %63s", a) == 1)
      cur = &refs[a];
    else if (cur && std::sscanf(line, "%63s %63s", a, b) == 2)
      (*cur)[a] = b;
  }
  ASSERT_EQ(pclose(f), 0) << cmd;

  std::set<const CodeDifference*> seen;
  std::set<const OneWayRead*> seen_one_way;
  for (const Page& p : pages) {
    SCOPED_TRACE(p.name);
    iconv_t dec = iconv_open("UCS-4-INTERNAL", p.name);
    ASSERT_NE(dec, reinterpret_cast<iconv_t>(-1));
    const auto& ref = refs[p.name];
    ASSERT_GT(ref.size(), 6000u);
    std::vector<std::string> codes;
    for (unsigned b = 0x80; b < 0x100; ++b) codes.push_back(std::string(1, static_cast<char>(b)));
    for (unsigned l = 0x81; l < 0xFF; ++l)
      for (unsigned t = 0x40; t < 0xFF; ++t) codes.push_back({static_cast<char>(l), static_cast<char>(t)});
    if (std::string(p.name) == "EUC-JP" || std::string(p.name) == "EUC-JISX0213")
      for (unsigned b2 = 0xA1; b2 < 0xFF; ++b2)
        for (unsigned b3 = 0xA1; b3 < 0xFF; ++b3)
          codes.push_back({'\x8F', static_cast<char>(b2), static_cast<char>(b3)});
    std::string text;
    int count = 0;
    for (const std::string& code : codes) {
      std::string chars, ours;
      if (convert(dec, code, &chars))
        for (size_t i = 0; i + 4 <= chars.size(); i += 4) {
          uint32_t u;
          std::memcpy(&u, chars.data() + i, 4);
          char buf[16];
          std::snprintf(buf, sizeof buf, "%s%X", ours.empty() ? "" : "+", u);
          ours += buf;
        }
      const auto it = ref.find(hex(code));
      std::string python = it == ref.end() ? "" : it->second;
      if (python.empty() && code.size() == 2)
        for (const OneWayRead& w : kOneWay) {
          const unsigned trail = static_cast<unsigned char>(code[1]);
          if (p.name != std::string(w.name) || as_number(code) < w.first ||
              as_number(code) > w.last || trail < w.trail_lo || trail > w.trail_hi)
            continue;
          const auto& sup = refs[w.superset];
          const auto s = sup.find(hex(w.sjis_form ? sjis_of_euc(code) : code));
          if (s == sup.end()) continue;
          python = s->second;
          seen_one_way.insert(&w);
          break;
        }
      if (ours == python) continue;
      const CodeDifference* k = nullptr;
      for (const CodeDifference& d : kCodesDiffer)
        if (p.name == std::string(d.name) && as_number(code) >= d.first && as_number(code) <= d.last)
          k = &d;
      if (k) {
        seen.insert(k);
      } else if (count++ < 12) {
        text += "\n  " + hex(code) + " ours " + (ours.empty() ? "(none)" : ours) + ", python " +
                (python.empty() ? "(none)" : python);
      }
    }
    iconv_close(dec);
    EXPECT_EQ(count, 0) << "unexpected differences:" << text;
  }
  for (const CodeDifference& d : kCodesDiffer)
    EXPECT_TRUE(seen.count(&d)) << "listed difference no longer differs: " << d.name << " " << d.reason;
  for (const OneWayRead& w : kOneWay)
    EXPECT_TRUE(seen_one_way.count(&w)) << "nothing read one way: " << w.name << " " << w.reason;
}

// Every code of the sets of ISO-2022-JP-3 and -JP-2004, after each designation its Python codec
// reads and before the return to ASCII, against that codec: the same one or two characters, or
// neither reads it, unless listed here.
TEST(PythonCrossCheck, EveryIso2022Jp3And2004CodeDecodesAsPythonDoes) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  struct Differs {
    const char* designation;
    uint16_t first, last;
    const char* reason;
  };
  struct Encoding {
    const char* name;
    const char* codec;
    const char* plane1;  // the designation of plane 1 of its edition
    std::vector<Differs> differs;
  };
  const Encoding encodings[] = {
      {"ISO-2022-JP-3", "iso2022_jp_3", "$(O",
       {{"$B", 0x2D21, 0x2D7E, "row 13 read as CP932's, as in ISO-2022-JP"},
        // Plane 1 reads the 2004 edition's codes under either designation.
        {"$(O", 0x2E21, 0x2E21, "2004 edition"}, {"$(O", 0x2F7E, 0x2F7E, "2004 edition"},
        {"$(O", 0x4F54, 0x4F54, "2004 edition"}, {"$(O", 0x4F7E, 0x4F7E, "2004 edition"},
        {"$(O", 0x7427, 0x7427, "2004 edition"}, {"$(O", 0x7E7A, 0x7E7E, "2004 edition"}}},
      {"ISO-2022-JP-2004", "iso2022_jp_2004", "$(Q",
       {{"$B", 0x2D21, 0x2D7E, "row 13 read as CP932's, as in ISO-2022-JP"}}},
  };
  for (const Encoding& e : encodings) {
    SCOPED_TRACE(e.name);
    const std::string designations[] = {"$B", e.plane1, "$(P"};
    const std::string cmd =
        std::string("python3 -c '\nimport sys\nfor d in sys.argv[2:]:\n  for b1 in range(0x21, 0x7F):\n"
                    "    for b2 in range(0x21, 0x7F):\n      try: s = (b\"\\x1b\" + d.encode() + "
                    "bytes([b1, b2]) + b\"\\x1b(B\").decode(sys.argv[1])\n"
                    "      except UnicodeDecodeError: continue\n"
                    "      print(d, \"%04X\" % (b1 << 8 | b2), \"+\".join(\"%X\" % ord(c) for c in s))\n' ") +
        e.codec + " '$B' '" + e.plane1 + "' '$(P'";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::map<std::string, std::string> python;  // "designation code" to characters
    char d[8], code[8], chars[64];
    while (std::fscanf(f, "%7s %7s %63s", d, code, chars) == 3)
      python[std::string(d) + " " + code] = chars;
    ASSERT_EQ(pclose(f), 0);
    ASSERT_GT(python.size(), 17000u);
    iconv_t dec = iconv_open("UCS-4-INTERNAL", e.name);
    ASSERT_NE(dec, reinterpret_cast<iconv_t>(-1));
    std::set<const Differs*> seen;
    int unexpected = 0;
    for (const std::string& des : designations)
      for (unsigned b1 = 0x21; b1 <= 0x7E; ++b1)
        for (unsigned b2 = 0x21; b2 <= 0x7E; ++b2) {
          const std::string in = "\x1b" + des + char(b1) + char(b2) + "\x1b(B";
          std::string got, ours;
          if (convert(dec, in, &got))
            for (size_t i = 0; i + 4 <= got.size(); i += 4) {
              uint32_t u;
              std::memcpy(&u, got.data() + i, 4);
              char buf[16];
              std::snprintf(buf, sizeof buf, "%s%X", ours.empty() ? "" : "+", u);
              ours += buf;
            }
          char key[16];
          std::snprintf(key, sizeof key, "%s %04X", des.c_str(), b1 << 8 | b2);
          const auto it = python.find(key);
          if (ours == (it == python.end() ? "" : it->second)) continue;
          const Differs* k = nullptr;
          for (const Differs& x : e.differs)
            if (x.designation == des && (b1 << 8 | b2) >= x.first && (b1 << 8 | b2) <= x.last)
              k = &x;
          if (k)
            seen.insert(k);
          else if (++unexpected <= 10)
            ADD_FAILURE() << key << ": ours " << ours << ", python "
                          << (it == python.end() ? "(none)" : it->second);
        }
    iconv_close(dec);
    for (const Differs& x : e.differs)
      EXPECT_TRUE(seen.count(&x)) << "listed difference no longer differs: " << x.designation
                                  << " " << x.reason;
  }
}

// The single-byte tables generated from Python's codecs, each byte decoded alone, against the
// codec: also the bytes that decode one way only (a second byte for a character).
TEST(PythonCrossCheck, EveryByteOfTheGeneratedTablesDecodesAsPythonDoes) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::pair<const char*, const char*> tables[] = {
      {"ISO-8859-16", "iso8859_16"}, {"MACICELAND", "mac_iceland"},
      {"MACCROATIAN", "mac_croatian"}, {"MACROMANIA", "mac_romanian"}, {"TIS-620", "tis_620"},
      {"CP1006", "cp1006"},         {"KOI8-T", "koi8_t"},          {"RK1048", "kz1048"},
      {"PT154", "ptcp154"},         {"MACARABIC", "mac_arabic"},   {"MACFARSI", "mac_farsi"},
      {"HP-ROMAN8", "hp_roman8"},   {"PALMOS", "palmos"},          {"CP437", "cp437"},
      {"CP720", "cp720"},           {"CP856", "cp856"},            {"CP864", "cp864"},
      {"CP1125", "cp1125"},
  };
  std::string cmd = "python3 -c '\nimport sys\nfor c in sys.argv[1:]:\n  for b in range(256):\n"
                    "    try: print(c, b, ord(bytes([b]).decode(c)))\n"
                    "    except UnicodeDecodeError: print(c, b, -1)\n' ";
  for (const auto& t : tables) cmd += std::string(" ") + t.second;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::map<std::string, std::vector<long>> python;
  char codec[64];
  int byte;
  long cp;
  while (std::fscanf(p, "%63s %d %ld", codec, &byte, &cp) == 3) python[codec].push_back(cp);
  ASSERT_EQ(pclose(p), 0);
  for (const auto& [name, codec_name] : tables) {
    SCOPED_TRACE(name);
    const std::vector<long>& want = python[codec_name];
    ASSERT_EQ(want.size(), 256u);
    iconv_t dec = iconv_open("UCS-4-INTERNAL", name);
    ASSERT_NE(dec, reinterpret_cast<iconv_t>(-1));
    for (int b = 0; b < 256; ++b) {
      std::string chars;
      const bool ok = convert(dec, std::string(1, static_cast<char>(b)), &chars);
      long got = -1;
      if (ok && chars.size() == 4) {
        uint32_t u;
        std::memcpy(&u, chars.data(), 4);
        got = u;
      }
      EXPECT_EQ(got, want[b]) << "byte " << b;
    }
    iconv_close(dec);
  }
}

}  // namespace
