// SPDX-License-Identifier: MIT
// The engine: decode a batch into the pivot, encode it, tell the hooks what went out, commit
// the input up to there; then act on why decoding or encoding stopped.
#include "engine.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "kernels/kernels.h"

namespace versyn {

static_assert(sizeof(wchar_t) == 4, "\"wchar_t\" is read and written as 4-byte units");

namespace {
constexpr size_t kFailed = static_cast<size_t>(-1);

size_t fail(int e) {
  errno = e;
  return kFailed;
}
}  // namespace

Engine::Engine(const Encoding& from, const Encoding& to, bool translit, bool discard)
    : dec_(from.make_decoder(from)),
      enc_(to.make_encoder(to)),
      from_wchar_(from.wide),
      to_wchar_(to.wide),
      translit_(translit),
      to_(&to),
      discard_(discard),
      path_(choose_path()),
      batch_(dec_.get()) {
  repl_scalars_.reserve(64);
  repl_bytes_.reserve(256);
}

Engine::Path Engine::choose_path() {
  if (!dec_ || !enc_) return Path::General;
  if (dec_->consumes_utf8_verbatim() && enc_->writes_utf8_verbatim()) return Path::Verbatim;
  if (dec_->consumes_utf8_verbatim() && !dec_->stateful() && enc_->encodes_from_utf8())
    return Path::Utf8In;
  direct_ = build_direct();
  if (direct_) {
    direct_ascii_ = ascii_same(direct_.get());
    choose_direct();
    return Path::Direct;
  }
  if (dec_->decodes_to_utf8() && enc_->writes_utf8_verbatim()) return Path::Utf8Out;
  return Path::General;
}

void Engine::call_hooks(const char32_t* s, size_t n) const {
  // Read once: the loops then hold nothing but the calls, which dominate converting text.
  const auto uc_hook = hooks_.uc_hook;
  const auto wc_hook = from_wchar_ || to_wchar_ ? hooks_.wc_hook : nullptr;
  void* const data = hooks_.data;
  if (!wc_hook) {
    if (uc_hook)
      for (size_t i = 0; i < n; ++i) uc_hook(s[i], data);
  } else if (!uc_hook) {
    for (size_t i = 0; i < n; ++i) wc_hook(static_cast<wchar_t>(s[i]), data);
  } else {
    for (size_t i = 0; i < n; ++i) {
      uc_hook(s[i], data);
      wc_hook(static_cast<wchar_t>(s[i]), data);
    }
  }
  call_run_hook(s, n);
}

void Engine::hooks_changed() {
  have_hooks_ = hooks_.uc_hook || hooks_.wc_hook || run_hooks_.uc_run_hook;
  // wc_hook sees nothing unless one side is wchar_t (see call_hooks).
  runs_only_ = run_hooks_.uc_run_hook && !hooks_.uc_hook &&
               !(hooks_.wc_hook && (from_wchar_ || to_wchar_));
  if (path_ == Path::Direct) choose_direct();
}

void Engine::call_run_hook(const char32_t* s, size_t n) const {
  // char32_t and unsigned int have the same size and representation here (and GCC gives
  // integer types of one width one alias set).
  static_assert(sizeof(char32_t) == sizeof(unsigned int));
  if (run_hooks_.uc_run_hook && n > 0)
    run_hooks_.uc_run_hook(reinterpret_cast<const unsigned int*>(s), n, run_hooks_.data);
}

std::unique_ptr<Engine::DirectEntry[]> Engine::build_direct() const {
  uint32_t scalars[256];
  if (from_wchar_ || to_wchar_ || !enc_->context_free() || !dec_->byte_table(scalars))
    return nullptr;
  auto table = std::make_unique<DirectEntry[]>(256);
  size_t usable = 0;
  for (unsigned b = 0; b < 256; ++b) {
    DirectEntry& d = table[b];
    d = {0, 0, scalars[b], 1};
    if (scalars[b] == Decoder::kNotOneScalar) continue;
    const char32_t c = scalars[b];
    unsigned char bytes[8];
    const EncodeResult e = enc_->encode(&c, 1, bytes, sizeof bytes);
    if (e.stop != Stop::InputEmpty || e.consumed != 1 || e.written == 0 || e.written > 4)
      continue;
    std::memcpy(&d.bytes, bytes, e.written);
    d.len = static_cast<uint32_t>(e.written);
    d.general = 0;
    ++usable;
  }
  return usable > 0 ? std::move(table) : nullptr;
}

bool Engine::ascii_same(const DirectEntry* table) {
  for (unsigned b = 0; b < 0x80; ++b) {
    const DirectEntry& d = table[b];
    if (d.len != 1 || d.bytes != b || d.scalar != b) return false;
  }
  return true;
}

void Engine::choose_direct() {
  // Never a wide-character side here, so wc_hook has nothing to see.
  const bool per_char = hooks_.uc_hook != nullptr, runs = run_hooks_.uc_run_hook != nullptr;
  if (per_char)
    direct_with_ = runs ? &Engine::convert_direct_with<true, true, false>
                        : &Engine::convert_direct_with<true, false, false>;
  else if (direct_ascii_)
    direct_with_ = runs ? &Engine::convert_direct_with<false, true, true>
                        : &Engine::convert_direct_with<false, false, true>;
  else
    direct_with_ = runs ? &Engine::convert_direct_with<false, true, false>
                        : &Engine::convert_direct_with<false, false, false>;
}


template <bool PerChar, bool Runs, bool Ascii>
void Engine::convert_direct_with(const unsigned char*& in, size_t& inleft, unsigned char*& out,
                                 size_t& outleft) {
  const unsigned char* p = in;
  const unsigned char* const end = in + inleft;
  unsigned char* q = out;
  size_t room = outleft;
  for (;;) {
    // Stretches with room for four bytes per input byte need no room check per byte: each
    // entry is stored whole and only its length kept. The room left shrinks stretch by
    // stretch down to a few bytes, which the general way fills exactly. For the run hook a
    // stretch also fits the pivot, where its characters are gathered.
    size_t n = std::min(static_cast<size_t>(end - p), room / 4);
    if constexpr (Runs) n = std::min(n, kBatch);
    if (n == 0) break;
    const unsigned char* const stop = p + n;
    unsigned char* const start = q;
    char32_t* const runs = batch_.scalars();
    char32_t* run = runs;
    direct_stretch<PerChar, Runs, Ascii>(p, stop, q, run);
    if constexpr (Runs) call_run_hook(runs, static_cast<size_t>(run - runs));
    room -= static_cast<size_t>(q - start);
    if (p < stop) break;  // a byte for the general way
  }
  inleft -= static_cast<size_t>(p - in);
  in = p;
  outleft = room;
  out = q;
}

template <bool PerChar, bool Runs, bool Ascii>
void Engine::direct_stretch(const unsigned char*& p, const unsigned char* stop,
                            unsigned char*& q, char32_t*& run) const {
  const DirectEntry* const table = direct_.get();
  const auto uc_hook = hooks_.uc_hook;
  void* const data = hooks_.data;
  auto put = [&](const DirectEntry& d) {
    std::memcpy(q, &d.bytes, 4);
    q += d.len;
    if constexpr (PerChar) uc_hook(d.scalar, data);
    if constexpr (Runs) *run++ = d.scalar;
  };
  // Four bytes a step with one test for the general way among them; the bytes one by one
  // from the step where it comes.
  if constexpr (!PerChar) {
    const kernels::Kernels& k = kernels::active();
    const auto steps = Ascii && k.direct_ascii_steps ? k.direct_ascii_steps : k.direct_steps;
    if (steps) {
      char32_t* at = run;
      p += steps(table, p, static_cast<size_t>(stop - p), &q, Runs ? &at : nullptr);
      if constexpr (Runs) run = at;
    }
  }
  for (; stop - p >= 4; p += 4) {
    const DirectEntry &a = table[p[0]], &b = table[p[1]], &c = table[p[2]], &d = table[p[3]];
    if ((a.general | b.general | c.general | d.general) != 0) break;
    put(a);
    put(b);
    put(c);
    put(d);
  }
  for (; p < stop; ++p) {
    const DirectEntry& d = table[*p];
    if (d.general) break;
    put(d);
  }
}

size_t Engine::convert(const unsigned char*& in, size_t& inleft, unsigned char*& out,
                       size_t& outleft) {
  size_t irreversible = 0;
  size_t held = take_held(in, inleft);
  while (inleft > 0) {
    if (path_ == Path::Direct && outleft >= 4 && held == 0) {
      // Then one batch the general way: from the byte that stopped it, or into the last
      // few bytes of room.
      (this->*direct_with_)(in, inleft, out, outleft);
      if (inleft == 0) break;
    }
    if (path_ == Path::Utf8In && held == 0 && encode_from_utf8(in, inleft, out, outleft))
      continue;
    if (!convert_batch(in, inleft, out, outleft, held, irreversible)) return kFailed;
    held = 0;
  }
  return irreversible;
}

size_t Engine::take_held(const unsigned char* in, size_t inleft) {
  if (held_len_ == 0) return 0;
  const bool same = inleft >= held_len_ && std::memcmp(in, held_bytes_, held_len_) == 0;
  held_len_ = 0;
  return same ? held_count_ : 0;
}

bool Engine::encode_from_utf8(const unsigned char*& in, size_t& inleft, unsigned char*& out,
                              size_t& outleft) {
  // Without a hook nothing needs the scalars, where the encoder can do without them.
  const bool tell = have_hooks_ || !enc_->scalars_optional();
  char32_t* const pivot = tell ? batch_.scalars() : nullptr;
  const size_t cap = tell ? kBatch : SIZE_MAX;
  size_t made = 0, written = 0;
  const size_t took = enc_->encode_utf8(in, inleft, pivot, cap, out, outleft, &made, &written);
  out += written;
  outleft -= written;
  if (tell) notify(pivot, made);
  in += took;
  inleft -= took;
  return inleft == 0 || made == cap;
}

bool Engine::convert_batch(const unsigned char*& in, size_t& inleft, unsigned char*& out,
                           size_t& outleft, size_t held, size_t& irreversible) {
  bool record_ends;
  const size_t cap = batch_cap(outleft, held, &record_ends);
  // The decoder writes the UTF-8 itself where the room takes four bytes a scalar.
  bool to_utf8 = path_ == Path::Utf8Out && held == 0 && outleft / 4 >= 2;
  if (to_utf8) {
    size_t written = 0;
    batch_.decode_utf8(in, inleft, std::min(cap, outleft / 4), record_ends, out, &written);
    out += written;
    outleft -= written;
    notify(batch_.scalars(), batch_.result().produced);
  } else {
    batch_.decode(in, inleft, cap, record_ends);
  }
  // A code whose scalars do not fit that together (ISCII's rra with a nukta is three) comes
  // out in a batch of its own.
  const DecodeResult& d = batch_.result();
  if (d.stop == Stop::OutputFull && d.consumed == 0 && d.produced == 0 && cap < kCodeMost) {
    to_utf8 = false;
    batch_.decode(in, inleft, kCodeMost, true);
  }
  // Scalars of the batch encoded or replaced so far. A call that goes on at a code whose
  // first scalars the last call wrote starts after them.
  const size_t done = batch_.resume_after(held);
  const bool copied =
      to_utf8 || (path_ == Path::Verbatim && done == 0 && copy_verbatim(out, outleft));
  if (!copied && !encode_batch(in, inleft, out, outleft, done, irreversible)) return false;
  return after_batch(in, inleft, out, outleft, irreversible);
}

size_t Engine::batch_cap(size_t outleft, size_t held, bool* record_ends) const {
  // Scalars take a byte of output or more, as a rule: no more are decoded than can fit, so
  // that little decoding is thrown away when the output fills (the batch size changes no
  // result; with no room at all, one scalar shows how the call ends).
  // At least two: a code that stands for two scalars comes out of the decoder whole.
  const size_t most = path_ == Path::Direct ? kDirectBatch : kBatch;
  size_t cap = outleft < 2 ? 2 : outleft < most ? outleft : most;
  cap = std::max(cap, held + 1);
  // Offsets are wanted where the encoder may stop inside the batch; elsewhere the decoder
  // need not store them, and a stop that comes all the same finds them by decoding again.
  *record_ends = true;
  if (held == 0 && batch_.may_skip_ends()) {
    const size_t bound = enc_->max_bytes_per_scalar();
    const size_t fit = bound ? outleft / bound : 0;
    if (fit >= cap || fit >= kLazyMin) {
      cap = std::min(cap, fit);
      *record_ends = false;
    }
  }
  return cap;
}

bool Engine::copy_verbatim(unsigned char*& out, size_t& outleft) {
  // The scalars' UTF-8 is the bytes they came from (what was consumed: nothing but these
  // scalars' bytes).
  const DecodeResult& d = batch_.result();
  if (d.produced == 0 || d.consumed > outleft) return false;
  std::memcpy(out, batch_.input(), d.consumed);
  out += d.consumed;
  outleft -= d.consumed;
  notify(batch_.scalars(), d.produced);
  return true;
}

bool Engine::encode_batch(const unsigned char*& in, size_t& inleft, unsigned char*& out,
                          size_t& outleft, size_t done, size_t& irreversible) {
  // After an unmappable scalar that is replaced or discarded, encoding goes on in the same
  // batch: the decoder is already past all of it, so nothing is decoded twice. An empty batch
  // is handed to the encoder all the same.
  const size_t produced = batch_.result().produced;
  const char32_t* const pivot = batch_.scalars();
  for (;;) {
    const EncodeResult e = enc_->encode(pivot + done, produced - done, out, outleft);
    out += e.written;
    outleft -= e.written;
    notify(pivot + done, e.consumed);
    done += e.consumed;
    if (done == produced) return true;
    if (!on_encoder_stop(e.stop, done, in, inleft, out, outleft)) return false;
    ++irreversible;
    if (++done == produced) return true;
  }
}

bool Engine::on_encoder_stop(Stop stop, size_t done, const unsigned char*& in, size_t& inleft,
                             unsigned char*& out, size_t& outleft) {
  // Commit up to the code the scalar comes from.
  const size_t end = batch_.end_of(done);
  const size_t first = batch_.first_of_code(done);
  const size_t start = first ? batch_.end_of(first - 1) : 0;
  in = batch_.input() + start;
  inleft = batch_.input_left() - start;
  if (stop == Stop::Unmappable) {
    const size_t len = batch_.last_of_code(done) ? end - start : 0;
    if (on_unmappable(batch_.scalars()[done], in, inleft, len, out, outleft) ==
        Outcome::Replaced)
      return true;
  } else {
    errno = E2BIG;
  }
  // The call returns here, the input at the start of the code. When some of the code's
  // scalars went out already, a call that goes on from the same code skips them.
  batch_.rewind(in, inleft);
  if (done > first) hold(in, static_cast<size_t>(batch_.input() + end - in), done - first);
  return false;
}

bool Engine::after_batch(const unsigned char*& in, size_t& inleft, unsigned char*& out,
                         size_t& outleft, size_t& irreversible) {
  const DecodeResult& d = batch_.result();
  in = batch_.input() + d.consumed;
  inleft = batch_.input_left() - d.consumed;
  switch (d.stop) {
    case Stop::InputEmpty:
    case Stop::OutputFull:
      // A decoder that neither consumes nor produces would loop forever; what it could
      // not take is an unfinished character.
      if (d.consumed == 0 && d.produced == 0) break;
      return true;
    case Stop::Malformed:
      if (on_malformed(in, inleft, d.bad_len, out, outleft) == Outcome::Failed) return false;
      ++irreversible;
      return true;
    case Stop::Incomplete:
    case Stop::Unmappable:
      break;
  }
  errno = EINVAL;
  return false;
}

Engine::Outcome Engine::on_unmappable(char32_t c, const unsigned char*& in, size_t& inleft,
                                      size_t len, unsigned char*& out, size_t& outleft,
                                      bool tell) {
  // "//TRANSLIT": an approximation the target can encode comes before the fallback,
  // discarding or EILSEQ.
  if (translit_) {
    size_t n = 0;
    Transliteration::Result r = Transliteration::Result::NoMemory;
    try {
      if (!transliteration_) transliteration_ = std::make_unique<Transliteration>(*to_);
      r = transliteration_->encode(c, *enc_, out, outleft, &n);
    } catch (const std::bad_alloc&) {
    }
    switch (r) {
      case Transliteration::Result::Encoded:
        out += n;
        outleft -= n;
        if (tell) notify(&c, 1);
        in += len;
        inleft -= len;
        return Outcome::Replaced;
      case Transliteration::Result::OutputFull:
        errno = E2BIG;
        return Outcome::Failed;
      case Transliteration::Result::NoMemory:
        errno = ENOMEM;
        return Outcome::Failed;
      case Transliteration::Result::None:
        break;
    }
  }

  if (has_replacement_fallback()) {
    ask_replacement_fallback(c, out, outleft);
    if (repl_short_) {
      errno = ENOMEM;
      return Outcome::Failed;
    }
    const Outcome o = emit_replacement_bytes(out, outleft);
    if (o == Outcome::Failed) return o;
  } else if (!discard_) {
    errno = EILSEQ;
    return Outcome::Failed;
  }
  if (tell) notify(&c, 1);
  in += len;
  inleft -= len;
  return Outcome::Replaced;
}

bool Engine::has_replacement_fallback() const {
  return from_wchar_ ? fallbacks_.wc_to_mb_fallback != nullptr
                     : fallbacks_.uc_to_mb_fallback != nullptr;
}

void Engine::ask_replacement_fallback(char32_t c, unsigned char* out, size_t outleft) {
  repl_bytes_.clear();
  repl_short_ = false;
  publish_output(out, outleft);
  if (from_wchar_)
    fallbacks_.wc_to_mb_fallback(static_cast<wchar_t>(c), write_bytes, this, fallbacks_.data);
  else
    fallbacks_.uc_to_mb_fallback(c, write_bytes, this, fallbacks_.data);
}

bool Engine::decode_replacement() {
  if (!repl_dec_) {
    repl_dec_ = to_->make_decoder(*to_);
    if (!repl_dec_) return false;
  }
  repl_dec_->reset();
  repl_scalars_.clear();
  const unsigned char* p = repl_bytes_.data();
  size_t left = repl_bytes_.size();
  char32_t chars[64];
  size_t ends[64];
  while (left > 0) {
    const DecodeResult d = repl_dec_->decode(p, left, chars, ends, 64);
    repl_scalars_.insert(repl_scalars_.end(), chars, chars + d.produced);
    p += d.consumed;
    left -= d.consumed;
    if (d.stop != Stop::InputEmpty && d.stop != Stop::OutputFull) return false;
    if (d.consumed == 0 && d.produced == 0) return false;
  }
  return true;
}

Engine::Outcome Engine::emit_replacement_bytes(unsigned char*& out, size_t& outleft) {
  // A stateful target's replacement was written from the initial state back to it. Its
  // characters go through the live encoder instead, so that a shift comes only where they
  // need one and an empty replacement writes nothing (two shifts with nothing between are
  // not well-formed). Bytes that do not read back as the target's text go out as they are.
  if (enc_->stateful() && decode_replacement()) {
    const CodecState before = enc_->snapshot();
    const size_t n = repl_scalars_.size();
    const EncodeResult r = enc_->encode(repl_scalars_.data(), n, out, outleft);
    if (r.consumed == n) {
      out += r.written;
      outleft -= r.written;
      return Outcome::Replaced;
    }
    enc_->restore(before);
    if (r.stop != Stop::Unmappable) {
      errno = E2BIG;
      return Outcome::Failed;
    }
  }
  {
    // The replacement's bytes follow the encoder's return to its initial state; both go out
    // whole or not at all.
    const size_t n = repl_bytes_.size();
    size_t head = 0, shift = 0;
    // A start of output still due goes first; it stays out even when the rest cannot follow.
    if (n > 0 && !enc_->begin(out, outleft, &head)) {
      errno = E2BIG;
      return Outcome::Failed;
    }
    out += head;
    outleft -= head;
    if (n > outleft || !enc_->finish(out, outleft - n, &shift)) {
      errno = E2BIG;
      return Outcome::Failed;
    }
    if (n) std::memcpy(out + shift, repl_bytes_.data(), n);
    out += shift + n;
    outleft -= shift + n;
  }
  return Outcome::Replaced;
}

Engine::Outcome Engine::on_malformed(const unsigned char*& in, size_t& inleft, size_t bad_len,
                                     unsigned char*& out, size_t& outleft) {
  auto uc_fallback = to_wchar_ ? nullptr : fallbacks_.mb_to_uc_fallback;
  auto wc_fallback = to_wchar_ ? fallbacks_.mb_to_wc_fallback : nullptr;
  if (uc_fallback || wc_fallback) {
    repl_scalars_.clear();
    const char* bad = reinterpret_cast<const char*>(in);
    publish_output(out, outleft);
    repl_short_ = false;
    if (uc_fallback)
      uc_fallback(bad, bad_len, write_scalars, this, fallbacks_.data);
    else
      wc_fallback(bad, bad_len, write_wide, this, fallbacks_.data);
    if (repl_short_) {
      errno = ENOMEM;
      return Outcome::Failed;
    }
    // Encoded like decoded text, but all of it or nothing.
    const CodecState before = enc_->snapshot();
    const size_t n = repl_scalars_.size();
    EncodeResult r = enc_->encode(repl_scalars_.data(), n, out, outleft);
    if (r.consumed < n) {
      enc_->restore(before);
      // Discarding drops a replacement that the target cannot write, with the bytes it
      // stands for.
      if (r.stop != Stop::Unmappable || !discard_) {
        errno = r.stop == Stop::Unmappable ? EILSEQ : E2BIG;
        return Outcome::Failed;
      }
    } else {
      out += r.written;
      outleft -= r.written;
    }
  } else if (!discard_) {
    errno = EILSEQ;
    return Outcome::Failed;
  }
  in += bad_len;
  inleft -= bad_len;
  dec_->skip_malformed();
  return Outcome::Replaced;
}

// The fallbacks' writers are called from the caller's C code, which no exception may cross:
// a replacement that finds no memory is marked short (repl_short_) and fails the call.
void Engine::write_scalars(const unsigned int* buf, size_t n, void* self) {
  auto* e = static_cast<Engine*>(self);
  try {
    e->repl_scalars_.insert(e->repl_scalars_.end(), buf, buf + n);
  } catch (const std::bad_alloc&) {
    e->repl_short_ = true;
  }
}

void Engine::write_wide(const wchar_t* buf, size_t n, void* self) {
  auto* e = static_cast<Engine*>(self);
  try {
    for (size_t i = 0; i < n; ++i) e->repl_scalars_.push_back(static_cast<char32_t>(buf[i]));
  } catch (const std::bad_alloc&) {
    e->repl_short_ = true;
  }
}

void Engine::write_bytes(const char* buf, size_t n, void* self) {
  auto* e = static_cast<Engine*>(self);
  try {
    e->repl_bytes_.insert(e->repl_bytes_.end(), buf, buf + n);
  } catch (const std::bad_alloc&) {
    e->repl_short_ = true;
  }
}

size_t Engine::flush(unsigned char*& out, size_t& outleft) {
  size_t w = 0;
  if (!enc_->finish(out, outleft, &w)) return fail(E2BIG);
  out += w;
  outleft -= w;
  return 0;
}

void Engine::reset() {
  held_len_ = 0;
  dec_->reset();
  enc_->reset();
  enc_->set_omit_bom(omit_bom_);
}

int Engine::control(int request, void* argument) {
  switch (request) {
    case VERSYNCTL_SET_DISCARD_ILSEQ:
      if (!argument) break;
      discard_ = *static_cast<const int*>(argument) != 0;
      return 0;
    case VERSYNCTL_SET_HOOKS:
      hooks_ = argument ? *static_cast<const iconv_hooks*>(argument) : iconv_hooks{};
      hooks_changed();
      return 0;
    case VERSYNCTL_SET_RUN_HOOKS:
      run_hooks_ = argument ? *static_cast<const iconv_run_hooks*>(argument) : iconv_run_hooks{};
      hooks_changed();
      return 0;
    case VERSYNCTL_SET_FALLBACKS:
      fallbacks_ = argument ? *static_cast<const iconv_fallbacks*>(argument) : iconv_fallbacks{};
      return 0;
    case VERSYNCTL_SET_OMIT_BOM:
      if (!argument) break;
      omit_bom_ = *static_cast<const int*>(argument) != 0;
      enc_->set_omit_bom(omit_bom_);
      return 0;
  }
  errno = EINVAL;
  return -1;
}

}  // namespace versyn
