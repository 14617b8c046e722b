// SPDX-License-Identifier: MIT
// The names that come from elsewhere: every label of the WHATWG Encoding Standard, every name
// and alias of Python's codecs and every name in ICU's alias table opens, to the encoding it
// stands for there, but where a listed exception keeps our meaning, or opens nothing where we
// lack the table it names. ICU's names open a table that agrees with ICU's on a sample, or the
// difference is listed (Python's tables are compared with ours in crosscheck_test.cc; the
// WHATWG's are not at hand). And no two spellings that differ only in case and separators
// ever open two encodings.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../lib/registry.h"
#include "iconv.h"

namespace {

// Lines of a python3 program's output, split into words; empty when python3 is missing.
std::vector<std::vector<std::string>> python_lines(const std::string& program) {
  // The program is handed to the shell between single quotes, so it must hold no single quote
  // itself; the programs below quote their Python strings with double quotes, which the shell
  // passes through untouched.
  std::vector<std::vector<std::string>> lines;
  const std::string cmd = "python3 -c '" + program + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return lines;
  // A line has to fit in 1023 characters. fgets would hand back a longer one in pieces, and each
  // piece would be taken for a line of its own, with its first word read as an encoding or codec
  // name.
  char buf[1024];
  while (std::fgets(buf, sizeof buf, p)) {
    std::vector<std::string> words;
    // strtok cuts buf in place and keeps its position in hidden state, so the words are copied out
    // before the next fgets overwrites them. Taking the newline as a separator too keeps it off
    // the last word, and a blank line gives no words and is dropped.
    for (char* w = std::strtok(buf, " \n"); w; w = std::strtok(nullptr, " \n")) words.push_back(w);
    if (!words.empty()) lines.push_back(words);
  }
  // pclose returns the exit status, so a Python program that fails midway fails the test even
  // though the lines read so far are still returned. It has to be EXPECT, since gtest's ASSERT
  // macros return without a value and can't be used in a function that returns one.
  EXPECT_EQ(pclose(p), 0) << cmd;
  return lines;
}

// Runs an empty program, which exits with 0 just when the shell finds a working python3. Tests ask
// this before python_lines, because there a missing interpreter would show up as a failing exit
// status and not as a skip.
bool have_python() { return std::system("python3 -c '' 2>/dev/null") == 0; }

// iconv_canonicalize hands back its own argument for a name it doesn't know, so the test is on the
// pointer and not on the text: a name that is already canonical, such as "UTF-8", has equal text
// but comes back from elsewhere. The "(unknown)" text equals no expected encoding, so an unknown
// name fails the comparison with a readable message.
std::string canonical(const std::string& name) {
  const char* c = iconv_canonicalize(name.c_str());
  return c == name.c_str() ? std::string("(unknown)") : std::string(c);
}

bool opens_both_ways(const std::string& name) {
  // iconv_open takes the target first, so this opens the name as the encoding written and the next
  // line opens it as the encoding read.
  iconv_t a = iconv_open(name.c_str(), "UTF-8");
  iconv_t b = iconv_open("UTF-8", name.c_str());
  const bool ok = a != reinterpret_cast<iconv_t>(-1) && b != reinterpret_cast<iconv_t>(-1);
  // Either direction can fail alone, so each descriptor is closed on its own result; (iconv_t)-1
  // marks a failed open and must not reach iconv_close.
  if (a != reinterpret_cast<iconv_t>(-1)) iconv_close(a);
  if (b != reinterpret_cast<iconv_t>(-1)) iconv_close(b);
  return ok;
}

// Each WHATWG encoding, and ours that it labels.
const std::map<std::string, std::string> kWeb = {
    {"UTF-8", "UTF-8"},           {"IBM866", "CP866"},          {"ISO-8859-2", "ISO-8859-2"},
    {"ISO-8859-3", "ISO-8859-3"}, {"ISO-8859-4", "ISO-8859-4"}, {"ISO-8859-5", "ISO-8859-5"},
    {"ISO-8859-6", "ISO-8859-6"}, {"ISO-8859-7", "ISO-8859-7"}, {"ISO-8859-8", "ISO-8859-8"},
    {"ISO-8859-8-I", "ISO-8859-8"}, {"ISO-8859-10", "ISO-8859-10"},
    {"ISO-8859-13", "ISO-8859-13"}, {"ISO-8859-14", "ISO-8859-14"},
    {"ISO-8859-15", "ISO-8859-15"}, {"ISO-8859-16", "ISO-8859-16"}, {"KOI8-R", "KOI8-R"},
    {"KOI8-U", "KOI8-U"},         {"macintosh", "MACINTOSH"},   {"windows-874", "CP874"},
    {"windows-1250", "CP1250"},   {"windows-1251", "CP1251"},   {"windows-1252", "CP1252"},
    {"windows-1253", "CP1253"},   {"windows-1254", "CP1254"},   {"windows-1255", "CP1255"},
    {"windows-1256", "CP1256"},   {"windows-1257", "CP1257"},   {"windows-1258", "CP1258"},
    {"x-mac-cyrillic", "MACCYRILLIC"}, {"GBK", "GBK"},          {"gb18030", "GB18030"},
    {"Big5", "BIG5"},             {"EUC-JP", "EUC-JP"},         {"ISO-2022-JP", "ISO-2022-JP"},
    {"Shift_JIS", "SHIFT_JIS"},   {"EUC-KR", "EUC-KR"},         {"UTF-16BE", "UTF-16BE"},
    {"UTF-16LE", "UTF-16LE"},
};

// Labels that keep their own standard's meaning (or Microsoft's, for the KS C 5601 names of
// code page 949), not the web's; the manual page lists them.
const std::pair<const char*, const char*> kWebKeeps[] = {
    {"ascii us-ascii ansi_x3.4-1968", "ASCII"},
    {"cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
     "iso_8859-1:1987 l1 latin1",
     "ISO-8859-1"},
    {"csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5",
     "ISO-8859-9"},
    {"iso-8859-11 iso8859-11 iso885911", "ISO-8859-11"},
    {"tis-620", "TIS-620"},
    {"ms932 windows-31j", "CP932"},
    {"chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 iso-ir-58", "GB2312"},
    {"big5-hkscs", "BIG5-HKSCS"},
    {"csksc56011987 iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949",
     "CP949"},
    {"csunicode iso-10646-ucs-2 ucs-2", "UCS-2"},
    {"utf-16", "UTF-16"},
};

std::vector<std::string> words(const char* s) {
  std::vector<std::string> w;
  std::string cur;
  for (const char* p = s;; ++p) {
    // The terminating null is handled like a space, so the last word is stored before the return
    // below. Empty words are not stored, so doubled or trailing spaces do no harm: "l5  latin5 "
    // gives "l5" and "latin5".
    if (*p == ' ' || *p == '\0') {
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
      if (*p == '\0') return w;
    } else {
      cur += *p;
    }
  }
}

TEST(NameSources, EveryWebLabelOpensToItsEncoding) {
  if (!have_python()) GTEST_SKIP() << "python3 is not installed";
  // Flattens the exception rows to one entry per label, so that "l1" and "latin1" each lead to
  // "ISO-8859-1".
  std::map<std::string, std::string> keeps;
  for (const auto& [labels, ours] : kWebKeeps)
    for (const std::string& l : words(labels)) keeps[l] = ours;
  // Prints one line per encoding: its name first, then its labels. The path macro is a string
  // literal that the compiler joins with its neighbours.
  const auto lines = python_lines(
      "import json\n"
      "for g in json.load(open(\"" PROJECT_SOURCE_DIR "/lib/names/whatwg-encodings.json\")):\n"
      "  for e in g[\"encodings\"]: print(e[\"name\"], \" \".join(e[\"labels\"]))");
  // Without a floor on the count, empty output would leave the loop below with nothing to check.
  ASSERT_GT(lines.size(), 30u);
  std::set<std::string> kept_seen;
  for (const auto& line : lines) {
    const std::string& enc = line[0];
    // These two have no table to match: the standard's replacement decoder just reports an error,
    // and x-user-defined maps the upper bytes to private use characters.
    if (enc == "replacement" || enc == "x-user-defined") continue;
    const auto w = kWeb.find(enc);
    // Fatal, because w is dereferenced below; an encoding newly added to the JSON stops the test
    // here until kWeb gets a row for it.
    ASSERT_NE(w, kWeb.end()) << "a WHATWG encoding without ours: " << enc;
    // Word 0 is the encoding's name, so labels start at 1.
    for (size_t i = 1; i < line.size(); ++i) {
      const std::string& label = line[i];
      SCOPED_TRACE(label);
      const auto k = keeps.find(label);
      if (k != keeps.end()) kept_seen.insert(label);
      // A listed exception wins over the encoding's own row. "latin1" is a label of windows-1252,
      // which kWeb maps to CP1252, but keeps holds it, so ISO-8859-1 is expected.
      EXPECT_EQ(canonical(label), k != keeps.end() ? k->second : w->second);
      EXPECT_TRUE(opens_both_ways(label));
    }
  }
  // The reverse check: an exception whose label no longer turns up in the JSON, or is misspelt in
  // kWebKeeps, fails here.
  for (const auto& [label, ours] : keeps) EXPECT_TRUE(kept_seen.count(label)) << label;
}

// Each Python codec that is a character encoding, and ours.
const std::map<std::string, std::string> kPython = {
    {"ascii", "ASCII"}, {"big5", "BIG5"}, {"big5hkscs", "BIG5-HKSCS"}, {"cp037", "CP037"},
    {"cp1006", "CP1006"}, {"cp1026", "CP1026"}, {"cp1125", "CP1125"}, {"cp1140", "CP1140"},
    {"cp1250", "CP1250"}, {"cp1251", "CP1251"}, {"cp1252", "CP1252"}, {"cp1253", "CP1253"},
    {"cp1254", "CP1254"}, {"cp1255", "CP1255"}, {"cp1256", "CP1256"}, {"cp1257", "CP1257"},
    {"cp1258", "CP1258"}, {"cp273", "CP273"}, {"cp424", "CP424"}, {"cp437", "CP437"},
    {"cp500", "CP500"}, {"cp720", "CP720"}, {"cp737", "CP737"}, {"cp775", "CP775"},
    {"cp850", "CP850"}, {"cp852", "CP852"}, {"cp855", "CP855"}, {"cp856", "CP856"},
    {"cp857", "CP857"}, {"cp858", "CP858"}, {"cp860", "CP860"}, {"cp861", "CP861"},
    {"cp862", "CP862"}, {"cp863", "CP863"}, {"cp864", "CP864"}, {"cp865", "CP865"},
    {"cp866", "CP866"}, {"cp869", "CP869"}, {"cp874", "CP874"}, {"cp875", "CP875"},
    {"cp932", "CP932"}, {"cp949", "CP949"}, {"cp950", "CP950"}, {"euc_jp", "EUC-JP"},
    {"euc_jis_2004", "EUC-JISX0213"}, {"euc_jisx0213", "EUC-JISX0213"},
    {"euc_kr", "EUC-KR"}, {"gb18030", "GB18030"}, {"gb2312", "GB2312"}, {"gbk", "GBK"},
    {"hp_roman8", "HP-ROMAN8"}, {"hz", "HZ"}, {"iso2022_jp", "ISO-2022-JP"},
    {"iso2022_jp_1", "ISO-2022-JP-1"}, {"iso2022_jp_2", "ISO-2022-JP-2"},
    {"iso2022_jp_3", "ISO-2022-JP-3"}, {"iso2022_jp_2004", "ISO-2022-JP-2004"},
    {"iso2022_kr", "ISO-2022-KR"}, {"iso8859_1", "ISO-8859-1"}, {"iso8859_2", "ISO-8859-2"},
    {"iso8859_3", "ISO-8859-3"}, {"iso8859_4", "ISO-8859-4"}, {"iso8859_5", "ISO-8859-5"},
    {"iso8859_6", "ISO-8859-6"}, {"iso8859_7", "ISO-8859-7"}, {"iso8859_8", "ISO-8859-8"},
    {"iso8859_9", "ISO-8859-9"}, {"iso8859_10", "ISO-8859-10"}, {"iso8859_11", "ISO-8859-11"},
    {"iso8859_13", "ISO-8859-13"}, {"iso8859_14", "ISO-8859-14"},
    {"iso8859_15", "ISO-8859-15"}, {"iso8859_16", "ISO-8859-16"}, {"koi8_r", "KOI8-R"},
    {"koi8_t", "KOI8-T"}, {"koi8_u", "KOI8-U"}, {"kz1048", "RK1048"}, {"latin_1", "ISO-8859-1"},
    {"mac_arabic", "MACARABIC"}, {"mac_croatian", "MACCROATIAN"},
    {"mac_cyrillic", "MACCYRILLIC"}, {"mac_farsi", "MACFARSI"}, {"mac_greek", "MACGREEK"},
    {"mac_iceland", "MACICELAND"}, {"mac_latin2", "MACCENTRALEUROPE"},
    {"mac_roman", "MACINTOSH"}, {"mac_romanian", "MACROMANIA"}, {"mac_turkish", "MACTURKISH"},
    {"palmos", "PALMOS"}, {"ptcp154", "PT154"}, {"shift_jis", "SHIFT_JIS"},
    {"shift_jis_2004", "SHIFT_JISX0213"}, {"shift_jisx0213", "SHIFT_JISX0213"},
    {"tis_620", "TIS-620"}, {"utf_16", "UTF-16"}, {"utf_16_be", "UTF-16BE"},
    {"utf_16_le", "UTF-16LE"}, {"utf_32", "UTF-32"}, {"utf_32_be", "UTF-32BE"},
    {"utf_32_le", "UTF-32LE"}, {"utf_7", "UTF-7"}, {"utf_8", "UTF-8"},
    {"utf_8_sig", "UTF-8-SIG"},
};

// Names that a source gives to a table other than the one they name, which we do not have:
// they open nothing (the manual page lists them).
const std::set<std::string> kNotOpened = {"x-MS932_0213"};
// ICU's names of what only reads here (ICU reads and writes code page 932 by it).
const std::set<std::string> kReadingOnly = {"x-JISAutoDetect"};

bool opens_either_way(const std::string& name) {
  for (bool to : {false, true}) {
    iconv_t cd = to ? iconv_open(name.c_str(), "UTF-8") : iconv_open("UTF-8", name.c_str());
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      iconv_close(cd);
      return true;
    }
  }
  return false;
}

