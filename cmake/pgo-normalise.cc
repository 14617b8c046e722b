// SPDX-License-Identifier: MIT
// Makes a profile of the training run independent of where the heap happened to lie.
//
//   pgo-normalise FILE.gcda...
//
// GCC records, for each block copy it profiles, the bitwise OR of the destination addresses
// ("ior" counters) and reads back only the lowest bit set, as the alignment that every copy
// had. The other bits come from address-space randomisation: they differ from run to run and
// would make two builds' LTO objects differ. Each such counter keeps its lowest bit set alone;
// every other record is left as it is. The file format is GCC's (gcov-io.h): words in the
// machine's byte order, a header of four, then records of a tag, a length in bytes and the
// data, counters as two words (low, high), and a word of 0 at the end; a negative length
// marks counters that are all zero and carry no data.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const uint32_t kMagic = 0x67636461;        // "gcda"
const uint32_t kTagIorCounters = 0x01ad0000;  // GCOV_TAG_FOR_COUNTER (GCOV_COUNTER_IOR)
const size_t kHeaderWords = 4;             // magic, version, stamp, checksum

uint32_t word_at(const std::string& data, size_t pos) {
  uint32_t w;
  std::memcpy(&w, data.data() + pos, sizeof w);
  return w;
}

void put_word(std::string& data, size_t pos, uint32_t w) {
  std::memcpy(&data[pos], &w, sizeof w);
}

// Returns false, with a message, for a file that is not a profile it can read.
bool normalise(const char* path) {
  std::string data;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "pgo-normalise: cannot read %s\n", path);
      return false;
    }
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (data.size() < kHeaderWords * 4 || word_at(data, 0) != kMagic) {
    std::fprintf(stderr, "pgo-normalise: %s is not a profile of this machine's GCC\n", path);
    return false;
  }
  size_t pos = kHeaderWords * 4;
  while (pos + 8 <= data.size()) {
    uint32_t tag = word_at(data, pos);
    int32_t length = static_cast<int32_t>(word_at(data, pos + 4));
    pos += 8;
    if (length < 0) continue;  // all zero, no data
    if (data.size() - pos < static_cast<size_t>(length)) break;
    if (tag == kTagIorCounters) {
      for (size_t at = pos; at + 8 <= pos + length; at += 8) {
        uint64_t v = word_at(data, at) | static_cast<uint64_t>(word_at(data, at + 4)) << 32;
        v &= ~v + 1;  // the lowest bit set
        put_word(data, at, static_cast<uint32_t>(v));
        put_word(data, at + 4, static_cast<uint32_t>(v >> 32));
      }
    }
    pos += length;
  }
  // GCC ends the file with a word of 0.
  if (pos + 4 == data.size() && word_at(data, pos) == 0) pos += 4;
  if (pos != data.size()) {
    std::fprintf(stderr, "pgo-normalise: %s ends inside a record\n", path);
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "pgo-normalise: cannot write %s\n", path);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool ok = true;
  for (int i = 1; i < argc; ++i) ok = normalise(argv[i]) && ok;
  return ok ? 0 : 1;
}
