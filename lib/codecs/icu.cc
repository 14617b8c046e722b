// SPDX-License-Identifier: MIT
// The ICU adapter. ICU converts through UTF-16, keeps unfinished input and output that did not
// fit inside the converter, and reports errors through callbacks. Here the callbacks stop at
// the first bad input, nothing is ever left inside a converter between calls, and when a stop
// must fall before what ICU already consumed, the converter is put back: reset when it carries
// no state from one character to the next, else restored from a clone and replayed exactly up
// to the stopping point. From a stateful converter's initial state, ASCII that ICU has already
// converted as itself there goes without ICU: short fields cost no ICU call at all.
#include "codecs/icu.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codecs/icu_kinds.h"
#include "codecs/icu_tables.h"
#include "kernels/vec.h"
#include "registry.h"

namespace versyn {

namespace {

// UTF-16 units per ICU call; bytes per stateless decoding chunk (at most two units per byte).
constexpr size_t kUnits = 1024;
constexpr size_t kDecodeChunk = kUnits / 4;
// UTF-16 units per ICU call when encoding a chunk: a whole batch of the engine in one.
constexpr size_t kEncodeUnits = 4096 + 16;

UConverter* open_converter(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &err);
  if (U_FAILURE(err)) return nullptr;
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setFallback(cnv, false);
  if (U_FAILURE(err)) {
    ucnv_close(cnv);
    return nullptr;
  }
  return cnv;
}

struct CloseConverter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

UConverter* clone_converter(const UConverter* cnv) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_clone(cnv, &err);
  if (U_FAILURE(err)) throw std::bad_alloc();
  return c;
}

// The bytes ICU writes at the start of a conversion before the first character's own (a
// byte-order mark, ISO-2022-KR's announcement): what it writes for one space, less what a
// second space adds.
size_t header_length(const UConverter* cnv) {
  auto bytes_for = [cnv](size_t spaces) -> size_t {
    UConverter* c = clone_converter(cnv);
    ucnv_resetFromUnicode(c);
    const UChar sp[2] = {0x20, 0x20};
    const UChar* s = sp;
    char tmp[64];
    char* t = tmp;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_fromUnicode(c, &t, tmp + sizeof tmp, &s, sp + spaces, nullptr, false, &err);
    ucnv_close(c);
    return U_SUCCESS(err) ? static_cast<size_t>(t - tmp) : 0;
  };
  const size_t one = bytes_for(1), unit = bytes_for(2) - one;
  return one > unit ? one - unit : 0;
}

// Converters whose state at a character boundary is always the initial one: a reset puts them
// back anywhere between characters. Anything else (shift states) is cloned.
bool carries_state(const UConverter* cnv) {
  switch (ucnv_getType(cnv)) {
    case UCNV_SBCS:
      // A single-byte table with sequences in its extension (GSM 03.38's escapes) holds the
      // start of one across calls.
      return ucnv_getMaxCharSize(cnv) > 1;
    case UCNV_DBCS:
    case UCNV_MBCS:
    case UCNV_LATIN_1:
    case UCNV_US_ASCII:
    case UCNV_UTF8:
    case UCNV_CESU8:
    case UCNV_UTF16_BigEndian:
    case UCNV_UTF16_LittleEndian:
      // "UTF-16BE,version=1" and its LE twin write and read a byte-order mark first.
      return header_length(cnv) > 0;
    case UCNV_UTF32_BigEndian:
    case UCNV_UTF32_LittleEndian:
      return false;
    default:
      return true;
  }
}

// States kept for snapshots (codec.h), in a few slots taken in turn: a copy of the converter,
// none for the initial state (which a reset reaches), and for an encoder its kind's own state,
// too big for the snapshot itself. A snapshot names its slot and the generation of what it put
// there: one whose slot has been taken again since (kSlots snapshots later) is stale, and told
// apart. The engine holds no more than one of each codec's at a time.
class ClonePool {
 public:
  // Generation 0 is never kept: a decoder's snapshot of the initial state keeps nothing.
  struct Ref {
    uint32_t generation;
    uint16_t slot;
  };
  static constexpr Ref kNothing{0, 0};

  struct Slot {
    UConverter* cnv = nullptr;
    uint32_t generation = 0;
    IcuEncoderKindState kind;
  };

  ClonePool() = default;
  ~ClonePool() {
    if (slots_)
      for (size_t i = 0; i < kSlots; ++i)
        if (slots_[i].cnv) ucnv_close(slots_[i].cnv);
  }
  ClonePool(const ClonePool&) = delete;
  ClonePool& operator=(const ClonePool&) = delete;

  // Keeps a copy of CNV (unless null), and KIND; throws std::bad_alloc.
  Ref keep(const UConverter* cnv) { return take(cnv ? clone_converter(cnv) : nullptr).first; }
  Ref keep(const UConverter* cnv, const IcuEncoderKindState& kind) {
    const auto [r, s] = take(cnv ? clone_converter(cnv) : nullptr);
    s->kind = kind;
    return r;
  }

  // What was kept for R, or null when nothing was or R is stale.
  const Slot* at(Ref r) const { return r.generation == 0 ? nullptr : find(r); }

 private:
  // The next slot, holding the copy C (which it closes when bad_alloc is thrown).
  std::pair<Ref, Slot*> take(UConverter* c) {
    // Made with the first snapshot: most converters never take one.
    if (!slots_) {
      Converter owned(c);
      slots_ = std::make_unique<Slot[]>(kSlots);
      owned.release();
    }
    Slot& s = slots_[next_];
    if (s.cnv) ucnv_close(s.cnv);
    s.cnv = c;
    // (0 is skipped when the count wraps around.)
    if (++generation_ == 0) generation_ = 1;
    s.generation = generation_;
    const Ref r{s.generation, next_};
    next_ = static_cast<uint16_t>((next_ + 1) % kSlots);
    return {r, &s};
  }

  // (Out of line: the decoder's byte loop is laid out better without it.)
  [[gnu::noinline]] const Slot* find(Ref r) const {
    if (r.slot >= kSlots || !slots_) return nullptr;
    const Slot& s = slots_[r.slot];
    return s.generation == r.generation ? &s : nullptr;
  }

  static constexpr uint16_t kSlots = 8;
  std::unique_ptr<Slot[]> slots_;
  uint32_t generation_ = 0;
  uint16_t next_ = 0;
};

// What a snapshot of the adapter's decoder holds: the kept converter (none in the initial
// state) and the kind's own state; of its encoder: what was kept, and whether the start of the
// output (ISO-2022-KR's announcement) is still due.
struct IcuDecoderState {
  ClonePool::Ref kept;
  IcuDecoderKindState kind;
};
struct IcuEncoderState {
  ClonePool::Ref kept;
  bool header_due;
};
static_assert(sizeof(IcuDecoderState) <= CodecState::kSize);
static_assert(sizeof(IcuEncoderState) <= CodecState::kSize);

bool is_lead(UChar u) { return (u & 0xFC00) == 0xD800; }

// True when some code of the converter's table stands for a sequence of characters: an item
// of its set that is no range is a string. Asked once per converter in a process, since the
// set of a large table costs millions of instructions and every decoder made (a fallback's
// too) would pay it.
bool maps_sequences(const UConverter* cnv) {
  UErrorCode err = U_ZERO_ERROR;
  const char* name = ucnv_getName(cnv, &err);
  static std::mutex mutex;
  static std::unordered_map<std::string, bool> known;
  if (U_SUCCESS(err)) {
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto it = known.find(name); it != known.end()) return it->second;
  }
  USet* set = uset_openEmpty();
  ucnv_getUnicodeSet(cnv, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &err);
  const bool strings = U_FAILURE(err) || uset_getItemCount(set) > uset_getRangeCount(set);
  uset_close(set);
  if (U_SUCCESS(err)) {
    std::lock_guard<std::mutex> lock(mutex);
    known.emplace(name, strings);
  }
  return strings;
}
bool is_trail(UChar u) { return (u & 0xFC00) == 0xDC00; }

// ASCII codes that ICU has been seen to convert as themselves from a stateful converter's
// initial state, leaving it there: after that the adapter converts them without ICU. Each
// code is learnt from a conversion that ICU did (never guessed), so this holds nothing that
// ICU would convert otherwise.
class AsciiSeen {
 public:
  bool has(char32_t c) const { return c < 0x80 && seen_[c]; }
  void add(char32_t c) { seen_[c & 0x7F] = true; }

 private:
  bool seen_[0x80] = {};
};

// A set of characters of the BMP, a bit each, made only when something is put in it.
class BmpSet {
 public:
  void add(char32_t c) {
    if (c >= 0x10000) return;
    if (!bits_) bits_.reset(new uint64_t[0x10000 / 64]());
    bits_[c / 64] |= uint64_t{1} << (c % 64);
  }
  // Adds every character of the set whose bits are BITS (null: none).
  void add_all(const uint64_t* bits) {
    if (!bits) return;
    if (!bits_) bits_.reset(new uint64_t[0x10000 / 64]());
    for (size_t i = 0; i < 0x10000 / 64; ++i) bits_[i] |= bits[i];
  }
  const uint64_t* bits() const { return bits_.get(); }  // null when empty
  static bool has(const uint64_t* bits, char32_t c) { return bits[c / 64] >> (c % 64) & 1; }