TEST(NameSources, NamesOfTablesWeLackOpenNothing) {
  std::vector<std::string> names(kNotOpened.begin(), kNotOpened.end());
  for (const char* n : {"X-MS932_0213", "x_ms932_0213", "EBCDIC", "ebcdic"})
    names.push_back(n);
  for (const std::string& n : names) {
    EXPECT_FALSE(opens_either_way(n)) << n;
    EXPECT_EQ(canonical(n), "(unknown)") << n;
  }
}

// Python's aliases that name another table than ours under the same name.
const std::map<std::string, std::string> kPythonKeeps = {
    {"ms_kanji", "SHIFT_JIS"},  // Python: cp932; ours, and the web's, is Shift_JIS
    {"mskanji", "SHIFT_JIS"},
    {"korean", "CP949"},  // Python: euc_kr; code page 949 reads all EUC-KR text alike
    {"ks_c_5601", "CP949"},
    {"ks_c_5601_1987", "CP949"},
    {"ksc5601", "CP949"},
    // Python: Shift_JIS, EUC-KR, GB2312, Big5; ours are Apple's tables, which have more codes
    // (Mac OS Japanese 0xFD is the copyright sign).
    {"x_mac_japanese", "MACJAPANESE"},
    {"x_mac_korean", "MACKOREAN"},
    {"x_mac_simp_chinese", "MACCHINESESIMP"},
    {"x_mac_trad_chinese", "MACCHINESETRAD"},
};

