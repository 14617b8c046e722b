// SPDX-License-Identifier: MIT
// The registry: encoding names to codecs. The entries (registry_*.cc, names/icu_more.cc) say
// how to make each encoding's decoder and encoder and are keyed on its canonical name; all
// names are data, in the generated names table (names/names.txt, names/gen.py). Lookup
// ignores case and the separators '-', '_', '.' and ' '; "//" suffixes are split off by the
// caller before lookup.
#ifndef VERSYN_REGISTRY_H
#define VERSYN_REGISTRY_H

#include <memory>
#include <string>

#include "codec.h"

namespace versyn {

struct Encoding {
  const char* name;  // canonical name, as iconv_canonicalize returns it
  std::unique_ptr<Decoder> (*make_decoder)(const Encoding&);
  std::unique_ptr<Encoder> (*make_encoder)(const Encoding&);
  // ICU converter name, for ICU-backed entries and for native ones that agree with that
  // converter (ISCII); else null
  const char* icu_name;
  const void* data;      // codec data (for instance a single-byte table); may be null
  // The platform's wide characters ("wchar_t"): the wc hook and the wc fallbacks apply to
  // this side, and the entry is not listed.
  bool wide = false;
};

// Native entries (registry_native.cc), the CJK code pages (registry_cjk.cc), the stateful
// CJK encodings (registry_cjk_stateful.cc), ICU-backed and table entries (registry_icu.cc),
// and the entries of the ICU converters that nothing else uses (names/icu_more.cc, generated).
extern const Encoding native_encodings[];
extern const size_t native_encodings_count;
extern const Encoding cjk_encodings[];
extern const size_t cjk_encodings_count;
extern const Encoding icu_encodings[];
extern const size_t icu_encodings_count;
extern const Encoding cjk_stateful_encodings[];
extern const size_t cjk_stateful_encodings_count;
extern const Encoding icu_more_encodings[];
extern const size_t icu_more_encodings_count;

// All the tables above; an entry is found through its canonical name, whichever holds it.
struct EntryTable {
  const Encoding* entries;
  const size_t* count;
};
extern const EntryTable entry_tables[];
extern const size_t entry_tables_count;

// The names table (names/names_table.cc, generated). A row per encoding, in listing order:
// its names, the canonical one first. folded_names holds every name folded (fold_name),
// sorted bytewise, with its row.
struct NameRow {
  const char* const* names;
  unsigned count;
};
struct FoldedName {
  const char* key;
  unsigned row;
};
extern const NameRow name_rows[];
extern const size_t name_rows_count;
extern const FoldedName folded_names[];
extern const size_t folded_names_count;

// NAME as lookup compares it: ASCII letters upper-cased, the separators dropped.
std::string fold_name(const char* name);

// The entry NAME denotes (folded, no suffixes), or null. "char" and "" resolve through
// the locale's codeset at the time of the call; "wchar_t" is a native entry.
const Encoding* find_encoding(const char* name);

// A name split from its "//TRANSLIT" and "//IGNORE" suffixes (either, both in either order,
// any letter case).
struct SplitName {
  std::string base;
  bool translit = false;
  bool ignore = false;
};
SplitName split_suffixes(const char* name);

// Calls DO_ONE with each listed encoding's names, canonical name first, native entries first,
// then the CJK code pages, then ICU's, while it returns 0.
void list_encodings(int (*do_one)(unsigned int count, const char* const* names, void* data),
                    void* data);

}  // namespace versyn

#endif