 private:
  std::unique_ptr<uint64_t[]> bits_;
};

// The default-ignorable code points of the BMP, as ICU's property has them: an ICU converter
// writes nothing only for such a code point that it cannot map (it drops it instead of failing),
// so text without any has bytes for every character. Built once; with no property data at
// all, every code point counts.
const uint64_t* ignorable_bits() {
  static const BmpSet set = [] {
    BmpSet b;
    UErrorCode err = U_ZERO_ERROR;
    const USet* ignorable = u_getBinaryPropertySet(UCHAR_DEFAULT_IGNORABLE_CODE_POINT, &err);
    for (UChar32 c = 0; c < 0x10000; ++c)
      if (U_FAILURE(err) || uset_contains(ignorable, c)) b.add(static_cast<char32_t>(c));
    return b;
  }();
  return set.bits();
}

// The character of the last two bytes of a decoded character under REMAPS, or C.
char32_t remap_decoded(std::span<const IcuRemap> remaps, char32_t c, uint16_t code) {
  for (const IcuRemap& m : remaps)
    if (m.icu == c && m.code == code) return m.ours;
  return c;
}

// The bytes ICU holds that belong to no character yet (an unfinished sequence, or bytes it
// will read again after an error).
size_t pending_bytes(const UConverter* cnv) {
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_toUCountPending(cnv, &err);
  return U_SUCCESS(err) && n > 0 ? static_cast<size_t>(n) : 0;
}

size_t invalid_bytes(const UConverter* cnv) {
  char bytes[32];
  int8_t n = sizeof bytes;
  UErrorCode err = U_ZERO_ERROR;
  ucnv_getInvalidChars(cnv, bytes, &n, &err);
  return U_SUCCESS(err) && n > 0 ? static_cast<size_t>(n) : 0;
}