// Python codecs with no encoding here yet, and codecs that are no character encoding.
const std::set<std::string> kPythonLeftOut = {
    "iso2022_jp_ext", "johab",
    "base64_codec", "bz2_codec", "hex_codec", "quopri_codec", "rot_13", "uu_codec",
    "zlib_codec", "idna", "punycode", "raw_unicode_escape", "unicode_escape", "charmap",
    "undefined", "mbcs", "oem", "aliases",
};

TEST(NameSources, EveryPythonCodecNameOpensToItsEncoding) {
  if (!have_python()) GTEST_SKIP() << "python3 is not installed";
  const auto lines = python_lines(
      "import encodings, encodings.aliases, pkgutil\n"
      "for m in pkgutil.iter_modules(encodings.__path__): print(m.name, m.name)\n"
      "for a, c in encodings.aliases.aliases.items(): print(c, a)");
  ASSERT_GT(lines.size(), 300u);
  std::set<std::string> codecs_seen;
  for (const auto& line : lines) {
    ASSERT_EQ(line.size(), 2u);
    const std::string &codec = line[0], &name = line[1];
    if (kPythonLeftOut.count(codec)) continue;
    SCOPED_TRACE(codec + ": " + name);
    if (kNotOpened.count(name)) {
      EXPECT_FALSE(opens_either_way(name));
      continue;
    }
    const auto p = kPython.find(codec);
    ASSERT_NE(p, kPython.end()) << "a Python codec without ours";
    codecs_seen.insert(codec);
    const auto k = kPythonKeeps.find(name);
    EXPECT_EQ(canonical(name), k != kPythonKeeps.end() ? k->second : p->second);
    EXPECT_TRUE(opens_both_ways(name));
  }
  EXPECT_EQ(codecs_seen.size(), kPython.size());
}

