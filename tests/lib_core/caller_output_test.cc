// SPDX-License-Identifier: MIT
// A fallback sees the caller's output pointer already past what the call wrote before it: a
// fallback that ends the program can still write out what was converted.
#include <gtest/gtest.h>

#include <string>

#include "iconv.h"

namespace {

struct Seen {
  char** outptr = nullptr;
  size_t* outleft = nullptr;
  std::string written;  // what the caller's buffer held up to *outptr at the fallback
  size_t left = 0;
  char* start = nullptr;
};

void note_output(Seen* s) {
  s->written.assign(s->start, *s->outptr);
  s->left = *s->outleft;
}

void bytes_fallback(const char*, size_t, void (*)(const unsigned int*, size_t, void*), void*,
                    void* data) {
  note_output(static_cast<Seen*>(data));
}

void char_fallback(unsigned int, void (*)(const char*, size_t, void*), void*, void* data) {
  note_output(static_cast<Seen*>(data));
}

TEST(CallerOutput, CurrentWhenAFallbackIsCalled) {
  struct Row {
    const char* name;
    const char* to;
    std::string in;
    std::string before;
  } rows[] = {
      {"invalid byte", "UTF-8", "abc\xFFz", "abc"},
      {"unencodable character", "ASCII", "abc\xC3\xA9z", "abc"},
      {"after a batch boundary", "UTF-8", std::string(1500, 'x') + "\xFF", std::string(1500, 'x')},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    iconv_t cd = iconv_open(r.to, "UTF-8");
    ASSERT_NE(cd, (iconv_t)(-1));
    Seen seen;
    char out[4096];
    char* outptr = out;
    size_t outleft = sizeof out;
    seen.outptr = &outptr;
    seen.outleft = &outleft;
    seen.start = out;
    iconv_fallbacks fb{};
    fb.mb_to_uc_fallback = bytes_fallback;
    fb.uc_to_mb_fallback = char_fallback;
    fb.data = &seen;
    ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb), 0);
    std::string in = r.in;
    char* inptr = in.data();
    size_t inleft = in.size();
    iconv(cd, &inptr, &inleft, &outptr, &outleft);
    EXPECT_EQ(seen.written, r.before);
    EXPECT_EQ(seen.left, sizeof out - r.before.size());
    iconv_close(cd);
  }
}

}  // namespace