class IcuDecoder final : public Decoder {
 public:
  IcuDecoder(UConverter* cnv, std::span<const IcuRemap> remaps)
      : cnv_(cnv),
        stateful_(carries_state(cnv)),
        kind_(make_icu_decoder_kind(ucnv_getType(cnv))),
        remaps_(remaps) {
    const int type = ucnv_getType(cnv);
    // GSM 03.38's escape before a byte that it does not extend gives two characters at one
    // byte, a space and that byte's, which a chunk does not show; a code of a table whose
    // mappings include sequences gives them with one offset (looked up at the first chunk:
    // opening stays cheap).
    chunks_ = stateful_ && kind_->chunks() && type != UCNV_SBCS;
    scans_ = stateful_ && kind_->scans();
    several_known_ = !(type == UCNV_MBCS || type == UCNV_DBCS || type == UCNV_EBCDIC_STATEFUL);
    for (const IcuRemap& m : remaps_)
      if (m.icu < 0x10000) remapped_[m.icu >> 6] |= uint64_t{1} << (m.icu & 63);
  }
  ~IcuDecoder() override {
    ucnv_close(cnv_);
    if (past_bad_) ucnv_close(past_bad_);
  }

  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    forget_past_bad();
    kept_initial_ = false;
    if (scans_) {
      scan_ = kind_->snapshot();
      scan_end_ = in;
    }
    DecodeResult r = !stateful_ ? decode_stateless(in, len, out, ends, cap)
                     : initial_ ? decode_from_initial(in, len, out, ends, cap)
                                : decode_stateful(in, len, out, ends, cap);
    current_ = ClonePool::kNothing;
    if (r.consumed > 0 && !kept_initial_) initial_ = false;
    if (scans_) {
      if (scan_end_ == in + r.consumed) kind_->restore(scan_);
      else kind_scan(in, r.consumed);
    }
    return r;
  }

  // A stateful decoder takes a null ENDS too: then ICU reads whole chunks (decode_chunked).
  bool offsets_on_request() const override { return chunks_; }

  void reset() override {
    forget_past_bad();
    // A stateful converter that has consumed nothing since its last reset is still there.
    if (!stateful_ || !initial_) ucnv_resetToUnicode(cnv_);
    current_ = ClonePool::kNothing;
    initial_ = true;
    kind_->reset();
  }

  bool stateful() const override { return stateful_; }

  void skip_malformed() override {
    if (past_bad_) {
      // The kind follows what ICU is past; other bad bytes are skipped as if never there.
      if (scans_)
        kind_scan(reinterpret_cast<const unsigned char*>(past_bad_bytes_.data()),
                  past_bad_bytes_.size());
      ucnv_close(cnv_);
      cnv_ = past_bad_;
      past_bad_ = nullptr;
      initial_ = false;
      current_ = ClonePool::kNothing;
    }
  }

  // The initial state needs no copy: a reset puts the converter back there. A state that a
  // copy kept already (nothing decoded since the last snapshot or restore) is not copied again.
  CodecState snapshot() override {
    if (!stateful_) return {};
    IcuDecoderState s{ClonePool::kNothing, kind_->snapshot()};
    if (!initial_) {
      if (!pool_.at(current_)) current_ = pool_.keep(cnv_);
      s.kept = current_;
    }
    return CodecState::of(s);
  }

  // A stale snapshot (see ClonePool) changes nothing.
  void restore(CodecState state) override {
    if (!stateful_) return;
    const auto s = state.as<IcuDecoderState>();
    const bool initial = s.kept.generation == 0;
    if (!initial && !pool_.at(s.kept)) return;
    forget_past_bad();
    kind_->restore(s.kind);
    if (initial) {
      ucnv_resetToUnicode(cnv_);
      initial_ = true;
      current_ = ClonePool::kNothing;
      return;
    }
    current_ = s.kept;
    back_to_current();
    initial_ = false;
  }

 private:
  // The converter in the state of the copy kept for current_.
  void back_to_current() {
    UConverter* c = clone_converter(pool_.at(current_)->cnv);
    ucnv_close(cnv_);
    cnv_ = c;
  }

  void forget_past_bad() {
    if (past_bad_) ucnv_close(past_bad_);
    past_bad_ = nullptr;
  }

  // The converter past the bad bytes in[start, start + n), which are kept for the kind.
  void keep_past_bad(const unsigned char* in, size_t start, size_t n) {
    past_bad_ = clone_converter(cnv_);
    if (scans_) past_bad_bytes_.assign(in + start, in + start + n);
  }

  // The kind's own state after in[0, n) more.
  void kind_scan(const unsigned char* in, size_t n) {
    IcuDecoderKindState s = kind_->snapshot();
    kind_->scan(s, in, n);
    kind_->restore(s);
  }

  // Many characters per ICU call. Offsets tell where each unit's character starts; with no
  // state between characters, one character ends where the next begins.
  DecodeResult decode_stateless(const unsigned char* in, size_t len, char32_t* out,
                                size_t* ends, size_t cap) {
    size_t pos = 0, produced = 0;
    for (;;) {
      if (pos == len) return {Stop::InputEmpty, pos, produced};
      if (produced == cap) return {Stop::OutputFull, pos, produced};
      const size_t chunk = std::min(len - pos, kDecodeChunk);
      const bool last_chunk = pos + chunk == len;
      const char* src = reinterpret_cast<const char*>(in + pos);
      const char* s = src;
      UChar* t = units_;
      UErrorCode err = U_ZERO_ERROR;
      ucnv_toUnicode(cnv_, &t, units_ + kUnits, &s, src + chunk, offsets_, false, &err);
      size_t nu = static_cast<size_t>(t - units_);
      const size_t used = static_cast<size_t>(s - src);

      Stop stop = Stop::InputEmpty;  // InputEmpty here: go on with the next chunk
      size_t good_end, bad_len = 0;
      bool put_back = false;
      if (err == U_BUFFER_OVERFLOW_ERROR) {
        // The last character may have only part of its units here: leave it for next time.
        const int32_t last = offsets_[nu - 1];
        while (nu > 0 && offsets_[nu - 1] == last) --nu;
        good_end = static_cast<size_t>(last);
        put_back = true;
      } else if (U_FAILURE(err)) {
        bad_len = invalid_bytes(cnv_);
        const size_t back = pending_bytes(cnv_) + bad_len;
        good_end = used > back ? used - back : 0;
        stop = Stop::Malformed;
        put_back = true;
      } else {
        const size_t pending = pending_bytes(cnv_);
        good_end = used - pending;
        if (pending) {
          put_back = true;
          if (last_chunk) stop = Stop::Incomplete;
        }
      }

      // Units to scalars, one input character (all units with one offset) at a time.
      size_t i = 0;
      while (i < nu) {
        size_t j = i + 1;
        while (j < nu && offsets_[j] == offsets_[i]) ++j;
        // CESU-8 writes each surrogate of a pair as a sequence of its own: the pair is one
        // character, and a lead whose trail is not in this chunk waits for it.
        while (j < nu && is_lead(units_[j - 1]) && is_trail(units_[j])) {
          ++j;
          while (j < nu && offsets_[j] == offsets_[j - 1]) ++j;
        }
        // (Also when ICU holds the start of the trail: the lead waits with it.)
        if (j == nu && is_lead(units_[j - 1]) &&
            (stop == Stop::InputEmpty || stop == Stop::Incomplete) && (i > 0 || last_chunk)) {
          if (i == 0) {
            ucnv_resetToUnicode(cnv_);
            return {Stop::Incomplete, pos, produced};
          }
          good_end = static_cast<size_t>(offsets_[i]);
          stop = Stop::InputEmpty;
          put_back = true;
          break;
        }
        // A surrogate without its partner is no character: its bytes are bad.
        size_t lone = j;
        for (size_t k = i; k < j && lone == j; ++k) {
          const bool paired = is_lead(units_[k]) ? k + 1 < j && is_trail(units_[k + 1])
                                                 : k > i && is_lead(units_[k - 1]);
          if ((is_lead(units_[k]) || is_trail(units_[k])) && !paired) lone = k;
        }
        if (lone < j) {
          if (lone > i) j = lone;  // what comes before it goes out first
          else {
            const size_t bad_end = lone + 1 < nu ? static_cast<size_t>(offsets_[lone + 1])
                                   : stop == Stop::Malformed ? used - pending_bytes(cnv_) - bad_len
                                                             : good_end;
            good_end = static_cast<size_t>(offsets_[i]);
            bad_len = bad_end - good_end;
            stop = Stop::Malformed;
            put_back = true;
            break;
          }
        }
        size_t count = 0;
        for (size_t k = i; k < j; ++k)
          if (!(is_trail(units_[k]) && k > i && is_lead(units_[k - 1]))) ++count;
        if (produced + count > cap) {
          good_end = static_cast<size_t>(offsets_[i]);
          stop = Stop::OutputFull;
          put_back = true;
          break;
        }
        const size_t end = pos + (j < nu ? static_cast<size_t>(offsets_[j]) : good_end);
        for (size_t k = i; k < j; ++k) {
          char32_t c = units_[k];
          if (is_lead(units_[k]) && k + 1 < j && is_trail(units_[k + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units_[k + 1] - 0xDC00);
            ++k;
          }
          out[produced] = c;
          ends[produced++] = end;
        }
        i = j;
      }
      if (put_back) ucnv_resetToUnicode(cnv_);
      pos += good_end;
      switch (stop) {
        case Stop::InputEmpty:
          if (good_end == 0 && !last_chunk) return {Stop::Incomplete, pos, produced};
          continue;
        case Stop::Malformed:
          return {Stop::Malformed, pos, produced, bad_len};
        default:
          return {stop, pos, produced};
      }
    }
  }

  // Bytes that the stateful encodings read as themselves from the initial state, changing
  // nothing there: ASCII but for the escape and shift bytes and HZ's "~".
  static bool plain_byte(unsigned char b) {
    return b < 0x80 && b != 0x1B && b != 0x0E && b != 0x0F && b != '~';
  }

  // From the initial state, a leading run of plain bytes goes to ICU in one call; when ICU
  // reads each as itself, each is a character of its own and the state is still the initial
  // one (anything else, and the converter is reset and left to decode_stateful). The rest
  // goes on a byte at a time, with no room left as well, so that the stop is where
  // decode_stateful alone would put it. A short ASCII field costs one ICU call, and none once
  // ICU has read its bytes as themselves.
  DecodeResult decode_from_initial(const unsigned char* in, size_t len, char32_t* out,
                                   size_t* ends, size_t cap) {
    const size_t lim = std::min({len, cap, kUnits});
    // A run of bytes that ICU has read as themselves before needs no ICU call: each goes
    // out as it is checked.
    size_t seen = 0;
    for (; seen < lim && seen_.has(in[seen]); ++seen) {
      out[seen] = in[seen];
      if (ends) ends[seen] = seen + 1;
    }
    size_t p = seen;
    while (p < lim && plain_byte(in[p])) ++p;
    if (p == 0) return decode_stateful(in, len, out, ends, cap);
    if (p > seen) {
      const char* src = reinterpret_cast<const char*>(in);
      const char* s = src;
      UChar* t = units_;
      UErrorCode err = U_ZERO_ERROR;
      ucnv_toUnicode(cnv_, &t, units_ + kUnits, &s, src + p, nullptr, false, &err);
      bool itself = U_SUCCESS(err) && static_cast<size_t>(t - units_) == p &&
                    static_cast<size_t>(s - src) == p && pending_bytes(cnv_) == 0;
      for (size_t i = 0; itself && i < p; ++i) itself = units_[i] == in[i];
      if (!itself) {
        ucnv_resetToUnicode(cnv_);
        return decode_stateful(in, len, out, ends, cap);
      }
      for (size_t i = 0; i < p; ++i) seen_.add(in[i]);
      for (size_t i = seen; i < p; ++i) {
        out[i] = in[i];
        if (ends) ends[i] = i + 1;
      }
    }
    if (p == len) {
      kept_initial_ = true;
      return {Stop::InputEmpty, len, p};
    }
    DecodeResult r = decode_stateful(in + p, len - p, out + p, ends ? ends + p : nullptr, cap - p);
    if (ends)
      for (size_t i = p; i < p + r.produced; ++i) ends[i] += p;
    r.consumed += p;
    r.produced += p;
    return r;
  }

  // One byte per ICU call, so that every character's end is known exactly and a shift or
  // escape sequence goes with the character after it. A stop before what ICU consumed puts
  // the converter back to its state at the start of the call and replays up to the stop.
  DecodeResult decode_stateful(const unsigned char* in, size_t len, char32_t* out,
                               size_t* ends, size_t cap) {
    if (!ends && chunks_) return decode_chunked(in, len, out, cap);
    return decode_exact(in, len, out, ends, cap);
  }

  // The exact way, one byte per ICU call (ENDS may be null).
  DecodeResult decode_exact(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                            size_t cap) {
    // The state to go back to: the initial state, what a snapshot kept, or a copy made here.
    const bool start_initial = initial_;
    UConverter* checkpoint = start_initial || pool_.at(current_) ? nullptr : clone_converter(cnv_);
    size_t produced = 0, last_end = 0;
    auto put = [&](char32_t c, size_t end) {
      // (Only a character of two bytes or more is looked up.)
      if (!remaps_.empty() && c >= 0x80 && end - last_end >= 2)
        c = remap_decoded(remaps_, c, static_cast<uint16_t>(in[end - 2] << 8 | in[end - 1]));
      out[produced] = c;
      if (ends) ends[produced] = end;
      ++produced;
      last_end = end;
    };
    // Where ICU last held nothing unfinished: after a character, or after a shift or escape
    // sequence that it took in whole. Stops fall there, so that such a sequence is consumed
    // even with no room for the character after it, and is never part of a bad sequence.
    size_t quiet = 0;
    // The kind's reading at `quiet`, where stops fall: a stop there leaves it current, so
    // that the call's bytes need not be read again for it.
    IcuDecoderKindState scan_quiet = scan_;
    UChar lead = 0;  // a lead surrogate whose trail has not come yet
    size_t lead_end = 0;  // just past its bytes, which start at `quiet`
    // The start of a sequence that ICU keeps in a state of its own (see IcuDecoderKind).
    kind_->begin();
    bool held = false;
    // Characters that end together (one code's) go out together or not at all.
    bool grouped = false;
    // (Out of line: the byte loop keeps its registers.)
    auto stop_at = [&](size_t at) __attribute__((noinline)) {
      if (checkpoint) {
        ucnv_close(cnv_);
        cnv_ = checkpoint;
        checkpoint = nullptr;
      } else if (start_initial) {
        ucnv_resetToUnicode(cnv_);
      } else {
        back_to_current();
      }
      replay(in, at);
      if (scans_ && at == quiet) {
        scan_ = scan_quiet;
        scan_end_ = in + quiet;
      }
    };
    auto done = [&](DecodeResult r) {
      if (checkpoint) ucnv_close(checkpoint);
      r.grouped = grouped && r.produced > 0;
      return r;
    };
    // A lead surrogate that no trail follows is a bad sequence of its own bytes, however many
    // bytes that give nothing (tags, window definitions) came after it; the state past it is
    // ICU's after them, so that what follows is read as ICU read it.
    auto lone_lead = [&]() __attribute__((noinline)) {
      const size_t start = quiet;
      stop_at(start);
      keep_past_bad(in, start, lead_end - start);
      icu_replay(past_bad_, in + start, lead_end - start);
      return done({Stop::Malformed, start, produced, lead_end - start});
    };

    for (size_t p = 0; p < len; ++p) {
      // A sequence that ICU would take in silently although it is bad (see IcuDecoderKind)
      // starts at a boundary of sequences, so after the last character or sequence.
      if (scans_) {
        if (kind_->scan(scan_, in + p, 1) == 0 && p > 0) {
          if (lead) return lone_lead();
          const size_t start = p + 1 - IcuDecoderKind::kBadScanned;
          stop_at(start);
          return done({Stop::Malformed, start, produced, IcuDecoderKind::kBadScanned});
        }
        scan_end_ = in + p + 1;
      }
      const char* src = reinterpret_cast<const char*>(in + p);
      const char* s = src;
      UChar* t = units_;
      UErrorCode err = U_ZERO_ERROR;
      ucnv_toUnicode(cnv_, &t, units_ + kUnits, &s, src + 1, nullptr, false, &err);
      if (U_FAILURE(err) && err != U_BUFFER_OVERFLOW_ERROR) {
        if (lead) return lone_lead();
        // The bad bytes end where ICU stopped, less what it will read again.
        const size_t bad_len = invalid_bytes(cnv_), again = pending_bytes(cnv_);
        const size_t after = p + static_cast<size_t>(s - src);
        const size_t bad_end = std::max(after - std::min(after, again), quiet + 1);
        // The bad bytes start where ICU last held nothing: bytes between there and them would
        // be neither characters nor bad (ICU's UTF-16 with a byte-order mark names a lone
        // surrogate's two bytes while it holds the byte after them). ICU names no bytes at
        // times (GSM 03.38's, BOCU-1's): then all it took in since are bad.
        const size_t start = quiet;
        const size_t n =
            std::min(bad_len > 0 ? std::min(bad_len, bad_end - start) : bad_end - start,
                     len - start);
        stop_at(start);
        return done({Stop::Malformed, start, produced, n});
      }
      const size_t nu = static_cast<size_t>(t - units_);
      const bool was_held = held;
      const bool free = nu == 0 && !lead && pending_bytes(cnv_) == 0;
      held = kind_->holds(in, p, nu, free);
      if (was_held && nu > 1) grouped = true;
      if (free && !held) {
        quiet = p + 1;
        scan_quiet = scan_;
      }
      size_t count = 0;
      for (size_t k = 0; k < nu; ++k)
        if (!is_lead(units_[k])) ++count;
      // Characters that one code gives (GSM 03.38's escape before a byte it does not extend
      // is a space and that byte's character) end together.
      if (count > 1) grouped = true;
      if (produced + count > cap) {
        stop_at(quiet);
        return done({Stop::OutputFull, quiet, produced});
      }
      for (size_t k = 0; k < nu; ++k) {
        const UChar u = units_[k];
        char32_t c = u;
        if (lead && is_trail(u)) {
          c = 0x10000 + ((char32_t(lead) - 0xD800) << 10) + (u - 0xDC00);
          lead = 0;
        } else if (lead) {
          return lone_lead();
        } else if (is_trail(u)) {
          // A trail surrogate without its lead: no character. ICU is past it already.
          keep_past_bad(in, quiet, p + 1 - quiet);
          stop_at(quiet);
          return done({Stop::Malformed, quiet, produced, p + 1 - quiet});
        } else if (is_lead(u)) {
          lead = u;
          lead_end = p + 1;
          continue;
        }
        put(c, p + 1);
        quiet = p + 1;
        scan_quiet = scan_;
      }
    }

    // What ICU still holds is an unfinished character or escape sequence: it starts after
    // the last character, and after any complete escape sequence that ICU took in whole.
    const size_t stop =
        lead || pending_bytes(cnv_) || held ? quiet : len;
    if (stop < len) {
      stop_at(stop);
      return done({Stop::Incomplete, stop, produced});
    }
    return done({Stop::InputEmpty, len, produced});
  }

  // Whole chunks per ICU call, for a caller that wants no ends. A chunk that ICU reads with no
  // error into scalars that fit is taken as it is: nothing stops inside it, so the exact way
  // would give the same scalars and leave the same state. Where a stop may come (an error, the
  // room used up), the exact way goes on from the last point where ICU held nothing unfinished,
  // the converter brought back there from a copy: at such a point the exact way's own stops
  // would fall too. Input that ends inside a character is read again in chunks up to that
  // character, which the exact way then finds unfinished.
  DecodeResult decode_chunked(const unsigned char* in, size_t len, char32_t* out, size_t cap) {
    if (!several_known_) {
      several_ = maps_sequences(cnv_);
      several_known_ = true;
    }
    const bool start_initial = initial_;
    // A copy that a snapshot kept of the state at the start, if any.
    const bool start_kept = !start_initial && pool_.at(current_);
    // ICU holds nothing unfinished after in[0, good), from which came `good_produced` scalars
    // (some grouped: `good_grouped`); AT_GOOD is the converter's state there (none: the state
    // at the start, which a reset or a kept copy gives).
    size_t good = 0, good_produced = 0;
    bool good_grouped = false;
    IcuDecoderKindState scan_good = scan_;
    Converter at_good;
    bool grouped = false;
    auto back_to_good = [&](bool keep) {
      if (at_good) {
        UConverter* c = keep ? clone_converter(at_good.get()) : at_good.release();
        ucnv_close(cnv_);
        cnv_ = c;
      } else if (start_initial) {
        ucnv_resetToUnicode(cnv_);
      } else {
        back_to_current();
      }
      held_before_ = 0;
      grouped = good_grouped;
      scan_ = scan_good;
      scan_end_ = in + good;
    };
    size_t pos = 0, produced = 0;
    size_t end = len;  // read in chunks up to here
    bool rewind = false;
    held_before_ = 0;
    while (pos < end) {
      const size_t room = cap - produced;
      // As the room runs out, chunks of one byte: the room ends after a character, where
      // ICU holds nothing, and the exact way takes over there.
      if (room == 0 && pos == good) break;
      size_t chunk = room < kBytewiseRoom ? 1 : std::min({end - pos, chunk_size_, room});
      // The last few bytes go in a chunk of their own: when they end inside a character, only
      // they are read again.
      if (end == len && chunk == end - pos && chunk > 2 * kTail) chunk -= kTail;
      // A chunk ends before a sequence that ICU would take in silently although it is bad,
      // which the exact way then finds.
      IcuDecoderKindState scan_after = scan_;
      if (scans_) {
        const size_t bad = kind_->scan(scan_after, in + pos, chunk);
        if (bad < chunk) {
          const size_t tag = bad + 1 - std::min(bad + 1, IcuDecoderKind::kBadScanned);
          chunk = tag;
          scan_after = scan_;
          kind_->scan(scan_after, in + pos, chunk);
          if (chunk == 0) break;
        }
      }
      if (pos == good && (pos > 0 || (!start_initial && !start_kept)))
        at_good.reset(clone_converter(cnv_));
      const char* src = reinterpret_cast<const char*>(in + pos);
      const char* s = src;
      UChar* t = chunk_units_;
      int32_t* const offsets = remaps_.empty() && !several_ ? nullptr : chunk_offsets_;
      UErrorCode err = U_ZERO_ERROR;
      ucnv_toUnicode(cnv_, &t, chunk_units_ + kChunkUnits, &s, src + chunk, offsets, false,
                     &err);
      const size_t nu = static_cast<size_t>(t - chunk_units_);
      bool ok = U_SUCCESS(err) && s == src + chunk;
      // Units of the BMP but surrogates, the common case, are one scalar each.
      size_t count = 0;
      const size_t fast = ok ? std::min(nu, room) : 0;
      char32_t* const o = out + produced;
      if (!offsets) {
        for (; count < fast && (chunk_units_[count] & 0xF800) != 0xD800; ++count)
          o[count] = chunk_units_[count];
      } else {
        for (; count < fast; ++count) {
          const UChar u = chunk_units_[count];
          if ((u & 0xF800) == 0xD800) break;
          o[count] = remapped_[u >> 6] >> (u & 63) & 1
                         ? remap_chunk(in, len, pos, offsets[count], u)
                         : u;
        }
      }
      for (size_t k = count; ok && k < nu; ++k) {
        const size_t first = k;
        char32_t c = chunk_units_[k];
        if (is_lead(chunk_units_[k]) && k + 1 < nu && is_trail(chunk_units_[k + 1]))
          c = 0x10000 + ((c - 0xD800) << 10) + (chunk_units_[++k] - 0xDC00);
        else if (is_lead(chunk_units_[k]) || is_trail(chunk_units_[k]))
          ok = false;  // a lone surrogate, or a pair that this chunk cuts: a stop may come
        if (!ok || count == room) {
          ok = false;
          break;
        }
        if (offsets && c < 0x10000 && (remapped_[c >> 6] >> (c & 63) & 1))
          c = remap_chunk(in, len, pos, offsets[first], c);
        out[produced + count++] = c;
      }
      if (!ok) {
        rewind = true;
        chunk_size_ = std::max(kMinChunk, chunk_size_ / 4);
        break;
      }
      // Characters of one code share their offset (a surrogate pair is one scalar).
      for (size_t k = 1; several_ && !grouped && k < nu; ++k)
        grouped = offsets[k] == offsets[k - 1] &&
                  !(is_trail(chunk_units_[k]) && is_lead(chunk_units_[k - 1]));
      chunk_size_ = std::min(kChunk, chunk_size_ * 2);
      held_before_ = pending_bytes(cnv_);
      pos += chunk;
      produced += count;
      scan_ = scan_after;
      scan_end_ = in + pos;
      if (held_before_ == 0) {
        good = pos;
        good_produced = produced;
        good_grouped = grouped;
        scan_good = scan_;
      } else if (pos == len && end == len) {
        // The input ends inside a character: up to it once more, from the last good point.
        end = len - held_before_;
        if (end <= good) break;
        back_to_good(true);
        pos = good;
        produced = good_produced;
      }
    }
    if (pos > good) rewind = true;
    if (!rewind && pos == len) return {Stop::InputEmpty, len, produced, 0, grouped};
    if (rewind) back_to_good(false);
    if (good == 0) return decode_exact(in, len, out, nullptr, cap);
    // The exact way from there takes its own copy of the state to go back to.
    current_ = ClonePool::kNothing;
    initial_ = false;
    DecodeResult r = decode_exact(in + good, len - good, out + good_produced, nullptr,
                                  cap - good_produced);
    r.consumed += good;
    r.produced += good_produced;
    r.grouped = r.grouped || (good_grouped && good_produced > 0);
    return r;
  }

  // The remapped character C of a chunk that starts at in[pos]; OFFSET is where its bytes start
  // in the chunk (before it: in the bytes that the chunk before left unfinished). The
  // characters remapped are those of two bytes in a double-byte set, the last two of the
  // character (after ESC N or ESC O for a single shift).
  char32_t remap_chunk(const unsigned char* in, size_t len, size_t pos, int32_t offset,
                       char32_t c) const {
    size_t at = offset >= 0 ? pos + static_cast<size_t>(offset) : pos - held_before_;
    if (in[at] == 0x1B) at += 2;
    if (at + 2 > len) return c;
    return remap_decoded(remaps_, c, static_cast<uint16_t>(in[at] << 8 | in[at + 1]));
  }

  // Feeds in[0, n) to the converter, discarding the output: brings it to its state there.
  void replay(const unsigned char* in, size_t n) { icu_replay(cnv_, in, n); }

  // Bytes per ICU call in decode_chunked, at most and at least; the size shrinks at each chunk
  // that a stop comes into, so that text with many errors is not read twice over, and grows
  // back with chunks read whole. Below kBytewiseRoom scalars of room, a byte per chunk; the
  // last kTail bytes of the input in a chunk of their own.
  static constexpr size_t kChunk = 2048, kMinChunk = 16, kBytewiseRoom = 4, kTail = 32;
  static constexpr size_t kChunkUnits = 2 * kChunk + 16;
  size_t chunk_size_ = kChunk;
  size_t held_before_ = 0;  // bytes of an unfinished character that the last chunk left in ICU
  uint64_t remapped_[0x10000 / 64] = {};  // ICU's characters that the remaps replace (BMP)
  bool chunks_ = false;   // decodes in chunks when the caller wants no ends
  bool several_ = false;  // a code may give several characters: offsets show them
  bool several_known_ = true;

  UConverter* cnv_;
  bool stateful_;
  std::unique_ptr<IcuDecoderKind> kind_;
  ClonePool pool_;
  ClonePool::Ref current_ = ClonePool::kNothing;  // the copy that holds the state cnv_ is in now, if any
  // The converter is in its initial state (nothing consumed since it was made or reset).
  bool initial_ = true;
  bool kept_initial_ = false;  // the last decode left the converter in its initial state
  // The state past the bad bytes of the last Malformed stop, when it is not the state before
  // them: a converter to take.
  UConverter* past_bad_ = nullptr;
  std::string past_bad_bytes_;  // its bad bytes, for a kind that scans
  bool scans_ = false;          // the kind reads the bytes beside ICU (IcuDecoderKind::scan)
  IcuDecoderKindState scan_;    // the kind's reading at scan_end_, in the decoding in progress
  const unsigned char* scan_end_ = nullptr;
  std::span<const IcuRemap> remaps_;
  AsciiSeen seen_;  // bytes read as themselves from the initial state (decode_from_initial)
  UChar units_[kUnits];
  int32_t offsets_[kUnits];
  UChar chunk_units_[kChunkUnits];
  int32_t chunk_offsets_[kChunkUnits];
};