// ICU converters without an encoding here: none.
const std::set<std::string> kIcuLeftOut = {};

// ICU converters that one of our own codecs stands for.
const std::map<std::string, std::string> kIcuNative = {
    {"UTF-8", "UTF-8"},       {"UTF-16", "UTF-16"},     {"UTF-16BE", "UTF-16BE"},
    {"UTF-16LE", "UTF-16LE"}, {"UTF-32", "UTF-32"},     {"UTF-32BE", "UTF-32BE"},
    {"UTF-32LE", "UTF-32LE"}, {"ISO-8859-1", "ISO-8859-1"}, {"US-ASCII", "ASCII"},
};

TEST(NameSources, EveryIcuConverterOpensByItsNameAndEveryAliasOpens) {
  size_t converters = 0;
  for (int32_t i = 0; i < ucnv_countAvailable(); ++i) {
    const std::string conv = ucnv_getAvailableName(i);
    if (kIcuLeftOut.count(conv)) continue;
    SCOPED_TRACE(conv);
    ++converters;
    const versyn::Encoding* e = versyn::find_encoding(conv.c_str());
    ASSERT_NE(e, nullptr);
    const auto n = kIcuNative.find(conv);
    if (n != kIcuNative.end()) {
      EXPECT_STREQ(e->name, n->second.c_str());
      EXPECT_EQ(e->icu_name, nullptr);
    } else if (e->icu_name) {
      // Ours, through this converter (CP932 is, while it is an ICU entry, over IBM's 943).
      EXPECT_STREQ(e->icu_name, conv.c_str()) << e->name;
    }
    UErrorCode err = U_ZERO_ERROR;
    const uint16_t count = ucnv_countAliases(conv.c_str(), &err);
    for (uint16_t a = 0; a < count; ++a) {
      const char* alias = ucnv_getAlias(conv.c_str(), a, &err);
      ASSERT_TRUE(U_SUCCESS(err));
      EXPECT_EQ(opens_both_ways(alias), !kNotOpened.count(alias) && !kReadingOnly.count(alias))
          << alias;
      EXPECT_EQ(opens_either_way(alias), !kNotOpened.count(alias)) << alias;
    }
  }
  EXPECT_GT(converters, 200u);
}

