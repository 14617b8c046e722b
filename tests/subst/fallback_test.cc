// SPDX-License-Identifier: MIT
// The substitution resources and the fallbacks, called as the library calls them. The
// resources are set up once per process, so each case runs in a fresh one and reports what it
// saw on standard error.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include <unistd.h>

#include "iconv.h"
#include "progname.h"
#include "subst.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::Matcher;

// Calls the substitution functions directly and compares what they hand on with a written record.
// A case runs in a child process: it sets formats with set_format, calls subst_setup, usually
// fills a record with subst_fill_fallbacks, and then calls its members as a conversion would. That
// order matters, since setup reads the formats and the record reflects the setup. The write
// callbacks append to this string, and finish prints it to standard error, where the parent
// compares it. In the fatal cases the library exits with status 1 before finish, so its message
// stands there instead.
std::string transcript;

// Appends one handed-on substitution as KIND[units]; units outside ASCII as {hex}.
template <typename Unit>
void record(const char *kind, const Unit *buf, size_t n) {
  // The brackets keep calls apart: a call with no units shows as "uc[]", while no call at all
  // leaves no trace.
  transcript += kind;
  transcript += '[';
  for (size_t k = 0; k < n; ++k) {
    // The step through the unsigned type of the same size stops sign extension: a char C3 becomes
    // c3 and not ffffffffffffffc3.
    unsigned long u = static_cast<unsigned long>(static_cast<std::make_unsigned_t<Unit>>(buf[k]));
    if (u >= 0x20 && u < 0x7F) {
      transcript += static_cast<char>(u);
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "{%lx}", u);
      transcript += hex;
    }
  }
  transcript += ']';
}

// The library is to pass the caller's argument through untouched. The three callbacks differ in
// the unit they take, one for each kind of output a fallback can produce.
void write_uc(const unsigned int *buf, size_t n, void *arg) {
  EXPECT_EQ(arg, &transcript);
  record("uc", buf, n);
}
void write_wc(const wchar_t *buf, size_t n, void *arg) {
  EXPECT_EQ(arg, &transcript);
  record("wc", buf, n);
}
void write_mb(const char *buf, size_t n, void *arg) {
  EXPECT_EQ(arg, &transcript);
  record("mb", buf, n);
}

// Ends the fresh process, handing the transcript to the parent.
[[noreturn]] void finish() {
  // Some cases join standard output to standard error, so buffered output has to leave before the
  // transcript to keep the order.
  std::fflush(stdout);
  std::fputs(transcript.c_str(), stderr);
  // Status 0 tells a case that got to its end from one that the library stopped with status 1.
  std::exit(0);
}

// Sets a format as option parsing does.
void set_format(const char **format, size_t *size, const char *value, const char *name) {
  *format = value;
  *size = check_subst_formatstring(value, name);
}

// Turned into a matcher for the whole text. A plain string given to EXPECT_EXIT would be a regular
// expression, in which the brackets and bars of the transcript have a meaning of their own.
Matcher<const std::string &> stderr_is(const std::string &s) { return s; }

class FallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This name opens the fatal messages, which the cases compare in full.
    set_program_name("test-subst");
    // In this style the child starts the test program anew and runs this test again, SetUp
    // included, up to its own statement. Forking alone would hand it whatever the parent had
    // already set up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // "char" is the encoding of LC_CTYPE.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  }
};

TEST_F(FallbackTest, ByteRunGivesOneSubstitutionPerByte) {
  // The fallback trusts the length and does not look at the bytes: 28 is a valid "(" but is
  // substituted because it lies within the run of 2. A length of 0 makes no call, so the
  // transcript goes straight on to <0x80>. A byte format alone fills the two members that take
  // bytes and leaves the rest null; "wrong record;" would spoil the comparison otherwise.
  EXPECT_EXIT(
      {
        set_format(&ilseq_byte_subst, &ilseq_byte_subst_size, "<0x%02X>", "--byte-subst");
        subst_setup("UTF-8", 0);
        iconv_fallbacks fb;
        subst_fill_fallbacks(&fb);
        if (!fb.mb_to_uc_fallback || !fb.mb_to_wc_fallback || fb.uc_to_mb_fallback ||
            fb.wc_to_mb_fallback || fb.data)
          transcript += "wrong record;";
        fb.mb_to_uc_fallback("\xC3\x28", 2, write_uc, &transcript, nullptr);
        fb.mb_to_wc_fallback("\xC3\x28", 2, write_wc, &transcript, nullptr);
        fb.mb_to_uc_fallback("\xFF", 0, write_uc, &transcript, nullptr);  // nothing at all
        fb.mb_to_uc_fallback("\x80", 1, write_uc, &transcript, nullptr);
        finish();
      },
      ExitedWithCode(0), stderr_is("uc[<0xC3>]uc[<0x28>]wc[<0xC3>]wc[<0x28>]uc[<0x80>]"));
}

