// SPDX-License-Identifier: MIT
// Fuzzes check_subst_formatstring against an independent model of the format grammar.
// Input: byte 0 picks the option name, bytes 1..4 an unsigned int argument, the rest is the
// format (up to its first NUL). An accepted format must expand with snprintf to at most the
// returned size for any unsigned int; a refused one must be refused with the defined message.
#include <limits.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "error.h"
#include "subst.h"

// check_subst_formatstring refuses through error(1, ...), which must not return. This error()
// records the report and jumps back to the fuzzer instead of ending the process.
unsigned int error_message_count;
void (*error_print_progname)(void);

static jmp_buf refused;
static std::string refusal_format;  // the message format error() was given
static std::string refusal_text;    // and its expansion

void error(int status, int errnum, const char *message, ...) {
  if (status != 1 || errnum != 0) {
    fprintf(stderr, "error() called with status %d, errnum %d: %s\n", status, errnum, message);
    abort();
  }
  char buf[1024];
  va_list ap;
  va_start(ap, message);
  vsnprintf(buf, sizeof buf, message, ap);
  va_end(ap);
  refusal_format = message;
  refusal_text = buf;
  error_message_count++;
  longjmp(refused, 1);
}

namespace {

enum class Outcome {
  accept,
  variable_width,
  variable_precision,
  size,
  ends_in_directive,
  bad_char,
  bad_terminator,
  too_many_args,
};

const char *const message_of[] = {
    nullptr,
    "%s argument: A format directive with a variable width is not allowed here.",
    "%s argument: A format directive with a variable precision is not allowed here.",
    "%s argument: A format directive with a size is not allowed here.",
    "%s argument: The string ends in the middle of a directive.",
    "%s argument: The character '%c' is not a valid conversion specifier.",
    "%s argument: The character that terminates the format directive is not a valid "
    "conversion specifier.",
    "%s argument: The format string consumes more than one argument: %u arguments.",
};

// Refusals of widths, precisions and totals that no sprintf call can produce; the grammar
// leaves those formats to the implementation.
const char *const hardening_messages[] = {
    "%s argument: The width of a format directive is too large.",
    "%s argument: The precision of a format directive is too large.",
    "%s argument: The format string's expansion is too large.",
};

struct Model {
  Outcome outcome = Outcome::accept;
  unsigned char bad = 0;  // the conversion character of bad_char
  unsigned args = 0;
  uint64_t size = 0;   // the bound, in exact arithmetic
  bool huge = false;   // a width, precision or total above INT_MAX was met before the stop
};

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

uint64_t add_digit(uint64_t v, unsigned char c) {
  const uint64_t cap = uint64_t(1) << 40;  // far above INT_MAX, far below overflow
  v = v * 10 + (c - '0');
  return v > cap ? cap : v;
}

Model model(const unsigned char *p) {
  Model m;
  while (*p) {
    unsigned char c = *p++;
    if (c != '%') {
      m.size += 1;
      continue;
    }
    uint64_t width = 0, precision = 0;
    while (*p == ' ' || *p == '+' || *p == '-' || *p == '#' || *p == '0' || *p == '\'') ++p;
    if (*p == '*') return m.outcome = Outcome::variable_width, m;
    while (is_digit(*p)) width = add_digit(width, *p++);
    if (width > INT_MAX) m.huge = true;
    if (*p == '.') {
      ++p;
      if (*p == '*') return m.outcome = Outcome::variable_precision, m;
      while (is_digit(*p)) precision = add_digit(precision, *p++);
      if (precision > INT_MAX) m.huge = true;
    }
    if (*p && strchr("hjlLqtzZ", *p)) return m.outcome = Outcome::size, m;
    uint64_t len;
    switch (*p) {
      case '%':
        len = 1;
        break;
      case 'u':
        len = (precision > 10 ? precision : 10) * 2 + 1;
        m.args++;
        break;
      case 'o':
        len = (precision > 11 ? precision : 11) + 1;
        m.args++;
        break;
      case 'x':
      case 'X':
        len = (precision > 9 ? precision : 9) + 2;
        m.args++;
        break;
      case '\0':
        return m.outcome = Outcome::ends_in_directive, m;
      default:
        m.bad = *p;
        m.outcome = *p >= 0x20 && *p <= 0x7E ? Outcome::bad_char : Outcome::bad_terminator;
        return m;
    }
    ++p;
    m.size += len > width ? len : width;
  }
  if (m.size > INT_MAX) m.huge = true;
  if (m.args > 1) m.outcome = Outcome::too_many_args;
  return m;
}

std::string expected_text(const Model &m, const char *param) {
  char buf[1024];
  const char *fmt = message_of[static_cast<int>(m.outcome)];
  if (m.outcome == Outcome::bad_char)
    snprintf(buf, sizeof buf, fmt, param, m.bad);
  else if (m.outcome == Outcome::too_many_args)
    snprintf(buf, sizeof buf, fmt, param, m.args);
  else
    snprintf(buf, sizeof buf, fmt, param);
  return buf;
}

[[noreturn]] void fail(const char *format, const char *what, const std::string &detail) {
  fprintf(stderr, "format \"%s\": %s%s\n", format, what, detail.c_str());
  abort();
}

// Every expansion of FORMAT must fit SIZE bytes (snprintf is too slow to try huge sizes).
void check_expansions(const char *format, size_t size, unsigned int arg) {
  if (size > 65536) return;
  const unsigned int values[] = {0, 1, 7, 255, 0x7FFFFFFFu, 0x80000000u, UINT_MAX, arg};
  for (unsigned int v : values) {
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
    int n = snprintf(nullptr, 0, format, v);
#pragma clang diagnostic pop
    if (n < 0 || static_cast<size_t>(n) > size)
      fail(format, "expands beyond the returned size ",
           std::to_string(n) + " > " + std::to_string(size) + " for " + std::to_string(v));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const params[] = {"--byte-subst", "--unicode-subst", "--widechar-subst"};
  if (size < 5) return 0;
  const char *param = params[data[0] % 3];
  unsigned int arg = data[1] | data[2] << 8 | data[3] << 16 | unsigned(data[4]) << 24;
  std::string format(reinterpret_cast<const char *>(data + 5), size - 5);
  format.resize(strlen(format.c_str()));

  const Model m = model(reinterpret_cast<const unsigned char *>(format.c_str()));
  // Only set before the jump and read after it.
  static volatile size_t result;
  if (setjmp(refused) == 0) {
    result = check_subst_formatstring(format.c_str(), param);
    if (m.outcome != Outcome::accept)
      fail(format.c_str(), "accepted, but should be refused with: ", expected_text(m, param));
    if (m.huge ? result < m.size : result != m.size)
      fail(format.c_str(), "wrong size ",
           std::to_string(result) + ", expected " + std::to_string(m.size));
    check_expansions(format.c_str(), result, arg);
    return 0;
  }
  if (m.huge) {
    for (const char *h : hardening_messages)
      if (refusal_format == h) return 0;
  }
  if (m.outcome == Outcome::accept)
    fail(format.c_str(), "refused, but should be accepted: ", refusal_text);
  if (refusal_text != expected_text(m, param))
    fail(format.c_str(), "refused with ", refusal_text + "\n  expected " + expected_text(m, param));
  return 0;
}
