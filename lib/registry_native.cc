// SPDX-License-Identifier: MIT
// Encodings converted by our own codecs (codecs/unicode.cc): the Unicode forms, ASCII and
// ISO-8859-1. These are the hot paths; nothing here touches ICU.
#include "codecs/unicode.h"
#include "registry.h"

namespace versyn {
namespace {

using F = UnicodeForm;
using B = BomMode;
constexpr ByteOrder BE = ByteOrder::Big, LE = ByteOrder::Little, NE = machine_order;

constexpr UnicodeSpec utf8{F::Utf8, BE, B::None};
constexpr UnicodeSpec utf16{F::Utf16, BE, B::Sniff}, utf16be{F::Utf16, BE, B::None},
    utf16le{F::Utf16, LE, B::None};
constexpr UnicodeSpec utf32{F::Utf32, BE, B::Sniff}, utf32be{F::Utf32, BE, B::None},
    utf32le{F::Utf32, LE, B::None};
constexpr UnicodeSpec ucs2{F::Ucs2, BE, B::Drop}, ucs2be{F::Ucs2, BE, B::None},
    ucs2le{F::Ucs2, LE, B::None}, ucs2internal{F::Ucs2, NE, B::None};
constexpr UnicodeSpec ucs4{F::Utf32, BE, B::Drop}, ucs4be{F::Utf32, BE, B::None},
    ucs4le{F::Utf32, LE, B::None}, ucs4internal{F::Utf32, NE, B::None};
constexpr UnicodeSpec ascii{F::Ascii, BE, B::None}, latin1{F::Latin1, BE, B::None};

constexpr const char* utf8_aliases[] = {"UTF8", nullptr};
constexpr const char* utf16_aliases[] = {"UTF16", nullptr};
constexpr const char* utf16be_aliases[] = {"UTF16BE", nullptr};
constexpr const char* utf16le_aliases[] = {"UTF16LE", nullptr};
constexpr const char* utf32_aliases[] = {"UTF32", nullptr};
constexpr const char* utf32be_aliases[] = {"UTF32BE", nullptr};
constexpr const char* utf32le_aliases[] = {"UTF32LE", nullptr};
constexpr const char* ucs2_aliases[] = {"UCS2", "ISO-10646-UCS-2", "CSUNICODE", nullptr};
constexpr const char* ucs2be_aliases[] = {"UCS2BE", "UNICODEBIG", nullptr};
constexpr const char* ucs2le_aliases[] = {"UCS2LE", "UNICODELITTLE", nullptr};
constexpr const char* ucs4_aliases[] = {"UCS4", "ISO-10646-UCS-4", "CSUCS4", nullptr};
constexpr const char* ucs4be_aliases[] = {"UCS4BE", nullptr};
constexpr const char* ucs4le_aliases[] = {"UCS4LE", nullptr};
// ANSI_X3.4-1968 is what the C locale's codeset is called.
constexpr const char* ascii_aliases[] = {
    "US-ASCII", "ANSI_X3.4-1968", "ANSI_X3.4-1986", "ISO646-US", "ISO_646.IRV:1991",
    "ISO-IR-6", "US",           "IBM367",         "CP367",     "CSASCII",
    nullptr};
constexpr const char* latin1_aliases[] = {
    "ISO_8859-1", "ISO8859-1", "ISO_8859-1:1987", "ISO-IR-100", "LATIN1",
    "L1",         "CP819",     "IBM819",          "CSISOLATIN1", nullptr};

#define NATIVE(name, aliases, spec) \
  { name, aliases, make_unicode_decoder, make_unicode_encoder, nullptr, &spec }

}  // namespace

const Encoding native_encodings[] = {
    NATIVE("UTF-8", utf8_aliases, utf8),
    NATIVE("UTF-16", utf16_aliases, utf16),
    NATIVE("UTF-16BE", utf16be_aliases, utf16be),
    NATIVE("UTF-16LE", utf16le_aliases, utf16le),
    NATIVE("UTF-32", utf32_aliases, utf32),
    NATIVE("UTF-32BE", utf32be_aliases, utf32be),
    NATIVE("UTF-32LE", utf32le_aliases, utf32le),
    NATIVE("UCS-2", ucs2_aliases, ucs2),
    NATIVE("UCS-2BE", ucs2be_aliases, ucs2be),
    NATIVE("UCS-2LE", ucs2le_aliases, ucs2le),
    NATIVE("UCS-4", ucs4_aliases, ucs4),
    NATIVE("UCS-4BE", ucs4be_aliases, ucs4be),
    NATIVE("UCS-4LE", ucs4le_aliases, ucs4le),
    NATIVE("UCS-2-INTERNAL", nullptr, ucs2internal),
    NATIVE("UCS-4-INTERNAL", nullptr, ucs4internal),
    NATIVE("ASCII", ascii_aliases, ascii),
    NATIVE("ISO-8859-1", latin1_aliases, latin1),
    // The platform's wide characters: opens, but is not listed (registry.cc).
    NATIVE("wchar_t", nullptr, ucs4internal),
};
const size_t native_encodings_count = sizeof native_encodings / sizeof native_encodings[0];

}  // namespace versyn