TEST_F(FallbackTest, BytesAreFormattedUnsigned) {
  // FF has to print as 255 and not as -1. The bar after "%-5x" makes the padding visible, and the
  // precision in "%.5u" fills with zeros. In the last format é is two bytes of UTF-8 but is handed
  // on as the single unit e9, so the text is decoded and not copied byte by byte.
  const struct {
    const char *format;
    const char *expected;
  } cases[] = {
      {"%u", "uc[255]"}, {"%o", "uc[377]"}, {"%x", "uc[ff]"}, {"%#X", "uc[0XFF]"},
      {"%.5u|", "uc[00255|]"}, {"%-5x|", "uc[ff   |]"}, {"\xC3\xA9%u", "uc[{e9}255]"},
  };
  for (const auto &c : cases) {
    // A child for each format, because the resources can be set up once per process.
    EXPECT_EXIT(
        {
          set_format(&ilseq_byte_subst, &ilseq_byte_subst_size, c.format, "--byte-subst");
          subst_setup("UTF-8", 0);
          iconv_fallbacks fb;
          subst_fill_fallbacks(&fb);
          fb.mb_to_uc_fallback("\xFF", 1, write_uc, &transcript, nullptr);
          finish();
        },
        ExitedWithCode(0), stderr_is(c.expected))
        << c.format;
  }
}

TEST_F(FallbackTest, UnicodeAndWidecharSubstitutionText) {
  // The mirror of the byte case: the two members that take bytes stay null and the other two are
  // set. %04X is a minimum width, so 10FFFF keeps its six digits. Both formats are prepared by the
  // one call of subst_setup.
  EXPECT_EXIT(
      {
        set_format(&ilseq_unicode_subst, &ilseq_unicode_subst_size, "<U+%04X>",
                   "--unicode-subst");
        set_format(&ilseq_wchar_subst, &ilseq_wchar_subst_size, "<%x>", "--widechar-subst");
        subst_setup("ASCII", 0);
        iconv_fallbacks fb;
        subst_fill_fallbacks(&fb);
        if (fb.mb_to_uc_fallback || fb.mb_to_wc_fallback || !fb.uc_to_mb_fallback ||
            !fb.wc_to_mb_fallback || fb.data)
          transcript += "wrong record;";
        fb.uc_to_mb_fallback(0xE9, write_mb, &transcript, nullptr);
        fb.uc_to_mb_fallback(0x10FFFF, write_mb, &transcript, nullptr);
        fb.wc_to_mb_fallback(L'\xE9', write_mb, &transcript, nullptr);
        // The 32 bits of a wide character are read as unsigned.
        fb.wc_to_mb_fallback(static_cast<wchar_t>(-1), write_mb, &transcript, nullptr);
        finish();
      },
      ExitedWithCode(0), stderr_is("mb[<U+00E9>]mb[<U+10FFFF>]mb[<e9>]mb[<ffffffff>]"));
}

TEST_F(FallbackTest, EmptyFormatHandsOnNothing) {
  // An empty text is still handed on, once per byte, so FF FE gives "uc[]" twice with no units in
  // it. The end-of-input function writes to standard output instead of a callback, so that is
  // captured, and flushed first so that buffered bytes would be seen.
  EXPECT_EXIT(
      {
        set_format(&ilseq_byte_subst, &ilseq_byte_subst_size, "", "--byte-subst");
        set_format(&ilseq_unicode_subst, &ilseq_unicode_subst_size, "", "--unicode-subst");
        subst_setup("ASCII", 0);
        iconv_fallbacks fb;
        subst_fill_fallbacks(&fb);
        fb.mb_to_uc_fallback("\xFF\xFE", 2, write_uc, &transcript, nullptr);
        fb.mb_to_wc_fallback("\xFF", 1, write_wc, &transcript, nullptr);
        fb.uc_to_mb_fallback(0xE9, write_mb, &transcript, nullptr);
        testing::internal::CaptureStdout();
        subst_mb_to_mb_fallback("\xFF\xFE", 2, 0);
        std::fflush(stdout);
        transcript += "stdout[" + testing::internal::GetCapturedStdout() + "]";
        finish();
      },
      ExitedWithCode(0), stderr_is("uc[]uc[]wc[]mb[]stdout[]"));
}

