// SPDX-License-Identifier: MIT
// Random conversions through the public interface, written down as a trace of everything a
// caller can see: what each call returns, its errno, the input it consumed, the bytes it wrote,
// what the hooks and fallbacks were handed and when. The cases and their traces, made once by an
// earlier build of the engine (tools/make_cases.cc), are replayed by differential_test.cc.
#ifndef TESTS_LIB_ENGINE_DIFFERENTIAL_H
#define TESTS_LIB_ENGINE_DIFFERENTIAL_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "iconv.h"

namespace differential {

// What the caller turns on besides the names.
enum Flag : unsigned {
  kDiscard = 1,      // VERSYNCTL_SET_DISCARD_ILSEQ
  kUcHook = 2,
  kWcHook = 4,
  kRunHook = 8,
  kMbFallback = 16,  // mb_to_uc and mb_to_wc
  kUcFallback = 32,  // uc_to_mb and wc_to_mb
  kOmitBom = 64,
  kResetMidway = 128,  // a reset call after the first successful call
};

struct Case {
  std::string from, to;  // TO may carry "//TRANSLIT" and "//IGNORE"
  unsigned flags = 0;
  // Cycled through: the input each call is offered (beyond what is left over) and its room.
  std::vector<size_t> in_chunks, out_chunks;
  // The input: PATTERN repeated REPEAT times, then TAIL.
  std::string pattern, tail;
  size_t repeat = 0;

  std::string input() const {
    std::string s;
    s.reserve(pattern.size() * repeat + tail.size());
    for (size_t i = 0; i < repeat; ++i) s += pattern;
    return s + tail;
  }
};

inline std::string hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string h;
  h.reserve(s.size() * 2);
  for (unsigned char c : s) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}

inline std::string unhex(const std::string& h) {
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2) s += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return s;
}

inline std::string join(const std::vector<size_t>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s;
}

inline std::vector<size_t> split_sizes(const std::string& s) {
  std::vector<size_t> v;
  size_t start = 0;
  while (start < s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    v.push_back(std::stoul(s.substr(start, comma - start)));
    start = comma + 1;
  }
  return v;
}

// One line, fields separated by tabs.
inline std::string to_line(const Case& c) {
  return c.from + '\t' + c.to + '\t' + std::to_string(c.flags) + '\t' + join(c.in_chunks) + '\t' +
         join(c.out_chunks) + '\t' + hex(c.pattern) + '\t' + std::to_string(c.repeat) + '\t' +
         hex(c.tail);
}

inline bool from_line(const std::string& line, Case* c) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (f.size() != 8) return false;
  c->from = f[0];
  c->to = f[1];
  c->flags = static_cast<unsigned>(std::stoul(f[2]));
  c->in_chunks = split_sizes(f[3]);
  c->out_chunks = split_sizes(f[4]);
  c->pattern = unhex(f[5]);
  c->repeat = std::stoul(f[6]);
  c->tail = unhex(f[7]);
  return !c->in_chunks.empty() && !c->out_chunks.empty();
}

// Everything the hooks and fallbacks of one conversion see goes into TRACE.
struct Observer {
  std::string trace;
  size_t* caller_outleft = nullptr;  // the caller's count, as a fallback finds it
  size_t fallback_calls = 0;
};

inline void add_hex_scalar(std::string& t, unsigned c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", c);
  t += buf;
}

inline void on_uc(unsigned c, void* data) {
  auto& t = static_cast<Observer*>(data)->trace;
  t += 'u';
  add_hex_scalar(t, c);
  t += ' ';
}

inline void on_wc(wchar_t c, void* data) {
  auto& t = static_cast<Observer*>(data)->trace;
  t += 'w';
  add_hex_scalar(t, static_cast<unsigned>(c));
  t += ' ';
}

inline void on_run(const unsigned* s, size_t n, void* data) {
  auto& t = static_cast<Observer*>(data)->trace;
  t += "run[";
  for (size_t i = 0; i < n; ++i) {
    if (i) t += ',';
    add_hex_scalar(t, s[i]);
  }
  t += "] ";
}

// The replacement depends on what is replaced: some pieces get nothing, some one or two
// characters (one of them outside ASCII), so that empty, short and unencodable replacements
// all come up.
inline void on_bad_bytes(const char* in, size_t n, void (*write)(const unsigned*, size_t, void*),
                         void* arg, void* data) {
  auto* o = static_cast<Observer*>(data);
  o->trace += "mb(" + hex(std::string(in, n)) + " left " + std::to_string(*o->caller_outleft) + ") ";
  const unsigned first = static_cast<unsigned char>(in[0]);
  static const unsigned with_mark[] = {'<', 0xE9};
  static const unsigned star[] = {'*'};
  if (first % 3 == 1) write(star, 1, arg);
  if (first % 3 == 2) write(with_mark, 2, arg);
}

inline void on_bad_wide(const char* in, size_t n, void (*write)(const wchar_t*, size_t, void*),
                        void* arg, void* data) {
  auto* o = static_cast<Observer*>(data);
  o->trace += "mbw(" + hex(std::string(in, n)) + " left " + std::to_string(*o->caller_outleft) + ") ";
  static const wchar_t q[] = {L'?', L'?'};
  write(q, static_cast<unsigned char>(in[0]) % 3, arg);
}

inline void replace_char(unsigned c, void (*write)(const char*, size_t, void*), void* arg,
                         Observer* o) {
  o->trace += "uc(";
  add_hex_scalar(o->trace, c);
  o->trace += " left " + std::to_string(*o->caller_outleft) + ") ";
  if (c % 4 == 0) return;
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "[%X]", c);
  // Written in two pieces: the library gathers them.
  write(buf, 1, arg);
  write(buf + 1, static_cast<size_t>(n - 1), arg);
}

