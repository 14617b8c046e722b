// SPDX-License-Identifier: MIT
// error(): the report line, counting, exiting, the system text, and standard output
// handling; xmalloc and xalloc_die.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>

#include "error.h"
#include "progname.h"
#include "xmalloc.h"

#if defined(__SANITIZE_ADDRESS__)
#define SRCLIB_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SRCLIB_TEST_ASAN 1
#endif
#endif
#ifdef SRCLIB_TEST_ASAN
// Let an impossible request fail with null, as the plain allocator does, instead of ending
// the test under the sanitizer.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

extern "C" int __xpg_strerror_r(int errnum, char *buf, size_t buflen);

namespace {

// The whole of standard error, compared exactly (a plain string would be a regex).
testing::Matcher<const std::string &> exactly(const std::string &text) {
  return testing::Matcher<const std::string &>(text);
}

using testing::ExitedWithCode;

// Exact comparison after any leading "==PID==..." lines, which a sanitizer writes when an
// allocation fails.
class AfterSanitizerNotes : public testing::MatcherInterface<const std::string &> {
 public:
  explicit AfterSanitizerNotes(std::string text) : text_(std::move(text)) {}
  bool MatchAndExplain(const std::string &actual, testing::MatchResultListener *) const override {
    size_t start = 0;
    while (actual.compare(start, 2, "==") == 0 && actual.find('\n', start) != std::string::npos)
      start = actual.find('\n', start) + 1;
    return actual.substr(start) == text_;
  }
  void DescribeTo(std::ostream *os) const override {
    *os << "is \"" << text_ << "\" after any sanitizer notes";
  }

 private:
  std::string text_;
};

testing::Matcher<const std::string &> exactly_after_sanitizer_notes(const std::string &text) {
  return testing::MakeMatcher(new AfterSanitizerNotes(text));
}

class ErrorTest : public testing::Test {
 protected:
  void SetUp() override { set_program_name("srclibtest"); }
};

struct LineCase {
  const char *name;
  std::function<void()> report;
  std::string expected;
};

TEST_F(ErrorTest, StatusZeroWritesOneLineReturnsAndCounts) {
  const LineCase cases[] = {
      {"message only", [] { error(0, 0, "plain message"); }, "srclibtest: plain message\n"},
      {"format arguments",
       [] { error(0, 0, "%s:%u:%u: cannot convert", "in.txt", 3u, 14u); },
       "srclibtest: in.txt:3:14: cannot convert\n"},
      {"system text",
       [] { error(0, ENOENT, "cannot open %s", "missing"); },
       std::string("srclibtest: cannot open missing: ") + strerror(ENOENT) + "\n"},
      {"system text after position",
       [] { error(0, EISDIR, "%s: I/O error", "dir"); },
       std::string("srclibtest: dir: I/O error: ") + strerror(EISDIR) + "\n"},
      {"percent in an argument is not a directive",
       [] { error(0, 0, "%s", "100%d"); }, "srclibtest: 100%d\n"},
  };
  for (const LineCase &c : cases) {
    unsigned before = error_message_count;
    testing::internal::CaptureStderr();
    c.report();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.name;
    EXPECT_EQ(error_message_count, before + 1) << c.name;
  }
}

// For a value it has no text for, the XSI strerror_r fails (it does not hand back an
// "Unknown error N" text with success, as the GNU form does), so the report falls back.
TEST_F(ErrorTest, UnknownErrnoGetsTheFallbackText) {
  for (int errnum : {99999, -1, 134}) {
    char buf[1024];
    ASSERT_NE(__xpg_strerror_r(errnum, buf, sizeof buf), 0) << errnum;
    testing::internal::CaptureStderr();
    error(0, errnum, "reading %s", "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "srclibtest: reading x: Unknown system error\n")
        << errnum;
  }
}

TEST_F(ErrorTest, ProgramNameHookReplacesThePrefix) {
  error_print_progname = [] { fputs("custom> ", stderr); };
  testing::internal::CaptureStderr();
  error(0, 0, "hooked");
  std::string out = testing::internal::GetCapturedStderr();
  error_print_progname = nullptr;
  EXPECT_EQ(out, "custom> hooked\n");
}

using ErrorDeathTest = ErrorTest;

TEST_F(ErrorDeathTest, NonZeroStatusExitsAfterTheLine) {
  EXPECT_EXIT(error(1, 0, "fatal %d", 7), ExitedWithCode(1), exactly("srclibtest: fatal 7\n"));
  EXPECT_EXIT(error(1, ENOENT, "conversion from %s unsupported", "X"), ExitedWithCode(1),
              exactly(std::string("srclibtest: conversion from X unsupported: ") + strerror(ENOENT) + "\n"));
  EXPECT_EXIT(error(3, 0, "other"), ExitedWithCode(3), exactly("srclibtest: other\n"));
}

// Standard output is routed into the captured standard error so that the order shows:
// output still in the stdio buffer must come out ahead of the report.
TEST_F(ErrorDeathTest, PendingStandardOutputComesFirst) {
  EXPECT_EXIT(
      {
        fflush(stdout);
        dup2(2, 1);
        fputs("converted text", stdout);  // no newline: stays buffered
        error(0, 0, "report");
        _exit(0);  // drops anything still buffered
      },
      ExitedWithCode(0), exactly("converted textsrclibtest: report\n"));
}

// A flush with descriptor 1 closed would fail and set the stream's error indicator, which
// the end-of-run check would then report as an output error.
TEST_F(ErrorDeathTest, ClosedStandardOutputIsNotFlushed) {
  EXPECT_EXIT(
      {
        fflush(stdout);
        fputs("pending", stdout);
        close(1);
        error(0, 0, "report");
        _exit(ferror(stdout) ? 3 : 0);
      },
      ExitedWithCode(0), exactly("srclibtest: report\n"));
}

TEST(Xmalloc, ZeroBytesGivesAUsablePointer) {
  void *p = xmalloc(0);
  ASSERT_NE(p, nullptr);
  free(p);
  char *q = static_cast<char *>(xmalloc(100));
  ASSERT_NE(q, nullptr);
  memset(q, 'x', 100);
  free(q);
}

using XmallocDeathTest = ErrorTest;

// Where the death test keeps its block: an optimiser may drop an allocation whose result goes
// unused, and with it the exhaustion under test.
void *volatile xmalloc_kept;

TEST_F(XmallocDeathTest, ExhaustionReportsAndExitsOne) {
  EXPECT_EXIT(xalloc_die(), ExitedWithCode(1), exactly("srclibtest: memory exhausted\n"));
  volatile size_t huge = SIZE_MAX / 2;
  EXPECT_EXIT(xmalloc_kept = xmalloc(huge), ExitedWithCode(1),
              exactly_after_sanitizer_notes("srclibtest: memory exhausted\n"));
  // Even when told to return, xalloc_die still ends the process with status 1.
  EXPECT_EXIT(
      {
        xmalloc_exit_failure = 0;
        xalloc_die();
      },
      ExitedWithCode(1), exactly("srclibtest: memory exhausted\n"));
}

}  // namespace