TEST_F(FallbackTest, WithoutOptionsTheRecordHasNoMembers) {
  // The record is not initialised here, so the members are null only if subst_fill_fallbacks
  // writes them all, also when there is nothing to offer. iconv would call whatever a member left
  // alone happened to hold.
  EXPECT_EXIT(
      {
        subst_setup("UTF-8", 0);
        iconv_fallbacks fb;
        subst_fill_fallbacks(&fb);
        if (fb.mb_to_uc_fallback || fb.mb_to_wc_fallback || fb.uc_to_mb_fallback ||
            fb.wc_to_mb_fallback || fb.data)
          transcript += "wrong record";
        finish();
      },
      ExitedWithCode(0), stderr_is(""));
}

// Under -c only the byte substitution at the end of an input is prepared: a target that no
// converter can reach is not even opened for the other two formats.
TEST_F(FallbackTest, UnderDiscardOnlyTheEndOfInputSubstitution) {
  // No converter exists for this name, so reaching finish with status 0 and no message proves that
  // none was asked for.
  EXPECT_EXIT(
      {
        set_format(&ilseq_unicode_subst, &ilseq_unicode_subst_size, "<%u>", "--unicode-subst");
        set_format(&ilseq_wchar_subst, &ilseq_wchar_subst_size, "<%u>", "--widechar-subst");
        subst_setup("NO-SUCH-ENCODING", 1);
        finish();
      },
      ExitedWithCode(0), stderr_is(""));
  // With a byte format set, the record still stays empty under -c, so iconv itself substitutes
  // nothing. The two leftover bytes given to the end-of-input function are formatted all the same
  // and go to standard output.
  EXPECT_EXIT(
      {
        set_format(&ilseq_byte_subst, &ilseq_byte_subst_size, "<%02X>", "--byte-subst");
        set_format(&ilseq_unicode_subst, &ilseq_unicode_subst_size, "<%u>", "--unicode-subst");
        subst_setup("ASCII", 1);
        iconv_fallbacks fb;
        subst_fill_fallbacks(&fb);
        if (fb.mb_to_uc_fallback || fb.mb_to_wc_fallback || fb.uc_to_mb_fallback ||
            fb.wc_to_mb_fallback)
          transcript += "wrong record;";
        testing::internal::CaptureStdout();
        subst_mb_to_mb_fallback("\xE2\x82", 2, 0);
        std::fflush(stdout);
        transcript += "stdout[" + testing::internal::GetCapturedStdout() + "]";
        finish();
      },
      ExitedWithCode(0), stderr_is("stdout[<E2><82>]"));
}

TEST_F(FallbackTest, ConverterThatCannotBeOpenedIsFatal) {
  // Flags for the formats to set, then the discard argument. The last row pairs with the test
  // above: under discard a byte format still needs its converter, so an unknown target is fatal
  // there too.
  const struct {
    int byte, unicode, wchar, discard;
  } cases[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1}};
  for (const auto &c : cases) {
    // The expected message is the same for all rows: it names the two encodings and not the option
    // that needed the converter.
    EXPECT_EXIT(
        {
          if (c.byte) set_format(&ilseq_byte_subst, &ilseq_byte_subst_size, "?", "--byte-subst");
          if (c.unicode)
            set_format(&ilseq_unicode_subst, &ilseq_unicode_subst_size, "?", "--unicode-subst");
          if (c.wchar)
            set_format(&ilseq_wchar_subst, &ilseq_wchar_subst_size, "?", "--widechar-subst");
          subst_setup("NO-SUCH-ENCODING", c.discard);
          finish();
        },
        ExitedWithCode(1),
        stderr_is("test-subst: cannot open a converter from char to NO-SUCH-ENCODING\n"));
  }
}