TEST(NameSources, IcuAliasesOpenTheirConverter) {
  const std::pair<const char*, const char*> cases[] = {
      {"ebcdic-cp-dk", "IBM277"},
      {"x-IBM1390", "IBM-1390"},           {"ibm-1390", "IBM-1390"},
      {"ibm-930", "IBM-930"},              {"x-iscii-de", "ISCII-DEV"},
      {"windows-57002", "ISCII-DEV"},      {"iscii-mlm", "ISCII-MLM"},
      {"ibm-1047-s390", "IBM-1047_P100-1995,SWAPLFNL"},
      {"ibm-37-s390", "IBM-37_P100-1995,SWAPLFNL"},
      {"lmbcs", "LMBCS-1"},                {"gsm0338", "GSM-03.38-2009"},
      {"csBOCU-1", "BOCU-1"},              {"ibm-1212", "SCSU"},
      {"cesu-8", "CESU-8"},                {"cp943", "IBM-943"},
      {"ks_c_5601-1987", "CP949"},         {"windows-949", "CP949"},
      {"ibm-437", "CP437"},                {"windows-437", "IBM-437_P100-1995"},
      {"hp-roman8", "HP-ROMAN8"},          {"x-roman8", "IBM-1051_P100-1995"},
      {"ibm-1006", "IBM-1006"},            {"cp1006", "CP1006"},
      {"jis7", "JIS7"},                    {"iso-2022-cn-cns", "ISO-2022-CN-CNS"},
      {"windows-65001", "UTF-8"},          {"UnicodeBigUnmarked", "UTF-16BE"},
      {"pt154", "PT154"},                  {"rk1048", "RK1048"},
      {"mac-arabic", "MACARABIC"},         {"ibm-eucKR", "EUC-KR"},
  };
  for (const auto& [alias, ours] : cases) EXPECT_EQ(canonical(alias), ours) << alias;
}

// The names table and the entries are keyed on canonical names: each row has its entry and
// each entry its row.
TEST(NameSources, EveryRowHasItsEntryAndEveryEntryItsRow) {
  std::set<std::string> rows;
  for (size_t r = 0; r < versyn::name_rows_count; ++r) {
    // The first name of a row is its canonical one. This local hides the function canonical within
    // the loop.
    const char* canonical = versyn::name_rows[r].names[0];
    rows.insert(canonical);
    const versyn::Encoding* e = versyn::find_encoding(canonical);
    ASSERT_NE(e, nullptr) << canonical;
    EXPECT_STREQ(e->name, canonical);
  }
  size_t entries = 0;
  for (size_t k = 0; k < versyn::entry_tables_count; ++k) {
    const versyn::EntryTable& t = versyn::entry_tables[k];
    for (size_t i = 0; i < *t.count; ++i, ++entries)
      EXPECT_TRUE(rows.count(t.entries[i].name)) << t.entries[i].name;
  }
  // Catches an entry that repeats a name: with rows A, B and entries A, B, B each lookup above
  // succeeds, but 3 entries stand against 2 names.
  EXPECT_EQ(entries, rows.size());
}

