// SPDX-License-Identifier: MIT
// Encodings converted by our own codecs (codecs/unicode.cc): the Unicode forms, ASCII and
// ISO-8859-1, UTF-7 in its two forms (codecs/utf7.cc) and ISCII in its nine scripts
// (codecs/iscii.cc). These are the hot paths; nothing here touches ICU. Their names are in
// names/names.txt.
#include "codecs/iscii.h"
#include "codecs/unicode.h"
#include "codecs/utf7.h"
#include "registry.h"

namespace versyn {
namespace {

using F = UnicodeForm;
using B = BomMode;
constexpr ByteOrder BE = ByteOrder::Big, LE = ByteOrder::Little, NE = machine_order;

constexpr UnicodeSpec utf8{F::Utf8, BE, B::None}, utf8sig{F::Utf8, BE, B::Sniff};
constexpr UnicodeSpec utf16{F::Utf16, BE, B::Sniff}, utf16be{F::Utf16, BE, B::None},
    utf16le{F::Utf16, LE, B::None};
constexpr UnicodeSpec utf32{F::Utf32, BE, B::Sniff}, utf32be{F::Utf32, BE, B::None},
    utf32le{F::Utf32, LE, B::None};
constexpr UnicodeSpec ucs2{F::Ucs2, BE, B::Drop}, ucs2be{F::Ucs2, BE, B::None},
    ucs2le{F::Ucs2, LE, B::None}, ucs2internal{F::Ucs2, NE, B::None};
constexpr UnicodeSpec ucs4{F::Utf32, BE, B::Drop}, ucs4be{F::Utf32, BE, B::None},
    ucs4le{F::Utf32, LE, B::None}, ucs4internal{F::Utf32, NE, B::None};
constexpr UnicodeSpec ascii{F::Ascii, BE, B::None}, latin1{F::Latin1, BE, B::None};

#define NATIVE(name, spec) { name, make_unicode_decoder, make_unicode_encoder, nullptr, &spec }

constexpr Utf7Spec utf7{Utf7Form::Mail}, imap{Utf7Form::Imap};

// ISCII's default scripts, as blocks of Unicode after U+0900; the entry names ICU's converter
// of that script, whose tables ours agree with.
constexpr IsciiSpec iscii[9] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}};
#define ISCII(name, block) \
  { name, make_iscii_decoder, make_iscii_encoder, "ISCII,version=" #block, &iscii[block] }

}  // namespace

const Encoding native_encodings[] = {
    NATIVE("UTF-8", utf8),
    NATIVE("UTF-8-SIG", utf8sig),
    NATIVE("UTF-16", utf16),
    NATIVE("UTF-16BE", utf16be),
    NATIVE("UTF-16LE", utf16le),
    NATIVE("UTF-32", utf32),
    NATIVE("UTF-32BE", utf32be),
    NATIVE("UTF-32LE", utf32le),
    NATIVE("UCS-2", ucs2),
    NATIVE("UCS-2BE", ucs2be),
    NATIVE("UCS-2LE", ucs2le),
    NATIVE("UCS-4", ucs4),
    NATIVE("UCS-4BE", ucs4be),
    NATIVE("UCS-4LE", ucs4le),
    NATIVE("UCS-2-INTERNAL", ucs2internal),
    NATIVE("UCS-4-INTERNAL", ucs4internal),
    NATIVE("ASCII", ascii),
    NATIVE("ISO-8859-1", latin1),
    // (The ICU converter named is the one whose bytes these codecs keep.)
    {"UTF-7", make_utf7_decoder, make_utf7_encoder, "UTF-7", &utf7},
    {"IMAP-MAILBOX-NAME", make_utf7_decoder, make_utf7_encoder, "IMAP-mailbox-name", &imap},
    // ISCII in its nine scripts (codecs/iscii).
    ISCII("ISCII-DEV", 0),
    ISCII("ISCII-BNG", 1),
    ISCII("ISCII-GUR", 2),
    ISCII("ISCII-GUJ", 3),
    ISCII("ISCII-ORI", 4),
    ISCII("ISCII-TML", 5),
    ISCII("ISCII-TLG", 6),
    ISCII("ISCII-KND", 7),
    ISCII("ISCII-MLM", 8),
    // The platform's wide characters: opens, but is not listed (registry.cc).
    {"wchar_t", make_unicode_decoder, make_unicode_encoder, nullptr, &ucs4internal, true},
};
const size_t native_encodings_count = sizeof native_encodings / sizeof native_encodings[0];

}  // namespace versyn