// Stateful encoders go a scalar at a time (icu_encode_one_by_one).
bool one_by_one = false;

class IcuEncoder final : public Encoder {
 public:
  IcuEncoder(UConverter* cnv, std::span<const IcuRemap> remaps)
      : cnv_(cnv),
        kind_(make_icu_encoder_kind(ucnv_getType(cnv))),
        writes_each_(kind_->writes_each()),
        stays_initial_(kind_->stays_initial()),
        stateful_(carries_state(cnv)),
        max_char_(static_cast<size_t>(ucnv_getMaxCharSize(cnv))),
        offsets_size_(UCNV_GET_MAX_BYTES_FOR_STRING(kEncodeUnits, max_char_)),
        bytes_(new char[offsets_size_]),
        offsets_(new int32_t[offsets_size_]),
        remaps_(remaps) {
    for (const IcuRemap& m : remaps_) ours_remapped_.add(m.ours);
    // (ICU's characters of the remaps are no default-ignorable code points.)
    attention_.add_all(ours_remapped_.bits());
    if (writes_each_) attention_.add_all(ignorable_bits());
    if (stateful_ && !kind_->prime(cnv_)) {
      header_len_ = std::min(header_length(cnv_), sizeof header_);
      prime();
    }
    header_due_ = header_len_ > 0;
  }
  ~IcuEncoder() override { ucnv_close(cnv_); }

  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    EncodeResult r;
    if (!(stateful_ && initial_ && !one_by_one && encode_seen(in, n, out, cap, &r)))
      r = encode_as_icu(in, n, out, cap);
    kind_->wrote(out, r.written);
    return r;
  }

  bool finish(unsigned char* out, size_t cap, size_t* written) override {
    *written = 0;
    // In the initial state there is nothing to write, and nothing to do.
    if (!stateful_ || (initial_ && !kind_->closing_due())) return true;
    // Flushing returns the converter to its initial state; keep a copy for when the bytes
    // may not fit. They are a return to the initial shift state: a few bytes, never more
    // than two characters' worth.
    char tmp[64 + IcuEncoderKind::kMaxClosing];
    const size_t most = std::max<size_t>(16, 2 * max_char_);
    UConverter* before = cap < most ? clone_converter(cnv_) : nullptr;
    char* t = tmp;
    UErrorCode err = U_ZERO_ERROR;
    char* const limit = tmp + 64;
    kind_->before_flush(cnv_, &t, limit);
    UChar none = 0;
    const UChar* s = &none;
    ucnv_fromUnicode(cnv_, &t, limit, &s, s, nullptr, true, &err);
    if (U_SUCCESS(err)) {
      unsigned char* const flushed = reinterpret_cast<unsigned char*>(tmp);
      t += kind_->closing(flushed, static_cast<size_t>(t - tmp), flushed + (t - tmp));
    }
    const size_t n = static_cast<size_t>(t - tmp);
    if (U_FAILURE(err) || n > cap) {
      if (before) {
        ucnv_close(cnv_);
        cnv_ = before;
      }
      return false;
    }
    if (before) ucnv_close(before);
    std::memcpy(out, tmp, n);
    *written = n;
    prime();
    initial_ = true;
    kind_->closed();
    return true;
  }

  void reset() override {
    // A stateless converter holds nothing between calls (encode_stateless puts it back
    // whenever it stops early); one in its initial state is where a reset would put it.
    if (stateful_ && !initial_) {
      ucnv_resetFromUnicode(cnv_);
      prime();
      initial_ = true;
    }
    kind_->reset();
    header_due_ = header_len_ > 0 && !omit_header_;
  }

  void set_omit_bom(bool omit) override {
    omit_header_ = omit;
    if (omit) header_due_ = false;
  }

  bool begin(unsigned char* out, size_t cap, size_t* written) override {
    *written = 0;
    if (!header_due_) return true;
    if (cap < header_len_) return false;
    std::memcpy(out, header_, header_len_);
    *written = header_len_;
    header_due_ = false;
    return true;
  }

  bool stateful() const override { return stateful_; }

  // The initial state needs no copy: a reset and prime() put the converter back there.
  CodecState snapshot() override {
    if (!stateful_) return {};
    const IcuEncoderState s{pool_.keep(initial_ ? nullptr : cnv_, kind_->snapshot()), header_due_};
    return CodecState::of(s);
  }

  // A stale snapshot (see ClonePool) changes nothing.
  void restore(CodecState state) override {
    if (!stateful_) return;
    const auto s = state.as<IcuEncoderState>();
    const ClonePool::Slot* kept = pool_.at(s.kept);
    if (!kept) return;
    if (!kept->cnv) {
      if (!initial_) {
        ucnv_resetFromUnicode(cnv_);
        prime();
      }
    } else {
      UConverter* c = clone_converter(kept->cnv);
      ucnv_close(cnv_);
      cnv_ = c;
    }
    header_due_ = s.header_due;
    initial_ = !kept->cnv;
    kind_->restore(kept->kind);
  }

 private:
  // Brings a fresh or flushed converter to where its output starts. What ICU writes at the
  // start of every conversion before the first character (ISO-2022-KR's announcement, a
  // byte-order mark; again after each flush) is taken out here and written here once per
  // output, with the first character.
  void prime() {
    if (!stateful_ || kind_->prime(cnv_) || header_len_ == 0) return;
    char tmp[64];
    char* t = tmp;
    if (icu_write_unit(cnv_, 0x20, &t, tmp + sizeof tmp) &&
        static_cast<size_t>(t - tmp) > header_len_)
      std::memcpy(header_, tmp, header_len_);
  }

  // In[0, n) as ICU's characters, where REMAPS name others than ours (in a copy).
  const char32_t* remap(const char32_t* in, size_t n) {
    if (remaps_.empty()) return in;
    // ASCII, the common case of short fields, is never remapped: one pass tells.
    char32_t any = 0;
    for (size_t i = 0; i < n; ++i) any |= in[i];
    if (any < 0x80) return in;
    // Characters pass as they are up to the first that ICU knows by another one.
    size_t plain = 0;
    while (plain < n && !remapped(in[plain])) ++plain;
    if (plain == n) return in;
    buf_.assign(in, in + n);
    for (size_t i = plain; i < n; ++i)
      if (const char32_t c = remapped(buf_[i])) buf_[i] = c;
    return buf_.data();
  }

  // ICU's character for ours (C itself unless REMAPS name another one): the stateful ways
  // remap each scalar as they take it, the stateless one the whole input first (remap).
  char32_t icu_char(char32_t c) const {
    if (const char32_t r = remaps_.empty() ? 0 : remapped(c)) return r;
    return c;
  }

  // ICU's character for ours when REMAPS name another one; else 0.
  char32_t remapped(char32_t c) const {
    if (c < 0x80 || (c < 0x10000 && !BmpSet::has(ours_remapped_.bits(), c))) return 0;
    for (const IcuRemap& m : remaps_)
      if (m.ours == c) return m.icu;
    return 0;
  }

  EncodeResult encode_as_icu(const char32_t* in, size_t n, unsigned char* out, size_t cap) {
    if (!stateful_) return encode_stateless(remap(in, n), n, out, cap);
    if (one_by_one) return encode_stateful(in, n, out, cap);
    size_t done = 0, written = 0;
    while (done < n) {
      const EncodeResult r = encode_chunk(in + done, n - done, out, written, cap);
      done += r.consumed;
      written += r.written;
      if (r.stop != Stop::InputEmpty) return {r.stop, done, written};
    }
    return {Stop::InputEmpty, done, written};
  }

  // From the initial state, text of nothing but ASCII that ICU has written as itself from
  // there before (encode_chunk learns it), when all of it fits: the bytes are the
  // characters, the state stays initial, and ICU is not called. True with *R set then.
  bool encode_seen(const char32_t* in, size_t n, unsigned char* out, size_t cap,
                   EncodeResult* r) {
    const size_t head = header_due_ ? header_len_ : 0;
    if (n == 0 || n > cap - std::min(cap, head) || n > kEncodeUnits) return false;
    for (size_t i = 0; i < n; ++i)
      if (!seen_.has(in[i])) return false;
    // The start of the output goes with the first character.
    if (head) std::memcpy(out, header_, head);
    for (size_t i = 0; i < n; ++i) out[head + i] = static_cast<unsigned char>(in[i]);
    header_due_ = false;
    *r = {Stop::InputEmpty, n, head + n};
    return true;
  }

  // Scalars the encoder may hand to ICU. ICU's LMBCS writes U+FFFE and U+FFFF in its Unicode
  // group, which its decoder then rejects: they are unmappable there.
  bool encodable(char32_t c) const {
    return c < 0x110000 && (c < 0xD800 || c > 0xDFFF) && kind_->encodable(c);
  }

  // Up to LIMIT scalars of in[0, n) as UTF-16 in units_, as many as fit, up to one that no
  // encoding has; scalar_of_ maps each unit to its scalar. Returns the scalars, with *UNITS
  // their units and *ANY all of them ORed.
  size_t to_units(const char32_t* in, size_t n, size_t limit, size_t* units, char32_t* any) {
    size_t m = 0, ns = 0;
    char32_t all = 0;
    while (ns < n && ns < limit && m + 2 <= kEncodeUnits && encodable(in[ns])) {
      const char32_t c = in[ns];
      all |= c;
      if (c >= 0x10000) {
        units_[m] = static_cast<UChar>(0xD7C0 + (c >> 10));
        scalar_of_[m++] = ns;
        units_[m] = static_cast<UChar>(0xDC00 | (c & 0x3FF));
      } else {
        units_[m] = static_cast<UChar>(c);
      }
      scalar_of_[m++] = ns++;
    }
    scalar_of_[m] = ns;
    *units = m;
    *any = all;
    return ns;
  }

  // Many scalars per ICU call, into the caller's buffer when the worst case fits, else into
  // our own; then only whole characters go out. Offsets give each byte's source unit.
  EncodeResult encode_stateless(const char32_t* in, size_t n, unsigned char* out, size_t cap) {
    size_t done = 0, written = 0;
    while (done < n) {
      const size_t done_before = done;
      // With little room left, convert little more than can go out.
      const size_t limit = std::max<size_t>(cap - written, 16);
      size_t m;
      char32_t any;
      const size_t ns = to_units(in + done, n - done, limit, &m, &any);
      if (m == 0) return {Stop::Unmappable, done, written};
      const bool input_end = done + ns == n;

      const size_t room = cap - written;
      const size_t worst = UCNV_GET_MAX_BYTES_FOR_STRING(m, max_char_);
      const bool direct = room >= worst;
      char* base = direct ? reinterpret_cast<char*>(out + written) : bytes_.get();
      char* t = base;
      const UChar* s = units_;
      UErrorCode err = U_ZERO_ERROR;
      ucnv_fromUnicode(cnv_, &t, base + worst, &s, units_ + m, offsets_.get(), false, &err);
      size_t used = static_cast<size_t>(s - units_);
      bool unmappable = false, put_back = false;
      if (U_FAILURE(err)) {
        // Unmappable (or an overflow that the sizing rules out: treat it the same way and
        // let whole characters go out).
        UChar bad[4];
        int8_t bl = 4;
        UErrorCode e2 = U_ZERO_ERROR;
        ucnv_getInvalidUChars(cnv_, bad, &bl, &e2);
        UErrorCode e3 = U_ZERO_ERROR;
        const int32_t pend = ucnv_fromUCountPending(cnv_, &e3);
        const size_t back = (U_SUCCESS(e2) && bl > 0 ? bl : 0) + (pend > 0 ? pend : 0);
        used = used > back ? used - back : 0;
        unmappable = err != U_BUFFER_OVERFLOW_ERROR;
        put_back = true;
      } else {
        UErrorCode e3 = U_ZERO_ERROR;
        const int32_t pend = ucnv_fromUCountPending(cnv_, &e3);
        if (pend > 0) {
          if (input_end) {
            // Held back for a longer mapping that cannot come now: let it out on its own.
            char* before = t;
            const UChar* es = units_ + m;
            err = U_ZERO_ERROR;
            ucnv_fromUnicode(cnv_, &t, base + worst, &es, es, nullptr, true, &err);
            for (char* b = before; b < t; ++b) offsets_[b - base] = static_cast<int32_t>(m - pend);
          } else {
            used -= static_cast<size_t>(pend);
            put_back = true;
          }
        }
      }
      size_t nb = static_cast<size_t>(t - base);
      // Bytes of the units before `used` only.
      while (nb > 0 && static_cast<size_t>(offsets_[nb - 1]) >= used) --nb;

      size_t take = nb, taken_units = used;
      if (nb > room) {
        take = room;
        // Back to the start of a unit, and of a scalar: CESU-8 writes the surrogates of a
        // pair as separate sequences, which go out together or not at all.
        auto inside = [&](size_t b) {
          if (offsets_[b] == offsets_[b - 1]) return true;
          const size_t u = static_cast<size_t>(offsets_[b]);
          return u > 0 && is_trail(units_[u]) && is_lead(units_[u - 1]);
        };
        while (take > 0 && inside(take)) --take;
        taken_units = static_cast<size_t>(offsets_[take]);
        put_back = true;
      }
      if (!direct && take) std::memcpy(out + written, base, take);
      if (put_back) ucnv_resetFromUnicode(cnv_);
      written += take;
      done += scalar_of_[taken_units];
      if (take < nb) return {Stop::OutputFull, done, written};
      if (unmappable) return {Stop::Unmappable, done, written};
      // The chunk ended before a scalar that no encoding has (a surrogate, beyond U+10FFFF).
      if (done < n && done == done_before + ns && !encodable(in[done]))
        return {Stop::Unmappable, done, written};
    }
    return {Stop::InputEmpty, done, written};
  }

  // One scalar per ICU call, straight into the caller's buffer, from out[from] on (the bytes
  // before are this call's too); the result counts the bytes from there. Near its end a
  // scalar's bytes (with a shift sequence) may not fit: then a clone taken before it puts the
  // state back. The exact way: the chunks go this way near a stop.
  EncodeResult encode_stateful(const char32_t* in, size_t n, unsigned char* out, size_t cap,
                               size_t from = 0) {
    const size_t margin = UCNV_GET_MAX_BYTES_FOR_STRING(2, max_char_);
    size_t written = from;
    auto result = [&](Stop stop, size_t i) { return EncodeResult{stop, i, written - from}; };
    auto unmappable = [&](size_t i) { return result(Stop::Unmappable, i); };
    for (size_t i = 0; i < n; ++i) {
      const char32_t c = icu_char(in[i]);
      if (!encodable(c)) return result(Stop::Unmappable, i);
      UChar u[2];
      size_t nu = 1;
      if (c >= 0x10000) {
        u[0] = static_cast<UChar>(0xD7C0 + (c >> 10));
        u[1] = static_cast<UChar>(0xDC00 | (c & 0x3FF));
        nu = 2;
      } else {
        u[0] = static_cast<UChar>(c);
      }
      // The start of the output goes with the first character, or not at all.
      const size_t head = header_due_ ? header_len_ : 0;
      if (head) {
        if (cap - written < head) return result(Stop::OutputFull, i);
        std::memcpy(out + written, header_, head);
      }
      UConverter* before = cap - written - head < margin ? clone_converter(cnv_) : nullptr;
      char* t = reinterpret_cast<char*>(out + written + head);
      UErrorCode err = U_ZERO_ERROR;
      from_icu(u, nu, &t, reinterpret_cast<char*>(out + cap), &err);
      // Before a character that it cannot write, ICU writes those it held for a longer mapping
      // that this one does not continue: they were consumed, and their bytes go out with them.
      if (err == U_INVALID_CHAR_FOUND &&
          reinterpret_cast<unsigned char*>(t) > out + written + head) {
        if (before) ucnv_close(before);
        written = static_cast<size_t>(reinterpret_cast<unsigned char*>(t) - out);
        header_due_ = false;
        return result(Stop::Unmappable, i);
      }
      if (U_FAILURE(err)) {
        if (before) {
          ucnv_close(cnv_);
          cnv_ = before;
        }
        if (err == U_BUFFER_OVERFLOW_ERROR) return result(Stop::OutputFull, i);
        return unmappable(i);
      }
      if (before) ucnv_close(before);
      const size_t now = static_cast<size_t>(reinterpret_cast<unsigned char*>(t) - out);
      // ICU's ISO-2022-KR table maps U+00AD to nothing; a character must not vanish.
      if (now == written + head && writes_each_) return unmappable(i);
      if (!stays_initial_ && !as_itself(u[0], out + written + head, now - written - head))
        initial_ = false;
      written = now;
      header_due_ = false;
    }
    return result(Stop::InputEmpty, n);
  }

  // The converter as CHECKPOINT kept it, or (none kept) in the initial state.
  void back_to(Converter& checkpoint) {
    if (checkpoint) {
      ucnv_close(cnv_);
      cnv_ = checkpoint.release();
    } else {
      ucnv_resetFromUnicode(cnv_);
      prime();
    }
  }

  // One character to ICU.
  void from_icu(const UChar* u, size_t nu, char** t, char* limit, UErrorCode* err) {
    const UChar* s = u;
    ucnv_fromUnicode(cnv_, t, limit, &s, u + nu, nullptr, false, err);
  }

  // An ASCII character written as its own byte leaves a stateful converter's state as it
  // was: every change of state writes an escape, a shift byte or a base64 opener.
  static bool as_itself(UChar u, const unsigned char* bytes, size_t n) {
    return u < 0x80 && n == 1 && bytes[0] == u;
  }

  // The leading scalars of in[0, n) of the BMP, no surrogates and no U+FFFE or U+FFFF (which
  // not every kind takes), as units at OUT, eight at a time while all eight are (where the
  // machine has vector steps; else none), ORed into *ANY: how many. A kind takes them all.
  static size_t plain_units(const char32_t* in, size_t n, UChar* out, char32_t* any) {
    size_t m = 0;
#if VERSYN_SSE2
    using V = kernels::V128;
    // Below U+D800, the common case, is below 0x1B after a shift by 11 (for any 32 bits);
    // else the lanes are compared as signed, and one with its top bit set (no scalar) fails
    // apart.
    const V::reg below = V::splat32(0xD800 >> 11), lead = V::splat32(0xD800),
                 trail_end = V::splat32(0xDFFF), end = V::splat32(0xFFFE);
    auto low = [&](V::reg v) { return V::mask32(V::cmplt32(V::srli32<11>(v), below)); };
    auto taken = [&](V::reg v) {
      return V::mask32(V::or_(V::cmplt32(v, lead),
                              V::and_(V::cmpgt32(v, trail_end), V::cmplt32(v, end))));
    };
    V::reg all = V::zero();
    for (; n - m >= 8; m += 8) {
      const V::reg a = V::load(in + m), b = V::load(in + m + 4);
      if ((low(a) & low(b)) != V::all32 &&
          ((taken(a) & taken(b)) != V::all32 || V::mask32(V::or_(a, b)) != 0))
        break;
      all = V::or_(all, V::or_(a, b));
      V::store(out + m, V::pack_low16(a, b));
    }
    alignas(16) uint32_t lanes[4];
    V::store(lanes, all);
    *any |= lanes[0] | lanes[1] | lanes[2] | lanes[3];
#else
    (void)in, (void)n, (void)out, (void)any;
#endif
    return m;
  }

  // A chunk of in[0, n) in one ICU call, from whatever state the converter is in, straight
  // into out[from, cap) (the bytes before are this call's too); the result counts the bytes
  // from there. The chunk is as long as its bytes surely fit the room, so the output is never
  // full inside it. InputEmpty when the chunk went out whole (not all of the input, as a rule).
  // Where the state at a scalar inside the chunk would be needed (a scalar the target lacks
  // when ICU then changes its state, a character that ICU drops or writes as no character),
  // the converter goes back to its state before the chunk (a copy of it, or none from the
  // initial state, where a reset puts it), the scalars known good go again in one call and the
  // rest of the chunk a scalar at a time, which stops exactly.
  EncodeResult encode_chunk(const char32_t* in, size_t n, unsigned char* out, size_t from,
                            size_t cap) {
    const size_t head = header_due_ ? header_len_ : 0;
    // The bytes of U units fit in (U + 10) * max_char_ whatever they are, from any state.
    const size_t room = std::min(cap - from - std::min(cap - from, head), offsets_size_);
    const size_t fit = room / max_char_;
    if (cap - from <= head || fit <= 10) return encode_stateful(in, n, out, cap, from);
    const size_t max_units = fit - 10;
    // Scalars of the BMP, the common case, are one unit each: units and scalars count alike
    // and scalar_of_ is needed only from the first supplementary one on. The chunk ends
    // before a scalar that no encoding has.
    size_t m = 0, ns = 0;
    char32_t any = 0;  // all scalars ORed: below 0x80 when all are ASCII
    bool bmp = true;
    UChar* const units = units_;
    size_t* const scalar_of = scalar_of_;
    auto plain = [](char32_t c) { return c < 0xD800; };
    // Characters of the BMP that need a look (attention_): ours that ICU knows by another one
    // (REMAPS), and where ICU may write nothing for one, those it may drop. (ICU's characters
    // for ours are of the BMP and no surrogates, as ours are.)
    const uint64_t* const attention = attention_.bits();
    bool drop = false;  // a scalar of the BMP that ICU may drop
    auto look = [&](char32_t c) {
      c = icu_char(c);
      if (writes_each_ && c >= 0xAD && BmpSet::has(ignorable_bits(), c)) drop = true;
      return c;
    };
    for (;;) {
      // Runs of scalars of the BMP that go in chunks, the common case, in loops of their own.
      if (bmp) {
        const size_t lim = std::min(n, max_units);
        if (!attention) {
          m += plain_units(in + m, lim - m, units + m, &any);
          for (char32_t c; m < lim && plain(c = in[m]); ++m) {
            any |= c;
            units[m] = static_cast<UChar>(c);
          }
        } else {
          for (char32_t c; m < lim && plain(c = in[m]); ++m) {
            if (BmpSet::has(attention, c)) c = look(c);
            any |= c;
            units[m] = static_cast<UChar>(c);
          }
        }
        ns = m;
      } else if (writes_each_) {
        for (char32_t c; m < max_units && ns < n && plain(c = in[ns]); ++m, ++ns) {
          if (attention && BmpSet::has(attention, c)) c = look(c);
          any |= c;
          units[m] = static_cast<UChar>(c);
          scalar_of[m] = ns;
        }
      } else {
        // (No offsets to read: the scalar of a unit is counted when it is wanted.)
        if (!attention) {
          const size_t k = plain_units(in + ns, std::min(max_units - m, n - ns), units + m, &any);
          m += k;
          ns += k;
        }
        for (char32_t c; m < max_units && ns < n && plain(c = in[ns]); ++m, ++ns) {
          if (attention && BmpSet::has(attention, c)) c = look(c);
          any |= c;
          units[m] = static_cast<UChar>(c);
        }
      }
      if (m == max_units || ns == n) break;
      const char32_t c = in[ns] < 0x10000 && attention && BmpSet::has(attention, in[ns])
                             ? look(in[ns])
                             : icu_char(in[ns]);
      // A surrogate, or a scalar that no encoding has.
      if (c < 0xE000 || !encodable(c)) break;
      if (c < 0x10000) {
        units[m] = static_cast<UChar>(c);
        if (!bmp && writes_each_) scalar_of[m] = ns;
        ++m;
      } else {
        if (m + 2 > max_units) break;
        if (bmp && writes_each_)
          for (size_t k = 0; k < m; ++k) scalar_of[k] = k;
        bmp = false;
        if (writes_each_) scalar_of[m] = scalar_of[m + 1] = ns;
        units[m++] = static_cast<UChar>(0xD7C0 + (c >> 10));
        units[m++] = static_cast<UChar>(0xDC00 | (c & 0x3FF));
      }
      any |= c;
      ++ns;
    }
    if (!bmp) scalar_of_[m] = ns;
    if (m == 0) {
      if (!encodable(icu_char(in[0]))) return {Stop::Unmappable, 0, 0};
      // A supplementary scalar with little room.
      return encode_stateful(in, n, out, cap, from);
    }
    auto scalar = [&](size_t unit) {
      if (bmp) return unit;
      if (writes_each_ || unit == m) return scalar_of_[unit];
      // (The chunk has whole surrogate pairs: a scalar for each unit but a trail.)
      size_t trails = 0;
      for (size_t k = 0; k < unit; ++k) trails += is_trail(units_[k]);
      return unit - trails;
    };

    const bool start_initial = initial_;
    // Offsets only where they are looked at (ICU is slower with them): to see that no
    // character vanished, unless all are ASCII from the initial state, whose bytes show it
    // when they are the characters themselves, or none is one that ICU may drop.
    const bool ascii = any < 0x80 && start_initial;
    int32_t* const offsets = writes_each_ && !ascii && (drop || !bmp) ? offsets_.get() : nullptr;
    // The state before the chunk, for a redo: none from the initial state, where a reset puts
    // the converter back, nor where no redo can come (a kind whose ICU converter holds back
    // no unit of a chunk and writes nothing for one it refuses, with no offsets to look at).
    const bool may_redo = !start_initial && (offsets || !kind_->refuses_cleanly());
    Converter checkpoint(may_redo ? clone_converter(cnv_) : nullptr);
    // Back to the state before the chunk (the start of the output stays as due as it was);
    // then the first GOOD scalars in one call again, and the scalar after them alone when
    // the state there is known to be the one-by-one way's (ONE), else the rest of the chunk
    // a scalar at a time.
    auto redo = [&](size_t good, bool one = false) -> EncodeResult {
      // (ICU broke what the kind says of it: the state before the chunk is lost, and the
      // call fails as when memory is short.)
      if (!start_initial && !checkpoint) throw std::bad_alloc();
      back_to(checkpoint);
      size_t written = 0;
      if (good > 0) {
        const EncodeResult r = encode_chunk(in, good, out, from, cap);
        if (r.stop != Stop::InputEmpty || r.consumed < good) return r;
        written = r.written;
      }
      const EncodeResult r =
          encode_stateful(in + good, one ? 1 : ns - good, out, cap, from + written);
      return {r.stop, good + r.consumed, written + r.written};
    };

    // The start of the output goes with the first character (it counts only then).
    if (head) std::memcpy(out + from, header_, head);
    unsigned char* const base = out + from + head;
    char* t = reinterpret_cast<char*>(base);
    const UChar* s = units_;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_fromUnicode(cnv_, &t, reinterpret_cast<char*>(base) + room, &s, units_ + m, offsets,
                     false, &err);
    const size_t nb = static_cast<size_t>(reinterpret_cast<unsigned char*>(t) - base);
    size_t used = static_cast<size_t>(s - units_);
    Stop stop = Stop::InputEmpty;
    UErrorCode e2 = U_ZERO_ERROR;
    const int32_t pending = ucnv_fromUCountPending(cnv_, &e2);
    if (err == U_BUFFER_OVERFLOW_ERROR || U_FAILURE(e2) || pending > 0) return redo(0);
    if (U_FAILURE(err)) {
      UChar bad[4];
      int8_t bl = 4;
      e2 = U_ZERO_ERROR;
      ucnv_getInvalidUChars(cnv_, bad, &bl, &e2);
      if (U_FAILURE(e2) || bl <= 0 || static_cast<size_t>(bl) > used) return redo(0);
      used -= static_cast<size_t>(bl);
      stop = Stop::Unmappable;
    }
    const size_t done = scalar(used);
    // Where every character has bytes, none of those before the stop is missing, and none
    // belongs to the scalar that stopped it: each byte's offset is its unit's, in order.
    if (offsets && bmp) {
      // (Units are scalars; the bytes of none before `used`, -1, and the earlier ones' pass.)
      int32_t next = 0;
      for (size_t b = 0; b < nb; ++b) {
        const int32_t o = offsets[b];
        if (o == next) ++next;
        else if (o > next) return redo(static_cast<size_t>(next), true);
      }
      if (static_cast<size_t>(next) > used) return redo(0);
      if (static_cast<size_t>(next) < done) return redo(static_cast<size_t>(next), true);
    } else if (offsets) {
      size_t next = 0;
      for (size_t b = 0; b < nb; ++b) {
        if (offsets[b] < 0) continue;
        if (static_cast<size_t>(offsets[b]) >= used) return redo(0);
        const size_t sc = scalar(static_cast<size_t>(offsets[b]));
        if (sc == next) ++next;
        else if (sc > next) return redo(next, true);
      }
      if (next < done) return redo(next, true);
    }
    if (done == 0) {
      // The start of the output goes with a character; nothing may have changed the state.
      if (nb > 0) return redo(0);
      return {stop, 0, 0};
    }
    bool itself = ascii && nb == done;
    for (size_t i = 0; itself && i < done; ++i)
      itself = base[i] == units_[i];
    if (writes_each_ && ascii && !itself) return redo(0);
    initial_ = itself || stays_initial_;
    if (itself)
      for (size_t i = 0; i < done; ++i) seen_.add(units_[i]);
    header_due_ = false;
    return {stop, done, head + nb};
  }

  UConverter* cnv_;
  ClonePool pool_;
  std::unique_ptr<IcuEncoderKind> kind_;
  bool writes_each_;  // every character has bytes at once: none means ICU dropped it
  bool stays_initial_;  // ICU's converter keeps nothing from one call to the next
  bool stateful_;
  // What ICU writes at the start of every conversion (ISO-2022-KR), and whether it is due.
  unsigned char header_[16];
  size_t header_len_ = 0;
  bool header_due_ = false, omit_header_ = false;
  // The converter is in its initial state (as a reset and prime() leave it), so that it can
  // be put back there without a copy, and a flush has nothing to write.
  bool initial_ = true;
  size_t max_char_;
  size_t offsets_size_;
  std::unique_ptr<char[]> bytes_;
  UChar units_[kEncodeUnits];
  size_t scalar_of_[kEncodeUnits + 1];  // units_[i] belongs to scalar scalar_of_[i] of the chunk
  std::unique_ptr<int32_t[]> offsets_;
  std::span<const IcuRemap> remaps_;
  BmpSet ours_remapped_;       // our characters of REMAPS in the BMP
  BmpSet attention_;  // those, and the default-ignorable code points where writes_each_
  std::vector<char32_t> buf_;  // the input with ICU's characters (remap)
  AsciiSeen seen_;  // characters written as themselves from the initial state
};

}  // namespace