// The wide-character side is a property of one entry, whatever name opens it, and that entry
// is the one the listing leaves out.
TEST(NameSources, OnlyTheWideCharacterEntryIsWide) {
  std::set<std::string> wide;
  for (size_t k = 0; k < versyn::entry_tables_count; ++k) {
    const versyn::EntryTable& t = versyn::entry_tables[k];
    for (size_t i = 0; i < *t.count; ++i)
      if (t.entries[i].wide) wide.insert(t.entries[i].name);
  }
  EXPECT_EQ(wide, (std::set<std::string>{"wchar_t"}));
  for (const char* name : {"wchar_t", "WCHAR_T", "wchar-t"}) {
    const versyn::Encoding* e = versyn::find_encoding(name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_TRUE(e->wide) << name;
  }
  std::set<std::string> listed;
  versynlist(
      [](unsigned int n, const char* const* names, void* data) {
        for (unsigned i = 0; i < n; ++i) static_cast<std::set<std::string>*>(data)->insert(names[i]);
        return 0;
      },
      &listed);
  EXPECT_FALSE(listed.empty());
  EXPECT_EQ(listed.count("wchar_t"), 0u);
}

// Every spelling of a name that differs in case and separators only opens the same encoding.
TEST(NameSources, SeparatorsAndCaseNeverChangeTheEncoding) {
  std::map<std::string, std::string> owner;  // folded name -> canonical, over the listing
  // The callback is a lambda without captures, so that it converts to a plain function pointer;
  // what it needs travels through the void pointer instead.
  struct Ctx {
    std::map<std::string, std::string>* owner;
    size_t encodings = 0;
  } ctx{&owner};
  versynlist(
      [](unsigned int count, const char* const* names, void* data) {
        auto* c = static_cast<Ctx*>(data);
        ++c->encodings;
        for (unsigned i = 0; i < count; ++i) {
          std::string folded;
          for (const char* p = names[i]; *p; ++p)
            if (!std::strchr("-_. ", *p)) folded += static_cast<char>(std::toupper(*p));
          // emplace leaves an existing owner in place, so the first encoding to list a folded name
          // keeps it. "UTF-8" and "utf8" both fold to "UTF8", which is fine within one encoding
          // and a failure across two.
          const auto [it, fresh] = c->owner->emplace(folded, names[0]);
          EXPECT_TRUE(fresh || it->second == names[0])
              << names[i] << " is " << names[0] << " and " << it->second;
        }
        return 0;
      },
      &ctx);
  EXPECT_GE(ctx.encodings, 200u);
  // The listing has shown that folded names don't clash; now the lookup itself is tried with
  // spellings that need not be listed anywhere.
  for (const auto& [folded, canon] : owner) {
    // The folded spelling, lower case, and with separators put back in various ways.
    std::string lower, spaced, dashed;
    for (size_t i = 0; i < folded.size(); ++i) {
      // The cast matters because tolower is undefined for negative values, which a plain char can
      // hold.
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(folded[i])));
      lower += c;
      dashed += c;
      spaced += folded[i];
      // No separator follows the last character. From "UTF8" come "utf8", "u-t-f-8" and, with a
      // run of three separators after each odd index, "UT_. F8".
      if (i + 1 < folded.size()) {
        dashed += '-';
        if (i % 2) spaced += "_. ";
      }
    }
    for (const std::string& v : {folded, lower, spaced, dashed})
      EXPECT_EQ(canonical(v), canon) << v;
  }
}


// ---------------------------------------------------------------------------------------------
// A name of ICU's opens a table that agrees with the table ICU opens by that name, on a sample
// of characters: each that either side writes and reads back, the other reads back from those
// bytes as itself. A pair that differs is listed below with the reason.

std::vector<char32_t> sample_characters() {
  std::vector<char32_t> v;
  for (char32_t c = 0; c < 0x3400; ++c) v.push_back(c);
  for (char32_t c = 0x3400; c < 0x10000; c += 7)
    if (c < 0xD800 || c > 0xDFFF) v.push_back(c);
  for (char32_t c = 0x10000; c < 0x110000; c += 997) v.push_back(c);
  return v;
}

// The bytes ICU writes for C by converter CNV when they read back as C, else nothing.
bool icu_round_trip(UConverter* cnv, char32_t c, std::string* bytes) {
  UChar u[2];
  int32_t ulen = 0;
  if (c < 0x10000) {
    u[ulen++] = static_cast<UChar>(c);
  } else {
    u[ulen++] = static_cast<UChar>(0xD7C0 + (c >> 10));
    u[ulen++] = static_cast<UChar>(0xDC00 | (c & 0x3FF));
  }
  char out[64];
  UErrorCode err = U_ZERO_ERROR;
  // ICU's compound text keeps its character set over a reset: a fresh converter each time.
  UConverter* fresh = nullptr;
  if (ucnv_getType(cnv) == UCNV_COMPOUND_TEXT) {
    fresh = ucnv_open(ucnv_getName(cnv, &err), &err);
    ucnv_setFromUCallBack(fresh, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  } else {
    ucnv_reset(cnv);
  }
  const int32_t n = ucnv_fromUChars(fresh ? fresh : cnv, out, sizeof out, u, ulen, &err);
  if (fresh) ucnv_close(fresh);
  if (U_FAILURE(err) || n == 0) return false;
  UChar back[8];
  err = U_ZERO_ERROR;
  ucnv_reset(cnv);
  const int32_t m = ucnv_toUChars(cnv, back, 8, out, n, &err);
  if (U_FAILURE(err) || m != ulen || std::memcmp(back, u, ulen * sizeof(UChar)) != 0) return false;
  bytes->assign(out, n);
  return true;
}

bool icu_reads_as(UConverter* cnv, const std::string& bytes, char32_t c) {
  std::string b;
  UChar back[8];
  UErrorCode err = U_ZERO_ERROR;
  ucnv_reset(cnv);
  const int32_t m = ucnv_toUChars(cnv, back, 8, bytes.data(), static_cast<int32_t>(bytes.size()),
                                  &err);
  if (U_FAILURE(err)) return false;
  const char32_t got = m == 1 ? back[0]
                       : m == 2 && back[0] >= 0xD800 && back[0] < 0xDC00
                           ? 0x10000 + ((back[0] - 0xD800) << 10) + (back[1] - 0xDC00)
                           : 0xFFFFFFFF;
  return got == c;
}

// Converts IN whole with CD from its initial state, the return to it included.
bool ours(iconv_t cd, const std::string& in, std::string* out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buf[64];
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = buf;
  size_t ol = sizeof buf;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return false;
  if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return false;
  out->assign(buf, op - buf);
  return true;
}

std::string utf32le(char32_t c) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(c >> (8 * i));
  return s;
}

