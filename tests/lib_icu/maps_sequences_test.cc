// SPDX-License-Identifier: MIT
// Whether an ICU converter's table maps a code to a sequence of characters decides whether its
// chunked decoder asks ICU for offsets. The adapter answers from the counts of its set's items
// and ranges, once per converter; here every ICU converter the registry lists is asked, twice
// (the second answer comes from what was kept), and checked against a look at each item.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/uset.h>

#include <set>
#include <string>

#include "../../lib/codecs/icu.h"
#include "../../lib/registry.h"

namespace {

// The slow way: true when some item of the converter's set is a string.
bool has_strings(const char* icu_name) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(icu_name, &err);
  if (U_FAILURE(err)) return false;
  ucnv_setFallback(cnv, false);
  USet* set = uset_openEmpty();
  ucnv_getUnicodeSet(cnv, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &err);
  bool strings = U_FAILURE(err);
  for (int32_t i = 0, n = uset_getItemCount(set); !strings && i < n; ++i) {
    UChar32 a, b;
    UErrorCode e2 = U_ZERO_ERROR;
    strings = uset_getItem(set, i, &a, &b, nullptr, 0, &e2) != 0;
  }
  uset_close(set);
  ucnv_close(cnv);
  return strings;
}

TEST(IcuMapsSequences, AgreesWithEveryItemOfTheSetForEveryListedConverter) {
  std::set<std::string> names;
  for (size_t t = 0; t < versyn::entry_tables_count; ++t)
    for (size_t i = 0; i < *versyn::entry_tables[t].count; ++i)
      if (const char* n = versyn::entry_tables[t].entries[i].icu_name) names.insert(n);
  ASSERT_FALSE(names.empty());
  size_t with_sequences = 0;
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    const bool expected = has_strings(n.c_str());
    with_sequences += expected;
    EXPECT_EQ(versyn::icu_maps_sequences(n.c_str()), expected);
    EXPECT_EQ(versyn::icu_maps_sequences(n.c_str()), expected);
  }
  // Both answers occur, so that neither a constant true nor a constant false passes.
  EXPECT_GT(with_sequences, 0u);
  EXPECT_LT(with_sequences, names.size());
}

}  // namespace
