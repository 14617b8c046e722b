// SPDX-License-Identifier: MIT
// Finding an approximation the target can encode: candidate spellings in order of preference,
// each tried through the converter's own encoder, the first that goes out whole wins.
#include "translit.h"

#include <dlfcn.h>
#include <unicode/normalizer2.h>
#include <unicode/parseerr.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utrans.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <bit>
#include <new>
#include <vector>

namespace versyn {
namespace {

// What ICU's Latin-ASCII leaves alone but readers expect spelled out: the signs that Unicode
// names after a single currency become that currency's ISO 4217 code.
constexpr char16_t kCurrencyRules[] =
    u"€ > EUR; £ > GBP; ¥ > JPY; ₹ > INR; ₽ > RUB; ₩ > KRW; ₪ > ILS; ₺ > TRY; ₴ > UAH;"
    u"₫ > VND; ₱ > PHP; ₦ > NGN; ₸ > KZT; ₼ > AZN; ₾ > GEL; ¢ > c;";

// The combining marks of one string tried in every combination; a string with more (rare
// outside contrived text) is tried with all of them and with none.
constexpr int kMaxMarks = 4;

// Remembered approximations per converter, enough for the letters of a few scripts.
constexpr size_t kMaxChosen = 4096;

bool is_mark(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0; }

// ICU's transliterators live in its i18n library, which is loaded the first time a converter
// needs one: every other conversion (and every start of the program) goes without it.
struct I18n {
  decltype(&utrans_openU) open = nullptr;
  decltype(&utrans_close) close = nullptr;
  decltype(&utrans_transUChars) trans = nullptr;
};

// The entry points carry ICU's version suffix: utrans_openU is a macro for utrans_openU_72.
#define VERSYN_STR2(x) #x
#define VERSYN_STR(x) VERSYN_STR2(x)

// The library's functions, or null when it cannot be loaded. Loaded once per process and
// never changed afterwards, so converters on any thread may share it.
const I18n* i18n() {
  static const I18n lib = [] {
    I18n l;
    void* h = dlopen("libicui18n.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL);
    if (!h) return l;
    l.open = reinterpret_cast<decltype(l.open)>(dlsym(h, VERSYN_STR(utrans_openU)));
    l.close = reinterpret_cast<decltype(l.close)>(dlsym(h, VERSYN_STR(utrans_close)));
    l.trans = reinterpret_cast<decltype(l.trans)>(dlsym(h, VERSYN_STR(utrans_transUChars)));
    if (!l.open || !l.close || !l.trans) l = I18n{};
    return l;
  }();
  return lib.open ? &lib : nullptr;
}

// Characters that may be approximated by nothing: marks (their base went out already) and
// invisible format characters (zero-width space and joiners, soft hyphen's kin).
bool may_vanish(UChar32 c) {
  return (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_CF_MASK)) != 0;
}

std::u32string to_u32(const icu::UnicodeString& s) {
  if (s.isBogus()) throw std::bad_alloc();
  std::u32string r;
  r.reserve(s.length());
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1))
    r.push_back(static_cast<char32_t>(s.char32At(i)));
  return r;
}

icu::UnicodeString to_unicode(const std::u32string& s) {
  icu::UnicodeString r;
  for (char32_t c : s) r.append(static_cast<UChar32>(c));
  if (r.isBogus()) throw std::bad_alloc();
  return r;
}

}  // namespace

struct Transliteration::Icu {
  // A transliterator made on first use; a creation that failed for want of data is not tried
  // again for every character.
  struct Lazy {
    UTransliterator* t = nullptr;
    bool failed = false;
  };

  // ICU's normalisers are immutable singletons, safe to share between threads.
  const icu::Normalizer2* nfc = nullptr;
  const icu::Normalizer2* nfkc = nullptr;
  const icu::Normalizer2* nfkd = nullptr;
  Lazy latin_ascii, currency, any_latin;
  int ascii_based = -1;  // not yet known
  const I18n* lib = nullptr;

  Icu() {
    UErrorCode st = U_ZERO_ERROR;
    nfc = icu::Normalizer2::getNFCInstance(st);
    nfkc = icu::Normalizer2::getNFKCInstance(st);
    nfkd = icu::Normalizer2::getNFKDInstance(st);
    if (st == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(st)) nfc = nfkc = nfkd = nullptr;
  }