inline void on_unmappable(unsigned c, void (*write)(const char*, size_t, void*), void* arg,
                          void* data) {
  replace_char(c, write, arg, static_cast<Observer*>(data));
}

inline void on_unmappable_wide(wchar_t c, void (*write)(const char*, size_t, void*), void* arg,
                               void* data) {
  replace_char(static_cast<unsigned>(c), write, arg, static_cast<Observer*>(data));
}

inline const char* errno_name(int e) {
  switch (e) {
    case 0: return "0";
    case E2BIG: return "E2BIG";
    case EILSEQ: return "EILSEQ";
    case EINVAL: return "EINVAL";
    case ENOMEM: return "ENOMEM";
    case EBADF: return "EBADF";
  }
  return "other";
}

// One call's outcome as a caller sees it.
inline void add_call(std::string& t, size_t r, int e, size_t consumed, const std::string& out) {
  t += r == static_cast<size_t>(-1) ? std::string("-1 ") + errno_name(e) : std::to_string(r);
  t += " in " + std::to_string(consumed) + " out " + hex(out) + " | ";
}

// Converts C's input as a caller that reads in pieces would: after E2BIG the next call gets the
// next room; after EILSEQ the call after it starts one byte further; after EINVAL the next call
// is offered more input, or at the end of the input the conversion ends there. Then the
// closing call, with growing rooms until its bytes fit.
inline std::string run(const Case& c) {
  iconv_t cd = iconv_open(c.to.c_str(), c.from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string("open ") + errno_name(errno);
  Observer o;
  size_t outleft = 0;
  o.caller_outleft = &outleft;
  if (c.flags & kDiscard) {
    int on = 1;
    versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &on);
  }
  if (c.flags & (kUcHook | kWcHook)) {
    iconv_hooks h{};
    if (c.flags & kUcHook) h.uc_hook = on_uc;
    if (c.flags & kWcHook) h.wc_hook = on_wc;
    h.data = &o;
    versynctl(cd, VERSYNCTL_SET_HOOKS, &h);
  }
  if (c.flags & kRunHook) {
    iconv_run_hooks h{on_run, &o};
    versynctl(cd, VERSYNCTL_SET_RUN_HOOKS, &h);
  }
  if (c.flags & (kMbFallback | kUcFallback)) {
    iconv_fallbacks f{};
    if (c.flags & kMbFallback) {
      f.mb_to_uc_fallback = on_bad_bytes;
      f.mb_to_wc_fallback = on_bad_wide;
    }
    if (c.flags & kUcFallback) {
      f.uc_to_mb_fallback = on_unmappable;
      f.wc_to_mb_fallback = on_unmappable_wide;
    }
    f.data = &o;
    versynctl(cd, VERSYNCTL_SET_FALLBACKS, &f);
  }
  if (c.flags & kOmitBom) {
    int on = 1;
    versynctl(cd, VERSYNCTL_SET_OMIT_BOM, &on);
  }
  const std::string input = c.input();
  size_t pos = 0, extra = 0, calls = 0;
  bool reset_done = false;
  std::string out;
  while (pos < input.size() && calls < 20000) {
    const size_t offer =
        std::min(input.size() - pos, c.in_chunks[calls % c.in_chunks.size()] + extra);
    const size_t room = c.out_chunks[calls % c.out_chunks.size()];
    ++calls;
    out.assign(room + 1, '\0');  // one past the room, for a write beyond it to show
    char* ip = const_cast<char*>(input.data()) + pos;
    size_t il = offer;
    char* op = out.data();
    outleft = room;
    errno = 0;
    const size_t r = iconv(cd, &ip, &il, &op, &outleft);
    const int e = errno;
    const size_t consumed = offer - il;
    if (out[room] != '\0') o.trace += "WROTE PAST THE ROOM ";
    if (ip != input.data() + pos + consumed) o.trace += "INPUT POINTER AND COUNT DISAGREE ";
    if (op != out.data() + (room - outleft)) o.trace += "OUTPUT POINTER AND COUNT DISAGREE ";
    add_call(o.trace, r, r == static_cast<size_t>(-1) ? e : 0, consumed, out.substr(0, room - outleft));
    pos += consumed;
    extra = 0;
    if (r != static_cast<size_t>(-1)) {
      if ((c.flags & kResetMidway) && !reset_done) {
        reset_done = true;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        o.trace += "reset | ";
      }
      continue;
    }
    if (e == EILSEQ) {
      ++pos;
    } else if (e == EINVAL) {
      if (pos + il == input.size()) break;
      extra = offer - consumed;
    } else if (e != E2BIG) {
      break;
    }
  }
  o.trace += "close ";
  for (size_t room = 0; room < 64; ++room) {
    out.assign(room, '\0');
    char* op = out.data();
    outleft = room;
    errno = 0;
    const size_t r = iconv(cd, nullptr, nullptr, &op, &outleft);
    if (r != static_cast<size_t>(-1) || errno != E2BIG) {
      add_call(o.trace, r, r == static_cast<size_t>(-1) ? errno : 0, 0, out.substr(0, room - outleft));
      break;
    }
  }
  iconv_close(cd);
  return o.trace;
}

// FNV-1a, 64 bits: the fixture keeps a trace's digest and length rather than the trace.
inline std::string digest(const std::string& s) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char ch : s) {
    h ^= ch;
    h *= 1099511628211ULL;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%016llx %zu", static_cast<unsigned long long>(h), s.size());
  return buf;
}

}  // namespace differential

#endif
