// SPDX-License-Identifier: MIT
// X11 compound text as ICU 72 has it. ICU's converter shares its sub-converters with its
// clones, so the adapter (codecs/icu.cc), which clones stateful converters to save their
// state, cannot use it. Its tables are taken from it instead, once: each scalar encoded alone
// from the initial state tells the escape sequence of its set and its bytes. ICU treats each
// set as a whole state: after another set, ASCII too comes only after the Latin-1 set's
// escape sequence, and it reads text so; so do we.
#include "codecs/ctext.h"

#include <unicode/ucnv.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace versyn {
namespace {

struct Set {
  std::string esc;                            // what selects it; empty for the initial set
  size_t width = 1;                           // bytes per character
  std::unordered_map<uint32_t, char32_t> to;  // bytes (big-endian) to scalar
};

struct Tables {
  std::vector<Set> sets;        // sets[0] is the initial one
  std::vector<uint32_t> from;   // scalar to set << 16 | bytes; kNone where unmapped
  static constexpr uint32_t kNone = 0xFFFFFFFF;
};

std::string icu_encode(const char16_t* s, size_t n) {
  UErrorCode err = U_ZERO_ERROR;
  // Opened anew each time: ucnv_resetFromUnicode leaves this converter's set as it was.
  UConverter* c = ucnv_open("COMPOUND_TEXT", &err);
  if (U_FAILURE(err)) return {};
  ucnv_setFallback(c, false);
  ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  char out[32];
  char* o = out;
  const UChar* i = reinterpret_cast<const UChar*>(s);
  ucnv_fromUnicode(c, &o, out + sizeof out, &i, i + n, nullptr, true, &err);
  ucnv_close(c);
  if (U_FAILURE(err)) return {};
  return std::string(out, o - out);
}

// The length of the escape sequence at the start of B (ESC, intermediates, final), else 0.
size_t escape_length(const std::string& b) {
  if (b.empty() || b[0] != 0x1b) return 0;
  size_t k = 1;
  while (k < b.size() && static_cast<unsigned char>(b[k]) >= 0x20 &&
         static_cast<unsigned char>(b[k]) <= 0x2f)
    ++k;
  return k < b.size() ? k + 1 : 0;
}

const Tables& tables() {
  static Tables t;
  static std::once_flag once;
  std::call_once(once, [] {
    t.sets.emplace_back();
    t.from.assign(0x10000, Tables::kNone);
    std::unordered_map<std::string, size_t> by_esc{{"", 0}};
    char16_t first_other = 0;
    // ICU maps no supplementary scalar into compound text; the BMP is all there is.
    for (uint32_t u = 0; u < 0x10000; ++u) {
      if (u >= 0xd800 && u < 0xe000) continue;
      const char16_t s = static_cast<char16_t>(u);
      const std::string b = icu_encode(&s, 1);
      const size_t e = escape_length(b);
      const size_t len = b.size() - e;
      // ICU writes nothing at all for some scalars it cannot map, or only an escape
      // sequence: they are unmappable, not dropped.
      if (len == 0 || len > 2) continue;
      const std::string esc = b.substr(0, e);
      auto [it, added] = by_esc.emplace(esc, t.sets.size());
      if (added) {
        t.sets.emplace_back();
        t.sets.back().esc = esc;
        t.sets.back().width = len;
        if (!first_other) first_other = s;
      }
      Set& set = t.sets[it->second];
      if (set.width != len) continue;
      uint32_t code = 0;
      for (size_t k = e; k < b.size(); ++k) code = code << 8 | static_cast<unsigned char>(b[k]);
      set.to.emplace(code, u);  // the first scalar for bytes is the one they read as
      t.from[u] = static_cast<uint32_t>(it->second) << 16 | code;
    }
    // The initial set's own escape sequence: what ICU writes before 'A' after another set.
    if (first_other) {
      const char16_t two[2] = {first_other, u'A'};
      const std::string one = icu_encode(&first_other, 1), both = icu_encode(two, 2);
      if (both.size() > one.size() + 1) t.sets[0].esc = both.substr(one.size(), both.size() - one.size() - 1);
    }
  });
  return t;
}

class CtextDecoder final : public Decoder {
 public:
  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    const Tables& t = tables();
    size_t i = 0, n = 0;
    while (i < len) {
      if (in[i] == 0x1b) {
        // Escape sequences: ESC, intermediates 0x20-0x2F, a final 0x30-0x7E.
        size_t k = i + 1;
        while (k < len && in[k] >= 0x20 && in[k] <= 0x2f) ++k;
        if (k == len) return {Stop::Incomplete, i, n};
        if (in[k] < 0x30 || in[k] > 0x7e) return {Stop::Malformed, i, n, k - i};
        const std::string esc(reinterpret_cast<const char*>(in + i), k + 1 - i);
        size_t found = t.sets.size();
        for (size_t s = 0; s < t.sets.size(); ++s)
          if (t.sets[s].esc == esc) found = s;
        if (found == t.sets.size()) return {Stop::Malformed, i, n, k + 1 - i};
        set_ = found;
        i = k + 1;
        continue;
      }
      const Set& set = t.sets[set_];
      if (len - i < set.width) return {Stop::Incomplete, i, n};
      uint32_t code = in[i];
      if (set.width == 2) code = code << 8 | in[i + 1];
      auto it = set.to.find(code);
      if (it == set.to.end()) {
        // A second byte outside the set's range starts what follows.
        const size_t bad = set.width == 2 && in[i + 1] < 0xa1 ? 1 : set.width;
        return {Stop::Malformed, i, n, bad};
      }
      if (n == cap) return {Stop::OutputFull, i, n};
      out[n] = it->second;
      i += set.width;
      if (ends) ends[n] = i;
      ++n;
    }
    return {Stop::InputEmpty, i, n};
  }
  void reset() override { set_ = 0; }
  bool stateful() const override { return true; }
  void save() override { saved_ = set_; }
  void restore() override { set_ = saved_; }

