// SPDX-License-Identifier: MIT
// Names: lookup, suffixes, canonical names, the locale's "char", and the listing.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support.h"

using namespace lib_core;

namespace {

// Folds only a to z, whatever the current locale, and leaves digits and punctuation alone. The
// listing test keys its map with the result, so two names that differ only in case collide there.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

TEST(Names, Version) { EXPECT_EQ(_versyn_version, 1 * 256 + 0); }

TEST(Names, CanonicalNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"utf-8", "UTF-8"},
      {"Utf8", "UTF-8"},
      {"latin1", "ISO-8859-1"},
      {"ISO_8859-1:1987", "ISO-8859-1"},
      {"ansi_x3.4-1968", "ASCII"},
      {"US-ASCII", "ASCII"},
      {"ISO646-US", "ASCII"},
      {"ucs-4-internal", "UCS-4-INTERNAL"},
      {"UNICODELITTLE", "UCS-2LE"},
      {"ASCII//TRANSLIT", "ASCII"},
      {"utf-16le//ignore//translit", "UTF-16LE"},
      {"UTF-32//Translit//IGNORE", "UTF-32"},
  };
  // EXPECT_STREQ compares the text, so the case and punctuation of the canonical name must match
  // exactly. The rows with suffixes expect the bare encoding name back.
  for (const auto& [name, canonical] : cases) EXPECT_STREQ(iconv_canonicalize(name), canonical);
}

// The spellings people type: CPnnnn for IBM's code pages, WINnnnn for Windows', MACxxx for the
// x-mac- names, the signature forms of UTF-8, and IMAP's UTF-7. Where CPnnnn names another
// table it keeps it.
TEST(Names, TypedSpellings) {
  const std::pair<const char*, const char*> cases[] = {
      {"CP1129", "IBM-1129"},        {"cp1133", "IBM-1133"},
      {"CP1047", "CP1047"},          {"cp1252", "CP1252"},
      {"CP949", "CP949"},            {"CP943", "IBM-943"},
      {"win-1251", "CP1251"},        {"WIN1250", "CP1250"},
      {"win874", "CP874"},           {"MACUKRAINE", "MACCYRILLIC"},
      {"mac-ukrainian", "MACCYRILLIC"}, {"MACCENTRALEURROMAN", "MACCENTRALEUROPE"},
      {"mac-roman", "MACINTOSH"},    {"UTF-8-BOM", "UTF-8-SIG"},
      {"utf_8_sig", "UTF-8-SIG"},    {"utf8-sig", "UTF-8-SIG"},
      {"UTF-7-IMAP", "IMAP-MAILBOX-NAME"}, {"x-mac-japanese", "MACJAPANESE"},
      {"X_MAC_KOREAN", "MACKOREAN"},     {"x-mac-simp-chinese", "MACCHINESESIMP"},
      {"MAC-TRAD-CHINESE", "MACCHINESETRAD"}, {"x-JISAutoDetect", "X-JISAUTODETECT"},
  };
  for (const auto& [name, canonical] : cases) EXPECT_STREQ(iconv_canonicalize(name), canonical);
  // Names that stand for a table we lack, or for no one table, open nothing.
  for (const char* name : {"x-MS932_0213", "EBCDIC", "WIN", "CP"})
    EXPECT_EQ(iconv_canonicalize(name), name) << name;
}

TEST(Names, UnknownNameComesBackUnchanged) {
  // Separators fold away, other characters do not; a name of separators alone is no name.
  for (const char* name : {"NO-SUCH-CODE", "NO-SUCH-CODE//IGNORE", "UTF-8//BOGUS", "UTF-8:",
                           "UTF/8", " ", "-_. "}) {
    // EXPECT_EQ on two char pointers compares addresses: an unknown name must come back as the
    // caller's own pointer, and an equal copy would fail here.
    EXPECT_EQ(iconv_canonicalize(name), name);
  }
}