// A text that cannot be converted ends the program, quoting the formatted text.
TEST_F(FallbackTest, UnconvertibleTextIsFatal) {
  // C3 begins a two-byte character that is never finished, so the text is not valid UTF-8. The
  // format passes the check and the setup, and fails only when it is used; the message quotes it
  // with 255 filled in.
  EXPECT_EXIT(
      {
        set_format(&ilseq_byte_subst, &ilseq_byte_subst_size, "%u\xC3", "--byte-subst");
        subst_setup("UTF-8", 0);
        iconv_fallbacks fb;
        subst_fill_fallbacks(&fb);
        fb.mb_to_uc_fallback("\xFF", 1, write_uc, &transcript, nullptr);
        finish();
      },
      ExitedWithCode(1),
      stderr_is("test-subst: cannot convert byte substitution to Unicode: 255\xC3\n"));
  // The same through the wide fallback, which has its own wording. Here the bad byte stands before
  // the number, so the text fails at its first byte and is still quoted whole.
  EXPECT_EXIT(
      {
        set_format(&ilseq_byte_subst, &ilseq_byte_subst_size, "\xFF%u", "--byte-subst");
        subst_setup("UTF-8", 0);
        iconv_fallbacks fb;
        subst_fill_fallbacks(&fb);
        fb.mb_to_wc_fallback("\x01", 1, write_wc, &transcript, nullptr);
        finish();
      },
      ExitedWithCode(1),
      stderr_is("test-subst: cannot convert byte substitution to wide string: \xFF" "1\n"));
  // The end-of-input route, converting straight to the target. The run has two bytes, but the
  // first one, 226, already fails and ends the program, so the second does not appear.
  EXPECT_EXIT(
      {
        set_format(&ilseq_byte_subst, &ilseq_byte_subst_size, "\xC2\xAB%u\xC2\xBB",
                   "--byte-subst");
        subst_setup("ASCII", 1);
        subst_mb_to_mb_fallback("\xE2\x82", 2, 0);
        finish();
      },
      ExitedWithCode(1),
      stderr_is("test-subst: cannot convert byte substitution to target encoding: "
                "\xC2\xAB" "226\xC2\xBB\n"));
  // The text is valid in the locale but « and » have no ASCII form. 0x20AC is 8364 in decimal.
  EXPECT_EXIT(
      {
        set_format(&ilseq_unicode_subst, &ilseq_unicode_subst_size, "\xC2\xAB%u\xC2\xBB",
                   "--unicode-subst");
        subst_setup("ASCII", 0);
        iconv_fallbacks fb;
        subst_fill_fallbacks(&fb);
        fb.uc_to_mb_fallback(0x20AC, write_mb, &transcript, nullptr);
        finish();
      },
      ExitedWithCode(1),
      stderr_is("test-subst: cannot convert unicode substitution to target encoding: "
                "\xC2\xAB" "8364\xC2\xBB\n"));
  // ISO-8859-1 could take « and », so the format uses the euro sign, which it lacks. The angle
  // brackets and digits around it would convert, but the text fails as a whole.
  EXPECT_EXIT(
      {
        set_format(&ilseq_wchar_subst, &ilseq_wchar_subst_size, "<%x\xE2\x82\xAC>",
                   "--widechar-subst");
        subst_setup("ISO-8859-1", 0);
        iconv_fallbacks fb;
        subst_fill_fallbacks(&fb);
        fb.wc_to_mb_fallback(L'\x20AC', write_mb, &transcript, nullptr);
        finish();
      },
      ExitedWithCode(1),
      stderr_is("test-subst: cannot convert widechar substitution to target encoding: "
                "<20ac\xE2\x82\xAC>\n"));
}