void icu_encode_one_by_one(bool on) { one_by_one = on; }

bool icu_maps_sequences(const char* icu_name) {
  const Converter cnv(open_converter(icu_name));
  return cnv && maps_sequences(cnv.get());
}

std::unique_ptr<Decoder> make_icu_adapter_decoder(const Encoding& e,
                                                  std::span<const IcuRemap> remaps) {
  UConverter* cnv = open_converter(e.icu_name);
  if (!cnv) return nullptr;
  return std::make_unique<IcuDecoder>(cnv, remaps);
}

std::unique_ptr<Encoder> make_icu_adapter_encoder(const Encoding& e,
                                                  std::span<const IcuRemap> remaps) {
  UConverter* cnv = open_converter(e.icu_name);
  if (!cnv) return nullptr;
  return std::make_unique<IcuEncoder>(cnv, remaps);
}

constexpr std::span<const IcuRemap> kNoRemaps;

// The tables read a single-byte converter a byte at a time, so not one whose extension maps
// sequences too (GSM 03.38's escapes: 0x1B 0x65 is the euro sign).
bool use_tables(const UConverter* cnv) {
  const int type = ucnv_getType(cnv);
  return icu_tables_apply(type) && !(type == UCNV_SBCS && ucnv_getMaxCharSize(cnv) > 1);
}

std::unique_ptr<Decoder> make_icu_decoder(const Encoding& e) {
  UConverter* cnv = open_converter(e.icu_name);
  if (!cnv) return nullptr;
  const bool tables = use_tables(cnv);
  auto adapter = std::make_unique<IcuDecoder>(cnv, kNoRemaps);
  if (!tables) return adapter;
  return make_icu_table_decoder(e.icu_name, std::move(adapter));
}

std::unique_ptr<Encoder> make_icu_encoder(const Encoding& e) {
  UConverter* cnv = open_converter(e.icu_name);
  if (!cnv) return nullptr;
  const bool tables = use_tables(cnv);
  auto adapter = std::make_unique<IcuEncoder>(cnv, kNoRemaps);
  if (!tables) return adapter;
  return make_icu_table_encoder(e.icu_name, std::move(adapter));
}

}  // namespace versyn