  ~Icu() {
    for (Lazy* l : {&latin_ascii, &currency, &any_latin})
      if (l->t) lib->close(l->t);
  }
  Icu(const Icu&) = delete;
  Icu& operator=(const Icu&) = delete;

  // The transliterator of L, made now if need be; null when ICU cannot make it.
  const UTransliterator* get(Lazy& l, const char16_t* id, const char16_t* rules) {
    if (l.t || l.failed) return l.t;
    if (!lib && !(lib = i18n())) {
      l.failed = true;
      return nullptr;
    }
    UErrorCode st = U_ZERO_ERROR;
    UParseError pe;
    l.t = lib->open(id, -1, UTRANS_FORWARD, rules, rules ? -1 : 0, &pe, &st);
    if (U_FAILURE(st) || !l.t) {
      if (l.t) lib->close(l.t);
      l.t = nullptr;
      if (st == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
      l.failed = true;
    }
    return l.t;
  }

  // S through transliterator T; S itself when T fails on it.
  icu::UnicodeString through(const UTransliterator* t, const icu::UnicodeString& s) const {
    // One character's transliteration is a few letters; a longer one is cut off and unused.
    std::u16string buf(static_cast<size_t>(s.length()) * 8 + 64, u'\0');
    s.extract(0, s.length(), buf.data());
    int32_t len = s.length(), limit = len;
    UErrorCode st = U_ZERO_ERROR;
    lib->trans(t, buf.data(), &len, static_cast<int32_t>(buf.size()), 0, &limit, &st);
    if (st == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(st) || len < 0 || static_cast<size_t>(len) > buf.size()) return s;
    icu::UnicodeString r(buf.data(), len);
    if (r.isBogus()) throw std::bad_alloc();
    return r;
  }

  icu::UnicodeString normalize(const icu::Normalizer2* n, const icu::UnicodeString& s) const {
    UErrorCode st = U_ZERO_ERROR;
    icu::UnicodeString r = n->normalize(s, st);
    if (st == U_MEMORY_ALLOCATION_ERROR || r.isBogus()) throw std::bad_alloc();
    return U_SUCCESS(st) ? r : s;
  }
};

namespace {

// One search: the candidates tried so far, so that none is tried twice. Each is tried from
// the encoder's state BEFORE, to which it goes back when the candidate does not go out whole.
class Search {
 public:
  Search(char32_t c, Encoder& enc, const CodecState& before, unsigned char* out, size_t cap,
         size_t* written)
      : c_(c), enc_(enc), before_(before), out_(out), cap_(cap), written_(written) {}

  Transliteration::Result result() const { return result_; }
  const std::u32string& found() const { return tried_.back(); }

  // The last resort for a character that may vanish.
  bool nothing() { return may_vanish(static_cast<UChar32>(c_)) && candidate(std::u32string()); }

  // Tries S as its compatibility composition, then with fewer of its combining marks. True
  // when the search is over (result() says how).
  bool source(const Transliteration::Icu& icu, const icu::UnicodeString& s) {
    if (candidate(to_u32(icu.normalize(icu.nfkc, s)))) return true;
    const std::u32string d = to_u32(icu.normalize(icu.nfkd, s));
    std::vector<size_t> marks;
    for (size_t i = 0; i < d.size(); ++i)
      if (is_mark(static_cast<UChar32>(d[i]))) marks.push_back(i);
    if (marks.empty()) return false;
    const int k = static_cast<int>(marks.size());
    auto without = [&](unsigned kept) {
      std::u32string r;
      size_t m = 0;
      for (size_t i = 0; i < d.size(); ++i) {
        const bool mark = m < marks.size() && marks[m] == i;
        if (!mark || (kept >> m & 1u)) r.push_back(d[i]);
        if (mark) ++m;
      }
      return to_u32(icu.normalize(icu.nfc, to_unicode(r)));
    };
    if (k > kMaxMarks) return candidate(without(0));
    // Most marks kept first; among as many, those nearer the base first: of stacked accents
    // the inner one tends to belong to the letter ("ǘ" is "ü" with a tone mark).
    for (int keep = k - 1; keep >= 0; --keep)
      for (unsigned kept = 0; kept < (1u << k); ++kept)
        if (std::popcount(kept) == keep && candidate(without(kept))) return true;
    return false;
  }