// The output that the main conversion produced before the failing substitution is written
// before the program ends; nothing when the cursor has not moved.
TEST_F(FallbackTest, UnconvertibleTextKeepsThePendingOutput) {
  // The number of bytes of the buffer that count as output not yet written.
  const struct {
    size_t pending;
    const char *expected;
  } cases[] = {{3, "abc"}, {0, ""}};
  for (const auto &c : cases) {
    // Standard output is flushed before it is joined to standard error, so nothing from earlier
    // gets into the comparison. The library is given the address of the cursor and so sees where
    // it stands at the moment of failure. With the cursor at 3, "abc" comes before the message and
    // "def", which lies behind the cursor, must not appear.
    EXPECT_EXIT(
        {
          std::fflush(stdout);
          dup2(2, 1);  // standard output joins standard error, in order
          set_format(&ilseq_unicode_subst, &ilseq_unicode_subst_size, "\xC2\xAB%u\xC2\xBB",
                     "--unicode-subst");
          subst_setup("ASCII", 0);
          iconv_fallbacks fb;
          subst_fill_fallbacks(&fb);
          static char outbuf[16] = "abcdef";
          static char *outptr = outbuf + c.pending;
          subst_set_pending_output(outbuf, &outptr);
          fb.uc_to_mb_fallback(0xE9, write_mb, &transcript, nullptr);
          finish();
        },
        ExitedWithCode(1),
        stderr_is(std::string(c.expected) +
                  "test-subst: cannot convert unicode substitution to target encoding: "
                  "\xC2\xAB" "233\xC2\xBB\n"));
  }
}

// The end-of-input substitution runs outside iconv: everything before it is written already.
TEST_F(FallbackTest, EndOfInputFailureWritesNothingTwice) {
  // The same buffer and cursor as in the test before, but the failure now comes from the
  // end-of-input function. The three bytes still lie before the cursor, and "abc" must be missing
  // from the expected text, since writing it here would repeat output.
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(2, 1);
        set_format(&ilseq_byte_subst, &ilseq_byte_subst_size, "\xC2\xAB%u\xC2\xBB",
                   "--byte-subst");
        subst_setup("ASCII", 0);
        static char outbuf[16] = "abcdef";
        static char *outptr = outbuf + 3;
        subst_set_pending_output(outbuf, &outptr);
        subst_mb_to_mb_fallback("\xC3", 1, 0);
        finish();
      },
      ExitedWithCode(1),
      stderr_is("test-subst: cannot convert byte substitution to target encoding: "
                "\xC2\xAB" "195\xC2\xBB\n"));
}

// Substitution text goes inside the main output: no byte-order mark of its own, and one
// character keeps within the allowance of 4 bytes per byte of text.
TEST_F(FallbackTest, SubstitutionsCarryNoByteOrderMark) {
  const struct {
    const char *tocode;
    // What "?" takes without a mark. With one, UTF-16 would give 4 bytes and UTF-32 would give 8,
    // which is over the allowance for a single byte of text.
    size_t bytes_per_char;
  } cases[] = {{"UTF-16", 2}, {"UTF-32", 4}};
  for (const auto &c : cases) {
    // Two rounds of two fallbacks with one character each make 4 characters, and the two bytes at
    // the end of input make 2. The transcript is therefore "8,4" for UTF-16 and "16,8" for UTF-32;
    // a single mark anywhere changes a number.
    EXPECT_EXIT(
        {
          set_format(&ilseq_byte_subst, &ilseq_byte_subst_size, "?", "--byte-subst");
          set_format(&ilseq_unicode_subst, &ilseq_unicode_subst_size, "?", "--unicode-subst");
          set_format(&ilseq_wchar_subst, &ilseq_wchar_subst_size, "?", "--widechar-subst");
          subst_setup(c.tocode, 0);
          iconv_fallbacks fb;
          subst_fill_fallbacks(&fb);
          size_t n = 0;
          auto count = [](const char *, size_t len, void *arg) { *(size_t *)arg += len; };
          // Twice each: a reset must not bring a mark back.
          for (int k = 0; k < 2; ++k) {
            // The format has no conversion in it, so the value does not reach the text, not even
            // one beyond the last code point or, in the next call, a surrogate.
            fb.uc_to_mb_fallback(0x110000, count, &n, nullptr);
            fb.wc_to_mb_fallback(L'\xD800', count, &n, nullptr);
          }
          testing::internal::CaptureStdout();
          subst_mb_to_mb_fallback("\xC3\xC3", 2, 0);
          std::fflush(stdout);
          std::string out = testing::internal::GetCapturedStdout();
          transcript = std::to_string(n) + "," + std::to_string(out.size());
          finish();
        },
        ExitedWithCode(0),
        stderr_is(std::to_string(4 * c.bytes_per_char) + "," +
                  std::to_string(2 * c.bytes_per_char)))
        << c.tocode;
  }
}

}  // namespace
