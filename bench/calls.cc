// SPDX-License-Identifier: MIT
// Short conversions through the library, as a program that converts many small strings makes
// them: a reset, one call and the closing call per string. Prints the time per string for a
// few pairs (the stateful encodings and stateless ones beside them), on the CPU it runs on.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "iconv.h"

namespace {

std::string convert(iconv_t cd, const std::string& in) {
  char out[1024];
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = out;
  size_t ol = sizeof out;
  iconv(cd, &ip, &il, &op, &ol);
  iconv(cd, nullptr, nullptr, &op, &ol);
  return std::string(out, op);
}

double microseconds_per_string(iconv_t cd, const std::string& in, int count) {
  for (int i = 0; i < count / 10; ++i) convert(cd, in);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) convert(cd, in);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(end - start).count() / count;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
  struct Text {
    const char* encoding;
    const char* utf8;
  };
  const Text texts[] = {
      {"ISO-2022-JP", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87 abc"},
      {"EUC-JP", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87 abc"},
      {"ISO-2022-KR", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 abc"},
      {"EUC-KR", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 abc"},
      {"HZ", "\xe4\xb8\xad\xe6\x96\x87 abc"},
      {"GB2312", "\xe4\xb8\xad\xe6\x96\x87 abc"},
      {"ISO-2022-CN", "\xe4\xb8\xad\xe6\x96\x87 abc"},
  };
  for (const Text& t : texts) {
    iconv_t enc = iconv_open(t.encoding, "UTF-8");
    iconv_t dec = iconv_open("UTF-8", t.encoding);
    if (enc == reinterpret_cast<iconv_t>(-1) || dec == reinterpret_cast<iconv_t>(-1)) {
      std::printf("%-12s not supported\n", t.encoding);
      continue;
    }
    const std::string text = t.utf8, bytes = convert(enc, text);
    std::printf("UTF-8 > %-12s %7.3f us   %-12s > UTF-8 %7.3f us\n", t.encoding,
                microseconds_per_string(enc, text, count), t.encoding,
                microseconds_per_string(dec, bytes, count));
    iconv_close(enc);
    iconv_close(dec);
  }
}
