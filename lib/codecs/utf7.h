// SPDX-License-Identifier: MIT
// Native codecs for UTF-7 (RFC 2152) and IMAP's modified UTF-7 for mailbox names (RFC 3501).
// They write and read exactly as ICU's converters of those names do, as the adapter over them
// did before: the same characters go direct, base64 runs open and close at the same places,
// and the same bytes are rejected at the same stops. Each registry entry names its form with a
// Utf7Spec in its `data`.
#ifndef VERSYN_CODECS_UTF7_H
#define VERSYN_CODECS_UTF7_H

#include <cstdint>
#include <memory>

#include "../codec.h"  // relative, so that tests can include this header too

namespace versyn {

struct Encoding;

enum class Utf7Form : uint8_t {
  Mail,  // RFC 2152: "+" opens base64 ("/" its 64th digit), set O and controls CR LF TAB direct
  Imap,  // RFC 3501: "&" opens base64 ("," its 64th digit), printable ASCII only direct
};

struct Utf7Spec {
  Utf7Form form;
};

std::unique_ptr<Decoder> make_utf7_decoder(const Encoding& e);
std::unique_ptr<Encoder> make_utf7_encoder(const Encoding& e);

}  // namespace versyn

#endif