 private:
  bool candidate(std::u32string s) {
    if (s.empty() && !may_vanish(static_cast<UChar32>(c_))) return false;
    if (s.size() == 1 && s[0] == c_) return false;
    if (std::find(tried_.begin(), tried_.end(), s) != tried_.end()) return false;
    tried_.push_back(std::move(s));
    const std::u32string& t = tried_.back();
    EncodeResult r = enc_.encode(t.data(), t.size(), out_, cap_);
    if (r.consumed == t.size()) {
      *written_ = r.written;
      result_ = Transliteration::Result::Encoded;
      return true;
    }
    enc_.restore(before_);
    if (r.stop != Stop::OutputFull) return false;
    // Whether the rest would be encodable is not known until there is room; the caller asks
    // again with more, and the same search then goes on past this point.
    result_ = Transliteration::Result::OutputFull;
    return true;
  }

  char32_t c_;
  Encoder& enc_;
  const CodecState& before_;
  unsigned char* out_;
  size_t cap_;
  size_t* written_;
  std::vector<std::u32string> tried_;
  Transliteration::Result result_ = Transliteration::Result::None;
};

// Whether TARGET writes printable ASCII as ASCII bytes, from its initial state.
bool is_ascii_based(const Encoding& target) {
  std::unique_ptr<Encoder> enc = target.make_encoder(target);
  if (!enc) return false;
  enc->set_omit_bom(true);
  constexpr size_t n = 0x7F - 0x20;
  char32_t ascii[n];
  unsigned char bytes[n];
  for (size_t i = 0; i < n; ++i) ascii[i] = static_cast<char32_t>(0x20 + i);
  EncodeResult r = enc->encode(ascii, n, bytes, n);
  if (r.consumed != n || r.written != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] != ascii[i]) return false;
  return true;
}

}  // namespace

Transliteration::Transliteration(const Encoding& target) : target_(target) {}
Transliteration::~Transliteration() = default;

Transliteration::Result Transliteration::encode(char32_t c, Encoder& enc, unsigned char* out,
                                                size_t cap, size_t* written) {
  *written = 0;
  try {
    const CodecState before = enc.snapshot();
    if (auto it = chosen_.find(c); it != chosen_.end()) {
      EncodeResult r = enc.encode(it->second.data(), it->second.size(), out, cap);
      if (r.consumed == it->second.size()) {
        *written = r.written;
        return Result::Encoded;
      }
      enc.restore(before);
      if (r.stop == Stop::OutputFull) return Result::OutputFull;
      chosen_.erase(it);  // not expected: encodability does not change with the state
    }
    if (!icu_) icu_ = std::make_unique<Icu>();
    Icu& icu = *icu_;
    if (!icu.nfkc) return Result::None;

    Search search(c, enc, before, out, cap, written);
    const icu::UnicodeString original(static_cast<UChar32>(c));
    auto search_with = [&](const UTransliterator* t, const icu::UnicodeString& s) {
      if (!t) return false;
      const icu::UnicodeString r = icu.through(t, s);
      return r != s && search.source(icu, r);
    };
    bool done =
        search.source(icu, original) ||
        search_with(icu.get(icu.latin_ascii, u"Latin-ASCII", nullptr), original) ||
        search_with(icu.get(icu.currency, u"versyn-currency", kCurrencyRules), original);
    if (!done) {
      if (icu.ascii_based < 0) icu.ascii_based = is_ascii_based(target_);
      const UTransliterator* any =
          icu.ascii_based ? icu.get(icu.any_latin, u"Any-Latin", nullptr) : nullptr;
      if (any) {
        const icu::UnicodeString composed = icu.normalize(icu.nfkc, original);
        const icu::UnicodeString latin = icu.through(any, composed);
        done = latin != composed &&
               (search.source(icu, latin) ||
                search_with(icu.get(icu.latin_ascii, u"Latin-ASCII", nullptr), latin));
      }
    }
    if (!done) search.nothing();
    if (search.result() == Result::Encoded && chosen_.size() < kMaxChosen) {
      // Losing the memo to a shortage of memory only costs the next search.
      try {
        chosen_.emplace(c, search.found());
      } catch (const std::bad_alloc&) {
      }
    }
    return search.result();
  } catch (const std::bad_alloc&) {
    return Result::NoMemory;
  }
}

}  // namespace versyn
