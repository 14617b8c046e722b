// SPDX-License-Identifier: MIT
// A small reader of message catalogues in PO form, enough for the checks of tests/docs:
// entries with their msgid, plural msgid, translations and fuzzy flag; obsolete entries
// ("#~") are left out, as msgfmt leaves them out.
#ifndef TESTS_DOCS_PO_FILE_H
#define TESTS_DOCS_PO_FILE_H

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace po_file {

struct Entry {
  std::string msgid;
  std::string msgid_plural;           // empty for a message without plural
  std::vector<std::string> msgstr;    // one translation, or one for each plural form
  bool fuzzy = false;
};

struct Catalogue {
  std::string header;                 // the translation of the empty msgid
  std::map<std::string, Entry> entries;  // by msgid
};

// The text of one C-style quoted string, from the opening quote on.
inline std::string unquote(const std::string& s, size_t pos, int lineno) {
  if (pos >= s.size() || s[pos] != '"') throw std::runtime_error("line " + std::to_string(lineno) + ": string expected");
  std::string out;
  for (size_t i = pos + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) break;
    switch (s[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      default: throw std::runtime_error("line " + std::to_string(lineno) + ": unexpected escape");
    }
  }
  throw std::runtime_error("line " + std::to_string(lineno) + ": unterminated string");
}

inline Catalogue parse(const std::string& text) {
  Catalogue cat;
  Entry cur;
  bool have = false, next_fuzzy = false;
  std::string* field = nullptr;
  auto finish = [&] {
    if (have) {
      if (cur.msgid.empty()) cat.header = cur.msgstr.empty() ? "" : cur.msgstr[0];
      else cat.entries[cur.msgid] = cur;
    }
    cur = Entry();
    have = false;
    field = nullptr;
  };
  std::istringstream in(text);
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    if (line.empty()) continue;
    if (line.rfind("#~", 0) == 0) continue;
    if (line.rfind("#,", 0) == 0) {
      if (line.find("fuzzy") != std::string::npos) next_fuzzy = true;
      continue;
    }
    if (line[0] == '#') continue;
    if (line[0] == '"') {
      if (!field) throw std::runtime_error("line " + std::to_string(lineno) + ": stray string");
      *field += unquote(line, 0, lineno);
      continue;
    }
    size_t sp = line.find(' ');
    std::string key = line.substr(0, sp);
    if (sp == std::string::npos) throw std::runtime_error("line " + std::to_string(lineno) + ": bad line");
    if (key == "msgid") {
      finish();
      have = true;
      cur.fuzzy = next_fuzzy;
      next_fuzzy = false;
      cur.msgid = unquote(line, sp + 1, lineno);
      field = &cur.msgid;
    } else if (key == "msgid_plural") {
      cur.msgid_plural = unquote(line, sp + 1, lineno);
      field = &cur.msgid_plural;
    } else if (key == "msgstr" || key.rfind("msgstr[", 0) == 0) {
      cur.msgstr.push_back(unquote(line, sp + 1, lineno));
      field = &cur.msgstr.back();
    } else {
      throw std::runtime_error("line " + std::to_string(lineno) + ": unknown keyword " + key);
    }
  }
  finish();
  return cat;
}

}  // namespace po_file

#endif
