// SPDX-License-Identifier: MIT
// The registry: encoding names to codecs. One table of entries, each with its canonical name,
// its aliases and how to make its decoder and encoder. Lookup ignores case; "//" suffixes are
// split off by the caller before lookup.
#ifndef VERSYN_REGISTRY_H
#define VERSYN_REGISTRY_H

#include <memory>
#include <string>

#include "codec.h"

namespace versyn {

struct Encoding {
  const char* name;            // canonical name, as iconv_canonicalize returns it
  const char* const* aliases;  // other names, null-terminated; may be null
  std::unique_ptr<Decoder> (*make_decoder)(const Encoding&);
  std::unique_ptr<Encoder> (*make_encoder)(const Encoding&);
  const char* icu_name;  // ICU converter name, for ICU-backed entries; else null
  const void* data;      // codec data (for instance a single-byte table); may be null
};

// Native entries (registry_native.cc), the CJK code pages (registry_cjk.cc) and ICU-backed
// entries (registry_icu.cc).
extern const Encoding native_encodings[];
extern const size_t native_encodings_count;
extern const Encoding cjk_encodings[];
extern const size_t cjk_encodings_count;
extern const Encoding icu_encodings[];
extern const size_t icu_encodings_count;
// The stateful CJK encodings with native codecs (registry_cjk_stateful.cc).
extern const Encoding cjk_stateful_encodings[];
extern const size_t cjk_stateful_encodings_count;

// The entry NAME denotes (case ignored, no suffixes), or null. "char" and "" resolve through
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
