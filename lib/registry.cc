// SPDX-License-Identifier: MIT
// Name lookup over the native and ICU tables, suffix splitting and the listing. Lookup runs at
// open time only, so a plain scan is enough.
#include "registry.h"

#include <langinfo.h>

#include <cstring>
#include <vector>

namespace versyn {
namespace {

unsigned char fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool same_name(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b)))
      return false;
    if (*a == '\0') return true;
  }
}

bool entry_has(const Encoding& e, const char* name) {
  if (same_name(e.name, name)) return true;
  if (e.aliases)
    for (const char* const* a = e.aliases; *a; ++a)
      if (same_name(*a, name)) return true;
  return false;
}

const Encoding* find_in(const Encoding* table, size_t count, const char* name) {
  for (size_t i = 0; i < count; ++i)
    if (entry_has(table[i], name)) return &table[i];
  return nullptr;
}

const Encoding* find_plain(const char* name) {
  if (const Encoding* e = find_in(native_encodings, native_encodings_count, name)) return e;
  if (const Encoding* e = find_in(cjk_encodings, cjk_encodings_count, name)) return e;
  if (const Encoding* e = find_in(cjk_stateful_encodings, cjk_stateful_encodings_count, name))
    return e;
  return find_in(icu_encodings, icu_encodings_count, name);
}

// "wchar_t" opens but is a pseudo-name for the platform's wide characters, not an encoding
// of its own to list.
bool listed(const Encoding& e) { return std::strcmp(e.name, "wchar_t") != 0; }

bool ends_with_folded(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && same_name(s.c_str() + s.size() - n, suffix);
}

}  // namespace

const Encoding* find_encoding(const char* name) {
  if (name[0] == '\0' || same_name(name, "char")) {
    // The locale's codeset, as it is now.
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || codeset[0] == '\0' || same_name(codeset, "char")) return nullptr;
    return find_plain(codeset);
  }
  return find_plain(name);
}

SplitName split_suffixes(const char* name) {
  SplitName r;
  r.base = name;
  for (;;) {
    if (!r.translit && ends_with_folded(r.base, "//TRANSLIT")) {
      r.translit = true;
      r.base.resize(r.base.size() - std::strlen("//TRANSLIT"));
    } else if (!r.ignore && ends_with_folded(r.base, "//IGNORE")) {
      r.ignore = true;
      r.base.resize(r.base.size() - std::strlen("//IGNORE"));
    } else {
      return r;
    }
  }
}

void list_encodings(int (*do_one)(unsigned int count, const char* const* names, void* data),
                    void* data) {
  std::vector<const char*> names;
  struct Table {
    const Encoding* entries;
    size_t count;
  };
  for (const Table& t : {Table{native_encodings, native_encodings_count},
                         Table{cjk_encodings, cjk_encodings_count},
                         Table{cjk_stateful_encodings, cjk_stateful_encodings_count},
                         Table{icu_encodings, icu_encodings_count}}) {
    const Encoding* table = t.entries;
    const size_t count = t.count;
    for (size_t i = 0; i < count; ++i) {
      const Encoding& e = table[i];
      if (!listed(e)) continue;
      names.assign(1, e.name);
      if (e.aliases)
        for (const char* const* a = e.aliases; *a; ++a) names.push_back(*a);
      if (do_one(static_cast<unsigned int>(names.size()), names.data(), data) != 0) return;
    }
  }
}

}  // namespace versyn