TEST(Names, OpenWithSuffixes) {
  struct Case {
    const char* to;
    const char* from;
    bool opens;
  };
  // Suffixes may be combined, in either case, but an unknown one or the same one given twice makes
  // the open fail.
  const Case cases[] = {
      {"ASCII//TRANSLIT", "UTF-8", true},
      {"ascii//translit//ignore", "UTF-8", true},
      {"UTF-8", "LATIN1//IGNORE", true},  // accepted and ignored on the source
      {"ASCII//BOGUS", "UTF-8", false},
      {"NO-SUCH-CODE//IGNORE", "UTF-8", false},
      {"UTF-8", "NO-SUCH-CODE", false},
      {"ASCII//IGNORE//IGNORE", "UTF-8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.to) + " <- " + c.from);
    // Cleared first so that an EINVAL left by an earlier row cannot satisfy the check below.
    errno = 0;
    iconv_t cd = iconv_open(c.to, c.from);
    // iconv_open reports failure as the value -1 cast to iconv_t, not as a null pointer, and only
    // a descriptor that opened may be closed.
    EXPECT_EQ(cd != reinterpret_cast<iconv_t>(-1), c.opens);
    if (cd != reinterpret_cast<iconv_t>(-1))
      iconv_close(cd);
    else
      EXPECT_EQ(errno, EINVAL);
  }
}

// Switches LC_CTYPE for one test and back.
class Locale {
 public:
  // Passing nullptr only queries the locale. The string returned may be overwritten by the next
  // setlocale call, so it is copied into saved_ before the body makes that call.
  explicit Locale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    // setlocale returns null when the system lacks the locale and then changes nothing, so tests
    // check ok() before relying on it.
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  // Runs also when a failed ASSERT leaves the test early, so later tests do not inherit the
  // switched locale.
  ~Locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_;
};

TEST(Names, CharIsTheLocaleCodeset) {
  {
    // The block ends this object's life, restoring the saved locale before the next block makes
    // its own switch.
    Locale c("C");
    ASSERT_TRUE(c.ok());
    EXPECT_STREQ(iconv_canonicalize("char"), "ASCII");
    EXPECT_STREQ(iconv_canonicalize(""), "ASCII");
    Cd cd("char", "UTF-8");
    ASSERT_TRUE(cd.ok());
    // C3 A9 is U+00E9 in UTF-8, which ASCII cannot hold, so opening "char" under the C locale must
    // have chosen ASCII.
    EXPECT_EQ(step(cd, "\xC3\xA9").err, EILSEQ);
  }
  {
    Locale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    EXPECT_STREQ(iconv_canonicalize("char"), "UTF-8");
    EXPECT_STREQ(iconv_canonicalize("CHAR"), "UTF-8");
    Cd cd("UTF-16BE", "");
    ASSERT_TRUE(cd.ok());
    // The explicit length keeps the leading zero byte, at which a plain C string would end.
    EXPECT_EQ(step(cd, "\xC3\xA9").out, std::string("\x00\xE9", 2));
  }
}

struct Listing {
  std::vector<std::vector<std::string>> encodings;
  size_t stop_after = 0;  // 0: never stop
};

// Called once per encoding, with its names as an array of count pointers. The names are copied
// into the Listing passed through data, and a nonzero return ends the listing.
int collect(unsigned int count, const char* const* names, void* data) {
  auto* l = static_cast<Listing*>(data);
  l->encodings.emplace_back(names, names + count);
  // With stop_after at 2, the first call compares 1 with 2 and returns 0, and the second returns
  // 1. At 0 the left side is false, so the listing runs to its end.
  return l->stop_after && l->encodings.size() >= l->stop_after;
}

TEST(Names, ListingNamesEachEncodingOnceAndEveryNameOpens) {
  Listing l;
  versynlist(collect, &l);
  ASSERT_FALSE(l.encodings.empty());
  EXPECT_EQ(l.encodings.front().front(), "UTF-8");  // native entries first
  std::map<std::string, std::string> owner;  // upper-cased name -> its canonical name
  for (const auto& names : l.encodings) {
    ASSERT_FALSE(names.empty());
    const std::string& canonical = names.front();
    EXPECT_STREQ(iconv_canonicalize(canonical.c_str()), canonical.c_str());
    for (const auto& name : names) {
      SCOPED_TRACE(name);
      // emplace leaves an existing entry alone and reports false, so a name repeated under another
      // encoding, or twice under the same one, fails here, and the message shows the first owner.
      EXPECT_TRUE(owner.emplace(upper(name), canonical).second)
          << "also listed under " << owner[upper(name)];
      EXPECT_STREQ(iconv_canonicalize(name.c_str()), canonical.c_str());
      Cd to(name.c_str(), "UTF-8");
      Cd from("UTF-8", name.c_str());
      EXPECT_TRUE(to.ok());
      EXPECT_TRUE(from.ok());
    }
  }
  // The map's keys are upper-cased, so the names looked up here must be too.
  for (const char* unlisted : {"CHAR", "", "WCHAR_T"}) EXPECT_EQ(owner.count(unlisted), 0u);
  for (const char* listed : {"ASCII", "US-ASCII", "ANSI_X3.4-1968", "ISO646-US", "LATIN1",
                             "UTF-16", "UCS-4", "UCS-2-INTERNAL", "UCS-4-INTERNAL"})
    EXPECT_EQ(owner.count(listed), 1u) << listed;
  // Each listed as an encoding of its own.
  for (const char* listed :
       {"UTF-8-SIG", "VISCII", "TCVN", "ARMSCII-8", "MULELAO-1", "MACHEBREW", "MACTHAI",
        "MACCELTIC", "MACGAELIC", "MACINUIT", "MACSYMBOL", "MACDINGBATS", "ATARIST", "KPS9566",
        "MACJAPANESE", "MACKOREAN", "MACCHINESESIMP", "MACCHINESETRAD", "IBM-1133"})
    EXPECT_EQ(owner[listed], listed);
}

TEST(Names, ListingStopsWhenTheCallbackSaysSo) {
  Listing l;
  l.stop_after = 2;
  versynlist(collect, &l);
  EXPECT_EQ(l.encodings.size(), 2u);
}

TEST(Names, WcharOpensButIsNotListed) {
  Cd cd("wchar_t", "UTF-8");
  EXPECT_TRUE(cd.ok());
  // The canonical spelling is lower case here, unlike the upper-case name asked for.
  EXPECT_STREQ(iconv_canonicalize("WCHAR_T"), "wchar_t");
}

}  // namespace
