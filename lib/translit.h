// SPDX-License-Identifier: MIT
// Approximations for characters that a target encoding lacks ("//TRANSLIT"), found with ICU's
// normalisation and transliterators. One per converter; the ICU objects are built the first
// time a character needs them, so conversions that never do pay nothing.
#ifndef VERSYN_TRANSLIT_H
#define VERSYN_TRANSLIT_H

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "codec.h"
#include "registry.h"

namespace versyn {

class Transliteration {
 public:
  enum class Result {
    Encoded,     // an approximation went out whole
    None,        // the target can encode no approximation of the character
    OutputFull,  // the chosen approximation does not fit in the room given
    NoMemory,
  };

  // TARGET is the encoding ENC (below) writes; used to tell whether it is ASCII-based.
  explicit Transliteration(const Encoding& target);
  ~Transliteration();
  Transliteration(const Transliteration&) = delete;
  Transliteration& operator=(const Transliteration&) = delete;

  // Encodes with ENC into out[0, cap) the first approximation of C, in order of preference,
  // that ENC encodes whole, and sets *written. Unless the result is Encoded, nothing counts as
  // written and ENC's state is as before.
  //
  // Order of preference, each source string tried first as its compatibility composition and
  // then with fewer and fewer of its combining marks (so a target keeps what it has: "ǘ" is
  // "ü" in ISO-8859-1 and "u" in ASCII):
  //   1. C itself ("é" -> "e", "ﬁ" -> "fi", "™" -> "TM", "ő" -> "o" in ISO-8859-1);
  //   2. ICU's Latin-ASCII rules ("ß" -> "ss", "Æ" -> "AE", curly quotes -> plain ones);
  //   3. currency signs to their currency codes ("€" -> "EUR");
  //   4. for ASCII-based targets only, ICU's romanisation (Any-Latin), as it comes and then
  //      through Latin-ASCII ("ж" -> "ž" in ISO-8859-2, "z" in ASCII; "中" -> "zhong").
  // A combining mark or an invisible format character may come out as nothing; any other
  // character needs at least one character of approximation.
  Result encode(char32_t c, Encoder& enc, unsigned char* out, size_t cap, size_t* written);

 // ICU's side, opaque outside translit.cc.
  struct Icu;

 private:
  const Encoding& target_;
  std::unique_ptr<Icu> icu_;
  // The approximations already chosen: text in a few scripts repeats its characters.
  std::unordered_map<char32_t, std::u32string> chosen_;
};

}  // namespace versyn

#endif