// Characters of the sample on which ICU's converter CNV and our encoding ENC disagree.
size_t disagreements(const std::string& cnv_name, const char* enc, std::string* examples) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(cnv_name.c_str(), &err);
  if (U_FAILURE(err)) return 0;
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  iconv_t to = iconv_open(enc, "UTF-32LE"), from = iconv_open("UTF-32LE", enc);
  EXPECT_NE(to, reinterpret_cast<iconv_t>(-1));
  EXPECT_NE(from, reinterpret_cast<iconv_t>(-1));
  size_t bad = 0;
  for (char32_t c : sample_characters()) {
    std::string icu_bytes, our_bytes, back;
    const bool in_icu = icu_round_trip(cnv, c, &icu_bytes);
    const bool in_ours = ours(to, utf32le(c), &our_bytes) && ours(from, our_bytes, &back) &&
                         back == utf32le(c);
    bool agree = in_icu == in_ours;
    if (agree && in_icu)
      agree = ours(from, icu_bytes, &back) && back == utf32le(c) &&
              icu_reads_as(cnv, our_bytes, c);
    if (!agree && bad++ < 3) {
      char hex[16];
      std::snprintf(hex, sizeof hex, " U+%04X", static_cast<unsigned>(c));
      *examples += hex;
    }
  }
  iconv_close(to);
  iconv_close(from);
  ucnv_close(cnv);
  return bad;
}

// ICU's converters whose names open another table of ours than that converter, and why the
// two differ on the sample.
constexpr const char* kUcs2 =
    "UCS-2 has the BMP only: the ISO 10646 name means UCS-2 here, UTF-16 in ICU";
constexpr const char* kWebUnicode =
    "the web reads \"unicode\" as UTF-16LE; ICU as UTF-16 with a mark";
constexpr const char* kUnicodeBig =
    "UnicodeBig and UnicodeLittle are UCS-2 without a mark here; ICU writes UTF-16 with one";
constexpr const char* kIbm =
    "ICU opens IBM's variant, which moves the controls 0x1A, 0x1C and 0x7F and adds IBM's "
    "codes; the name means the Microsoft or standard table";
constexpr const char* kFamily =
    "one mapping per CJK family (Microsoft's where vendors differ) with the vendor codes the "
    "family reads; ICU's is another vendor's table of the same set";
constexpr const char* kJisNec =
    "ICU writes code page 932's NEC row 13 (numero sign, Roman numerals) in ISO-2022-JP, "
    "which JIS X 0208 lacks";
constexpr const char* kGr =
    "ICU's GB_2312-80 is the bare 94x94 set (no ASCII); here it is the EUC form, as GB2312";
constexpr const char* kThai =
    "TIS-620 is the standard's set here; ICU opens code page 874, with Microsoft's additions";
constexpr const char* kVendor =
    "ICU's IBM tables of HP Roman-8 and CP1006 differ from the published ones in a few codes";
constexpr const char* kHz =
    "ICU's HZ starts its output with ~} (a return to ASCII that is not due), which reads as "
    "invalid here; and its GB 2312 has GBK's pinyin letters in row 8";

