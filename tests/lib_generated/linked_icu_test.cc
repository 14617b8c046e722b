// SPDX-License-Identifier: MIT
// The ICU this build links has what the checked-in names and tables took from the ICU they
// were generated with: every converter an entry or the CJK tables' generator names exists and
// opens, and every alias of a converter (that ICU opens it by) leads to the encoding over that
// converter, where the names table did not record it going to another encoding. With another ICU these
// tests say what differs, instead of a conversion failing at run time.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/uversion.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../../lib/registry.h"
#include "run_program.h"

namespace {

using testing_support::read_file;

const std::string kNamesTable = read_file(PROJECT_SOURCE_DIR "/lib/names/names_table.cc");

// "generated from ICU 72, this build links ICU 74", for the messages.
std::string versions() {
  std::smatch m;
  const std::string generated =
      std::regex_search(kNamesTable, m, std::regex("ICU ([0-9]+)'s alias table")) ? m[1].str()
                                                                                   : "(unknown)";
  return "the names table was generated from ICU " + generated + ", this build links ICU " +
         std::to_string(U_ICU_VERSION_MAJOR_NUM);
}

// Every entry over an ICU converter.
std::vector<const versyn::Encoding*> icu_entries() {
  std::vector<const versyn::Encoding*> entries;
  for (size_t k = 0; k < versyn::entry_tables_count; ++k) {
    const versyn::EntryTable& t = versyn::entry_tables[k];
    for (size_t i = 0; i < *t.count; ++i)
      if (t.entries[i].icu_name) entries.push_back(&t.entries[i]);
  }
  return entries;
}

// The name of the converter ICU opens by NAME (an alias may be listed under several
// converters), or empty.
std::string opened_by(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open(name, &err);
  std::string opened;
  if (c && U_SUCCESS(err)) opened = ucnv_getName(c, &err);
  if (c) ucnv_close(c);
  return opened;
}

bool opens(const char* converter) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open(converter, &err);
  if (c) ucnv_close(c);
  return U_SUCCESS(err) && c;
}

TEST(LinkedIcu, HasEveryConverterTheEntriesAndTheGeneratorsName) {
  ASSERT_FALSE(kNamesTable.empty());
  std::string missing;
  const std::vector<const versyn::Encoding*> entries = icu_entries();
  for (const versyn::Encoding* e : entries)
    if (!opens(e->icu_name)) missing += std::string(" ") + e->name + " (" + e->icu_name + ")";
  EXPECT_GT(entries.size(), 200u);
  // The converters whose tables the generators read.
  const std::string gen = read_file(PROJECT_SOURCE_DIR "/lib/codecs/cjk/gen.py");
  const std::regex decode(R"(ICU\.decode\("([^"]+)\")");
  size_t read = 0;
  for (std::sregex_iterator m(gen.begin(), gen.end(), decode), end; m != end; ++m, ++read)
    if (!opens((*m)[1].str().c_str())) missing += " " + (*m)[1].str() + " (for the CJK tables)";
  EXPECT_GT(read, 5u);
  // And the converter the compound text tables are made of.
  const std::string ctext = read_file(PROJECT_SOURCE_DIR "/lib/codecs/ctext_gen.py");
  const std::regex open(R"re(self\.open\(b"([^"]+)")re");
  for (std::sregex_iterator m(ctext.begin(), ctext.end(), open), end; m != end; ++m, ++read)
    if (!opens((*m)[1].str().c_str()))
      missing += " " + (*m)[1].str() + " (for the compound text tables)";
  EXPECT_EQ(missing, "") << "converters that do not open; " << versions();
}

TEST(LinkedIcu, LeadsEveryAliasOfAConverterToItsEncoding) {
  // The names the generator saw go to another encoding: "//   SOURCE: NAME would be X, is Y".
  std::set<std::pair<std::string, std::string>> elsewhere;  // (name, encoding it would be)
  const std::regex conflict(R"(//   [a-z]+: (\S+) would be (\S+), is \S+)");
  for (std::sregex_iterator m(kNamesTable.begin(), kNamesTable.end(), conflict), end; m != end;
       ++m)
    elsewhere.insert({(*m)[1].str(), (*m)[2].str()});
  ASSERT_FALSE(elsewhere.empty());
  std::string differ;
  size_t aliases = 0;
  for (const versyn::Encoding* e : icu_entries()) {
    UErrorCode err = U_ZERO_ERROR;
    const uint16_t count = ucnv_countAliases(e->icu_name, &err);
    for (uint16_t a = 0; a < count; ++a) {
      err = U_ZERO_ERROR;
      const char* alias = ucnv_getAlias(e->icu_name, a, &err);
      if (!alias || U_FAILURE(err)) continue;
      // An alias ICU lists under several converters belongs to the one it opens.
      const std::string opened = opened_by(alias);
      if (!opened.empty() && opened != e->icu_name) continue;
      ++aliases;
      const versyn::Encoding* found = versyn::find_encoding(alias);
      if (found == e || elsewhere.count({alias, e->name})) continue;
      differ += std::string("\n  ") + alias + " (ICU: " + e->icu_name + ") opens " +
                (found ? found->name : "nothing") + ", not " + e->name;
    }
  }
  EXPECT_GT(aliases, 1000u);
  EXPECT_EQ(differ, "") << versions();
}

}  // namespace
