// SPDX-License-Identifier: MIT
// Name lookup through the names table, suffix splitting and the listing. Lookup runs at open
// time only: a binary search of the folded name, then the row's entry, which is found by its
// canonical name once, the first time any name is looked up.
#include "registry.h"

#include <langinfo.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/jis_detect.h"

namespace versyn {
namespace {

unsigned char fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
bool is_separator(char c) { return c == '-' || c == '_' || c == '.' || c == ' '; }

bool same_name(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b)))
      return false;
    if (*a == '\0') return true;
  }
}

// Each row's entry, or null where no entry has the row's canonical name.
const std::vector<const Encoding*>& row_entries() {
  static const std::vector<const Encoding*> entries = [] {
    std::vector<const Encoding*> by_name;
    for (size_t k = 0; k < entry_tables_count; ++k)
      for (size_t i = 0; i < *entry_tables[k].count; ++i)
        by_name.push_back(&entry_tables[k].entries[i]);
    auto less = [](const Encoding* a, const Encoding* b) { return std::strcmp(a->name, b->name) < 0; };
    std::sort(by_name.begin(), by_name.end(), less);
    std::vector<const Encoding*> rows(name_rows_count, nullptr);
    for (size_t r = 0; r < name_rows_count; ++r) {
      Encoding key{name_rows[r].names[0], nullptr, nullptr, nullptr, nullptr};
      auto it = std::lower_bound(by_name.begin(), by_name.end(), &key, less);
      if (it != by_name.end() && std::strcmp((*it)->name, key.name) == 0) rows[r] = *it;
    }
    return rows;
  }();
  return entries;
}

const Encoding* find_plain(const char* name) {
  const std::string key = fold_name(name);
  if (key.empty()) return nullptr;
  const FoldedName* end = folded_names + folded_names_count;
  const FoldedName* it = std::lower_bound(
      folded_names, end, key,
      [](const FoldedName& f, const std::string& k) { return std::strcmp(f.key, k.c_str()) < 0; });
  if (it == end || key != it->key) return nullptr;
  return row_entries()[it->row];
}

// The platform's wide characters open, but are not an encoding of their own to list; nor is
// what only reads (X-JISAUTODETECT), since the listing is of what converts both ways.
bool listed(const Encoding& e) { return !e.wide && e.make_encoder != make_no_encoder; }

bool ends_with_folded(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && same_name(s.c_str() + s.size() - n, suffix);
}

}  // namespace

const EntryTable entry_tables[] = {
    {native_encodings, &native_encodings_count},
    {cjk_encodings, &cjk_encodings_count},
    {cjk_stateful_encodings, &cjk_stateful_encodings_count},
    {icu_encodings, &icu_encodings_count},
    {icu_more_encodings, &icu_more_encodings_count},
};
const size_t entry_tables_count = sizeof entry_tables / sizeof entry_tables[0];

std::string fold_name(const char* name) {
  std::string k;
  for (const char* p = name; *p; ++p)
    if (!is_separator(*p)) k += static_cast<char>(fold(static_cast<unsigned char>(*p)));
  return k;
}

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
  const std::vector<const Encoding*>& entries = row_entries();
  for (size_t r = 0; r < name_rows_count; ++r) {
    if (!entries[r] || !listed(*entries[r])) continue;
    if (do_one(name_rows[r].count, name_rows[r].names, data) != 0) return;
  }
}

}  // namespace versyn