const std::map<std::pair<std::string, std::string>, const char*> kIcuDiffers = {
    {{"UTF-16", "UCS-2"}, kUcs2},
    {{"UTF-16", "UTF-16LE"}, kWebUnicode},
    {{"UTF-16BE,version=1", "UCS-2BE"}, kUnicodeBig},
    {{"UTF-16LE,version=1", "UCS-2LE"}, kUnicodeBig},
    {{"ibm-943_P15A-2003", "CP932"}, kFamily},
    {{"ibm-943_P15A-2003", "SHIFT_JIS"}, kFamily},
    {{"ibm-954_P101-2007", "EUC-JP"}, kFamily},
    {{"euc-jp-2007", "EUC-JP"}, kFamily},
    {{"windows-950-2000", "CP950"}, kFamily},
    {{"windows-950-2000", "BIG5"}, kFamily},
    {{"ibm-950_P110-1999", "CP950"}, kFamily},
    {{"ibm-1375_P100-2008", "BIG5-HKSCS"}, kFamily},
    {{"windows-936-2000", "GBK"}, kFamily},
    {{"ibm-1383_P110-1999", "GB2312"}, kFamily},
    {{"ibm-5478_P100-1995", "GB2312"}, kGr},
    {{"ibm-949_P110-1999", "CP949"}, kFamily},
    {{"ibm-970_P110_P110-2006_U2", "EUC-KR"}, kFamily},
    {{"windows-949-2000", "CP949"}, kFamily},
    {{"windows-874-2000", "TIS-620"}, kThai},
    {{"ibm-874_P100-1995", "CP874"}, kIbm},
    {{"ibm-437_P100-1995", "CP437"}, kIbm},
    {{"ibm-720_P100-1997", "CP720"}, kIbm},
    {{"ibm-737_P100-1997", "CP737"}, kIbm},
    {{"ibm-775_P100-1996", "CP775"}, kIbm},
    {{"ibm-850_P100-1995", "CP850"}, kIbm},
    {{"ibm-852_P100-1995", "CP852"}, kIbm},
    {{"ibm-855_P100-1995", "CP855"}, kIbm},
    {{"ibm-856_P100-1995", "CP856"}, kIbm},
    {{"ibm-857_P100-1995", "CP857"}, kIbm},
    {{"ibm-858_P100-1997", "CP858"}, kIbm},
    {{"ibm-860_P100-1995", "CP860"}, kIbm},
    {{"ibm-861_P100-1995", "CP861"}, kIbm},
    {{"ibm-862_P100-1995", "CP862"}, kIbm},
    {{"ibm-863_P100-1995", "CP863"}, kIbm},
    {{"ibm-864_X110-1999", "CP864"}, kIbm},
    {{"ibm-865_P100-1995", "CP865"}, kIbm},
    {{"ibm-866_P100-1995", "CP866"}, kIbm},
    {{"ibm-869_P100-1995", "CP869"}, kIbm},
    {{"ibm-1051_P100-1995", "HP-ROMAN8"}, kVendor},
    {{"ibm-1006_P100-1995", "CP1006"}, kVendor},
    {{"ibm-1125_P100-1997", "CP1125"}, kIbm},
    {{"ISO_2022,locale=ja,version=0", "ISO-2022-JP"}, kJisNec},
    {{"ISO_2022,locale=ja,version=1", "ISO-2022-JP-1"}, kJisNec},
    {{"ISO_2022,locale=ja,version=2", "ISO-2022-JP-2"}, kFamily},
    {{"ISO_2022,locale=ko,version=0", "ISO-2022-KR"}, kIbm},
    {{"ISO_2022,locale=ko,version=1", "ISO-2022-KR"}, kFamily},
    {{"HZ", "HZ"}, kHz},
};

TEST(NameSources, IcuNamesOpenATableThatAgreesWithIcus) {
  std::set<std::pair<std::string, std::string>> seen;
  for (int32_t i = 0; i < ucnv_countAvailable(); ++i) {
    UErrorCode err = U_ZERO_ERROR;
    const char* listed = ucnv_getAvailableName(i);
    const uint16_t count = ucnv_countAliases(listed, &err);
    for (uint16_t a = 0; a < count; ++a) {
      const char* alias = ucnv_getAlias(listed, a, &err);
      const versyn::Encoding* e = versyn::find_encoding(alias);
      if (!e) continue;
      // The table ICU opens by that name: an alias may be listed under several.
      UErrorCode oerr = U_ZERO_ERROR;
      UConverter* cnv = ucnv_open(alias, &oerr);
      ASSERT_TRUE(U_SUCCESS(oerr)) << alias;
      const std::string conv = ucnv_getName(cnv, &oerr);
      ucnv_close(cnv);
      // Through that very converter: the same table.
      if (e->icu_name && conv == e->icu_name) continue;
      if (kReadingOnly.count(alias)) continue;  // no table of its own; its tests are elsewhere
      if (!seen.insert({conv, e->name}).second) continue;
      SCOPED_TRACE(conv + " by " + alias + " opens " + e->name);
      std::string examples;
      const size_t bad = disagreements(conv, e->name, &examples);
      const auto known = kIcuDiffers.find({conv, e->name});
      if (known == kIcuDiffers.end())
        EXPECT_EQ(bad, 0u) << examples;
      else
        EXPECT_GT(bad, 0u) << "listed as differing, but agrees: " << known->second;
    }
  }
  for (const auto& [pair, why] : kIcuDiffers)
    EXPECT_TRUE(seen.count(pair)) << pair.first << " " << pair.second << ": not opened";
}

}  // namespace