 private:
  size_t set_ = 0, saved_ = 0;
};

class CtextEncoder final : public Encoder {
 public:
  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    const Tables& t = tables();
    size_t i = 0, w = 0;
    for (; i < n; ++i) {
      const uint32_t m = in[i] < t.from.size() ? t.from[in[i]] : Tables::kNone;
      if (m == Tables::kNone) return {Stop::Unmappable, i, w};
      const size_t s = m >> 16;
      const Set& set = t.sets[s];
      const std::string& esc = s != set_ ? set.esc : empty_;
      if (cap - w < esc.size() + set.width) return {Stop::OutputFull, i, w};
      for (char c : esc) out[w++] = static_cast<unsigned char>(c);
      if (set.width == 2) out[w++] = static_cast<unsigned char>(m >> 8);
      out[w++] = static_cast<unsigned char>(m);
      set_ = s;
    }
    return {Stop::InputEmpty, i, w};
  }
  // ICU writes nothing at the end; the return to the initial set is written all the same,
  // so that more output after this one reads as it was written.
  bool finish(unsigned char* out, size_t cap, size_t* written) override {
    const std::string& esc = set_ ? tables().sets[0].esc : empty_;
    if (cap < esc.size()) return false;
    for (size_t k = 0; k < esc.size(); ++k) out[k] = static_cast<unsigned char>(esc[k]);
    *written = esc.size();
    set_ = 0;
    return true;
  }
  void reset() override { set_ = 0; }
  bool stateful() const override { return true; }
  void save() override { saved_ = set_; }
  void restore() override { set_ = saved_; }

 private:
  size_t set_ = 0, saved_ = 0;
  const std::string empty_;
};

}  // namespace

std::unique_ptr<Decoder> make_ctext_decoder(const Encoding&) {
  return std::make_unique<CtextDecoder>();
}
std::unique_ptr<Encoder> make_ctext_encoder(const Encoding&) {
  return std::make_unique<CtextEncoder>();
}

}  // namespace versyn
