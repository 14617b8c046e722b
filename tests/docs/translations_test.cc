// SPDX-License-Identifier: MIT
// The message catalogues: they cover exactly the messages in the sources, keep the layout of
// the help rows, and are what the program shows in a German or Japanese locale.
#include <gtest/gtest.h>
#include <locale.h>

#include <set>
#include <string>
#include <vector>

#include "docs_support.h"
#include "po_file.h"
#include "uniwidth.h"

namespace {

using docs_support::run_program;
using docs_support::TempDir;
using testing_support::read_file;

// Three catalogue tests loop over this list. HelpRowsKeepTheirColumnLayout also has its length
// written into the expected row count, as the 2 in 2 * 11u, so a new language changes that number
// too.
const std::vector<std::string> kLanguages = {"de", "ja"};

std::string po_path(const std::string& name) { return PROJECT_SOURCE_DIR "/po/" + name; }

// An empty text records a failure but does not stop the test: parse then gives a catalogue without
// entries and the caller goes on with that. Malformed PO makes parse throw, which ends the calling
// test.
po_file::Catalogue load(const std::string& path) {
  std::string text = read_file(path);
  EXPECT_FALSE(text.empty()) << path;
  return po_file::parse(text);
}

// The header does not appear among the ids, because parse keeps the entry with the empty msgid
// apart from the entries. Catalogues can therefore be compared whatever their headers say.
std::set<std::string> ids(const po_file::Catalogue& cat) {
  std::set<std::string> out;
  for (const auto& [id, entry] : cat.entries) out.insert(id);
  return out;
}

// The messages of the sources as the extraction target sees them, with or without the
// translator notes kept beside the catalogues.
po_file::Catalogue extract(bool with_notes) {
  // The directory must live until load has read the file. The catalogue returned holds its own
  // strings, so nothing refers to the file once the directory is removed.
  TempDir dir;
  std::string out = dir.path() + "/messages.pot";
  std::vector<std::string> env = docs_support::kToolEnv;
  if (!with_notes) env.push_back("VERSYN_NO_NOTES=1");
  auto r = run_program("/bin/sh", {EXTRACT_MESSAGES_SCRIPT, out}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  return load(out);
}

// Reads the number after "nplurals=", whose length is the 9 below; stoi stops at the first
// character that is not a digit, so "nplurals=2; plural=..." gives 2. A header without the field
// gives -1, which the caller's check for at least one form reports.
int nplurals(const std::string& header) {
  size_t p = header.find("nplurals=");
  if (p == std::string::npos) return -1;
  return std::stoi(header.substr(p + 9));
}

TEST(Catalogues, CoverExactlyTheMessagesOfTheSources) {
  po_file::Catalogue sources = extract(false);
  std::set<std::string> source_ids = ids(sources);
  // Guards the comparisons below: if the extraction found next to nothing, equal but nearly empty
  // sets would prove little. ASSERT ends the test here, before every catalogue is reported as
  // different.
  ASSERT_GT(source_ids.size(), 40u);

  // The translator notes only annotate messages that exist.
  EXPECT_EQ(ids(extract(true)), source_ids) << "po/layout-notes.pot names a message that the "
                                               "sources no longer have";

  // The template is current: regenerate it with the pot target, then merge with update-po.
  po_file::Catalogue pot = load(po_path("versyn.pot"));
  EXPECT_EQ(ids(pot), source_ids) << "po/versyn.pot is out of date";

  for (const auto& lang : kLanguages) {
    SCOPED_TRACE(lang);
    po_file::Catalogue cat = load(po_path(lang + ".po"));
    EXPECT_EQ(ids(cat), source_ids);
    int forms = nplurals(cat.header);
    EXPECT_GE(forms, 1);
    for (const auto& [id, entry] : cat.entries) {
      SCOPED_TRACE(id);
      EXPECT_FALSE(entry.fuzzy);
      // An id that the sources lack was already reported by the set comparison above, so it is
      // only passed over here instead of dereferencing end().
      auto src = sources.entries.find(id);
      if (src != sources.entries.end()) {
        EXPECT_EQ(entry.msgid_plural, src->second.msgid_plural);
      }
      // A message without a plural needs exactly one msgstr; one with a plural needs as many as
      // the header announces, for example two under nplurals=2. The ASSERT below leaves the whole
      // test at the first wrong count, so later entries and languages are not looked at in that
      // run.
      size_t expected_forms = entry.msgid_plural.empty() ? 1 : static_cast<size_t>(forms);
      ASSERT_EQ(entry.msgstr.size(), expected_forms);
      for (const auto& s : entry.msgstr) EXPECT_FALSE(s.empty()) << "untranslated";
    }
    // msgfmt adds what the small PO reader does not look at, such as whether the format directives
    // of msgid and msgstr agree. Its compiled output is thrown away.
    auto r = run_program(MSGFMT_EXECUTABLE, {"--check", "-o", "/dev/null", po_path(lang + ".po")});
    EXPECT_EQ(r.status, 0) << r.err;
  }
}

// Display columns of a UTF-8 text, as the help rows are laid out for a terminal.
std::vector<size_t> column_starts(const std::string& s, size_t* width) {
  // Holds one element per byte, not per character, so that a byte offset from find() can be used
  // directly as an index. All bytes of a character carry the same column. The text is expected to
  // be valid UTF-8, as sequences are not checked.
  std::vector<size_t> starts;  // display column at which each byte's character starts
  size_t col = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, and the shifted mask keeps its payload bits: 0x1F for two
    // bytes, 0x0F for three, 0x07 for four. For C3 A9 the length is 2, the lead leaves 3, and 3 <<
    // 6 | 0x29 is U+00E9.
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ucs4_t uc = len == 1 ? c : c & (0x3F >> (len - 1));
    for (size_t k = 1; k < len && i + k < s.size(); ++k)
      uc = (uc << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    int w = uc_width(uc, "UTF-8");
    for (size_t k = 0; k < len; ++k) starts.push_back(col);
    // uc_width gives a negative width for control characters and 0 for combining ones; neither
    // moves the column.
    col += w > 0 ? static_cast<size_t>(w) : 0;
    i += len;
  }
  *width = col;
  return starts;
}

// Checks a help row: each option line starts with two blanks and its description begins at
// display column 30; an option too long for that stands alone and its description follows
// on lines indented by 30 blanks. Returns what is wrong, or an empty string.
std::string check_help_row(const std::string& row) {
  const std::string indent(30, ' ');
  if (row.empty() || row.back() != '\n') return "does not end in a newline";
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = row.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(row.substr(start, nl - start));
  // Set by an option that stands alone and cleared by the next description line. While it is set,
  // another option line is an error, and so is the end of the row.
  bool need_continuation = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    std::string where = "line " + std::to_string(n + 1) + " \"" + line + "\": ";
    // Tested before the option form, since a line of 30 blanks can only be description. Further
    // description lines are also accepted after a one-line option; only the first line of a row
    // may not be one.
    if (line.compare(0, 30, indent) == 0) {
      if (n == 0) return where + "a description without its option";
      // Exactly 30 bytes means blanks with no text after them; a blank at index 30 means that the
      // text starts too far right.
      if (line.size() == 30 || line[30] == ' ') return where + "the description must start in column 30";
      need_continuation = false;
      continue;
    }
    if (need_continuation) return where + "the description of a long option must follow here";
    if (line.compare(0, 3, "  -") != 0) return where + "an option line starts with two blanks and '-'";
    size_t width = 0;
    std::vector<size_t> cols = column_starts(line, &width);
    // The byte at which display column 30 begins, if any.
    size_t at30 = line.size();
    // Bytes and columns part ways after a character that is not ASCII. In "  -c 幅" the last
    // character takes bytes 5 to 7 but columns 5 and 6, so column 30 begins at byte 31.
    for (size_t i = 0; i < line.size(); ++i)
      if (cols[i] >= 30 && (i == 0 || cols[i - 1] != cols[i])) {
        at30 = i;
        break;
      }
    auto trimmed = [](std::string t) {
      while (!t.empty() && t.back() == ' ') t.pop_back();
      return t;
    };
    std::string option;
    // A blank just before column 30 marks the one-line form. "  --byte-subst=FORMATSTRINGXY x" has
    // its blank at 29 and x at 30, so it passes. With XYZ the option fills column 29, the line is
    // taken for an option alone, and the row fails for want of a continuation. The index is at
    // least 1, because column 30 cannot begin at byte 0.
    if (at30 < line.size() && line[at30 - 1] == ' ') {
      // The option, blanks up to column 30, then the description.
      if (cols[at30] != 30) return where + "a character straddles column 30";
      if (line[at30] == ' ') return where + "the description must start in column 30";
      option = trimmed(line.substr(2, at30 - 2));
      // The padding before column 30 is trimmed off first, so two blanks left inside mean that a
      // description began earlier and merely happens to have a blank at column 29.
      if (option.find("  ") != std::string::npos)
        return where + "the description must start in column 30, not before";
      continue;
    }
    // An option alone: right only when it and one blank do not fit before column 30.
    option = trimmed(line.substr(2));
    // Catches a description that starts early and runs across column 30 without a blank before it,
    // as in the test row whose "drop" starts at column 29.
    if (option.find("  ") != std::string::npos)
      return where + "the description must start in column 30";
    // Two leading blanks, the option and one separating blank must exceed 30 for a second line to
    // be right. "--unicode-subst=FORMATSTRING" has 28 characters, which makes 31, so it needs one;
    // an option of 27 makes exactly 30 and still fits.
    if (2 + option.size() + 1 <= 30) return where + "the description fits on this line";
    need_continuation = true;
  }
  if (need_continuation) return "the description of the last option is missing";
  return "";
}

// Display column at which NEEDLE starts in TEXT.
size_t column_of(const std::string& text, const std::string& needle) {
  // The byte offset is turned into a display column, because translations put wide characters
  // before the needle. In "使い方: %s" the needle is at byte 11 but at column 8.
  size_t pos = text.find(needle);
  if (pos == std::string::npos) return std::string::npos;
  size_t width = 0;
  std::vector<size_t> cols = column_starts(text, &width);
  return cols[pos];
}

TEST(Catalogues, HelpRowsKeepTheirColumnLayout) {
  size_t rows = 0;
  for (const auto& lang : kLanguages) {
    SCOPED_TRACE(lang);
    po_file::Catalogue cat = load(po_path(lang + ".po"));
    for (const auto& [id, entry] : cat.entries) {
      // Help rows are recognised by the start of their msgid, the same "  -" that check_help_row
      // demands of an option line. The msgid is checked as well as the translation, so the English
      // rows obey the same layout.
      if (id.compare(0, 3, "  -") != 0) continue;
      ++rows;
      EXPECT_EQ(check_help_row(id), "") << "msgid " << id;
      EXPECT_EQ(check_help_row(entry.msgstr[0]), "") << "msgid " << id;
    }
  }
  // Without this count the test would pass even if no msgid matched the prefix any more.
  EXPECT_EQ(rows, 2 * 11u);  // the eleven option rows of the help, in both languages
}

// Tries the checker itself on good and bad rows, since the catalogues should hold only good ones.
// Only whether a complaint comes back is compared, not its wording, so messages can be reworded
// freely.
TEST(Catalogues, RowCheckCatchesMisalignedRows) {
  const std::string indent(30, ' ');
  struct Case {
    const char* name;
    std::string row;
    bool ok;
  } cases[] = {
      {"one line", "  -c                          drop\n", true},
      {"two lines", "  --unicode-subst=FORMATSTRING\n" + indent + "text\n", true},
      {"one blank before column 30", "  --byte-subst=FORMATSTRINGXY x\n", true},
      {"no blank before column 30", "  --byte-subst=FORMATSTRINGXYZ x\n", false},
      {"wide description", "  -c                          捨てる\n", true},
      {"description one column early", "  -c                         drop\n", false},
      {"description one column late", "  -c                           drop\n", false},
      {"needless second line", "  -c\n" + indent + "drop\n", false},
      {"continuation misindented", "  --unicode-subst=FORMATSTRING\n" + indent + " text\n", false},
      {"continuation missing", "  --unicode-subst=FORMATSTRING\n", false},
      {"no leading blanks", "-c                            drop\n", false},
      {"wide option text", "  -c 幅                       x\n", true},
      {"wide option text misaligned", "  -c 幅                        x\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(check_help_row(c.row).empty(), c.ok) << c.name;
}

TEST(Catalogues, UsageLinesStayAligned) {
  for (const auto& lang : kLanguages) {
    SCOPED_TRACE(lang);
    po_file::Catalogue cat = load(po_path(lang + ".po"));
    // at() throws when a msgid is not in the catalogue, so rewording a usage line in the sources
    // ends this test until the strings here are changed too.
    auto tr = [&](const std::string& id) { return cat.entries.at(id).msgstr[0]; };
    EXPECT_EQ(column_of(tr("Usage: %s [-c] [-s] [-f fromcode] [-t tocode] [file ...]"), "%s"),
              column_of(tr("or:    %s -l"), "%s"));
    EXPECT_EQ(column_of(tr("Usage: %s [OPTION...] [-f ENCODING] [-t ENCODING] [INPUTFILE...]\n"),
                        "%s"),
              column_of(tr("or:    %s -l\n"), "%s"));
  }
}

bool have_locale(const char* name) {
  // A null base asks for a new locale object, so probing leaves the locale of the test process
  // itself alone. Zero comes back when the system lacks the locale.
  locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (!loc) return false;
  freelocale(loc);
  return true;
}

// The cases below fill this by position, so the order of the fields matters: standard input, then
// the exact standard output, standard error and exit status expected.
struct InUseCase {
  const char* name;
  std::vector<std::string> env;
  std::vector<std::string> args;
  std::string in;
  std::string out;
  std::string err;
  int status;
};

// Runs the program bound to the build tree's catalogues, as iconv, in ENV.
testing_support::RunResult run_translated(const std::vector<std::string>& env,
                                          const std::vector<std::string>& args,
                                          const std::string& in = "") {
  testing_support::RunOptions opt;
  opt.program = BUILDTREE_LOCALE_ICONV;
  opt.argv0 = "iconv";
  opt.env = env;
  opt.stdin_data = in;
  return testing_support::run_iconv(args, opt);
}

// Runs the cases in the order given and goes on after a mismatch. The Japanese test relies on the
// order, as two of its cases work on the same file.
void run_cases(const std::vector<InUseCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run_translated(c.env, c.args, c.in);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

// Both "Aufruf: " and "  oder: " are eight columns wide, which keeps the program names under each
// other as UsageLinesStayAligned requires.
const char kGermanUsage[] =
    "Aufruf: " PROGRAM_NAME " [-c] [-s] [-f Quellkodierung] [-t Zielkodierung] [Datei ...]\n"
    "  oder: " PROGRAM_NAME " -l\n"
    "»iconv --help« gibt weitere Informationen.\n";

TEST(TranslationsInUse, German) {
  if (!have_locale("de_DE.UTF-8"))
    GTEST_SKIP() << "the locale de_DE.UTF-8 is missing (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
  const std::vector<std::string> de = {"LC_ALL=de_DE.UTF-8"};
  run_cases({
      {"short usage", de, {"--bogus"}, "", "", kGermanUsage, 1},
      {"unconvertible character",
       de,
       {"-f", "UTF-8", "-t", "ASCII"},
       "ab\n\tc\xE2\x82\xAC" "d\n",
       "ab\n\tc",
       "\niconv: (Standardeingabe):2:9: kann nicht umgewandelt werden\n",
       1},
      {"incomplete character",
       de,
       {"-f", "UTF-8", "-t", "UTF-8"},
       "x\xE2\x82",
       "x",
       "\niconv: (Standardeingabe):1:1: unvollständiges Zeichen oder unvollständige "
       "Umschaltfolge\n",
       1},
      {"unsupported encoding",
       de,
       {"-f", "NO-SUCH-ENCODING", "-t", "UTF-8"},
       "",
       "",
       "iconv: Umwandlung von NO-SUCH-ENCODING wird nicht unterstützt\n"
       "iconv: »iconv -l« zeigt die Liste der unterstützten Kodierungen\n",
       1},
      {"plural form",
       de,
       {"--byte-subst=%u%x"},
       "",
       "",
       "iconv: Argument von --byte-subst: Die Formatzeichenkette verbraucht mehr als ein "
       "Argument: 2 Argumente.\n",
       1},
      {"C locale stays English",
       {"LC_ALL=C.UTF-8"},
       {"--bogus"},
       "",
       "",
       "Usage: " PROGRAM_NAME " [-c] [-s] [-f fromcode] [-t tocode] [file ...]\n"
       "or:    " PROGRAM_NAME " -l\n"
       "Try `iconv --help' for more information.\n",
       1},
      {"LANGUAGE comes first",
       {"LC_ALL=de_DE.UTF-8", "LANGUAGE=ja:de"},
       {"--bogus"},
       "",
       "",
       "使い方: " PROGRAM_NAME " [-c] [-s] [-f 変換元] [-t 変換先] [ファイル ...]\n"
       "または: " PROGRAM_NAME " -l\n"
       "詳しくは 'iconv --help' を実行してください。\n",
       1},
  });

  // The byte FF cannot begin a UTF-8 character, so the conversion fails at 1:0. The file has to be
  // created before the cases are built, because its path is part of the arguments and of the
  // expected messages.
  const std::string in_place = testing_support::write_temp_file("de-in-place.txt", "\xFF");
  run_cases({
      {"output file kept",
       de,
       {"-f", "UTF-8", "-t", "UTF-16LE", "-o", in_place, in_place},
       "",
       "",
       "iconv: " + in_place + ":1:0: kann nicht umgewandelt werden\n"
       "iconv: " + in_place + " bleibt unverändert: die Datei ist eine der Eingaben, und die "
       "Umwandlung hatte Probleme\n",
       1},
  });

  auto version = run_translated(de, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("\nGeschrieben von Omnel.\n"), std::string::npos) << version.out;
  // Help is checked in pieces: rfind from position 0 tests that the output begins with the usage
  // lines, and the searches below take a row with the newlines on both sides, so that it must be a
  // whole line. "  -o DATEI, --output=DATEI" is 26 columns wide, so four blanks lead to column 30.
  auto help = run_translated(de, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Aufruf: iconv [OPTION...] [-f KODIERUNG] [-t KODIERUNG] "
                           "[EINGABEDATEI...]\n  oder: iconv -l\n\n",
                           0),
            0u)
      << help.out;
  EXPECT_NE(help.out.find("\n  -c                          nicht umwandelbare Zeichen verwerfen\n"),
            std::string::npos);
  EXPECT_NE(help.out.find("\n  -o DATEI, --output=DATEI    Ausgabe in DATEI schreiben, am Ende "
                          "ersetzt\n"),
            std::string::npos);
}

TEST(TranslationsInUse, Japanese) {
  if (!have_locale("ja_JP.UTF-8"))
    GTEST_SKIP() << "the locale ja_JP.UTF-8 is missing (localedef -i ja_JP -f UTF-8 ja_JP.UTF-8)";
  const std::vector<std::string> ja = {"LC_ALL=ja_JP.UTF-8"};
  // A euro sign is valid UTF-8 but has no place in ASCII, so the same content serves both in-place
  // cases: without -c the file must stay as it is, which leaves the character there for the run
  // with -c to drop.
  const std::string in_place = testing_support::write_temp_file("ja-in-place.txt", "\xE2\x82\xAC");
  run_cases({
      {"short usage",
       ja,
       {"-x"},
       "",
       "",
       "使い方: " PROGRAM_NAME " [-c] [-s] [-f 変換元] [-t 変換先] [ファイル ...]\n"
       "または: " PROGRAM_NAME " -l\n"
       "詳しくは 'iconv --help' を実行してください。\n",
       1},
      {"unconvertible character",
       ja,
       {"-f", "UTF-8", "-t", "ISO-8859-1"},
       "ab\xE6\x97\xA5",
       "ab",
       "\niconv: (標準入力):1:2: 変換できません\n",
       1},
      {"output file kept",
       ja,
       {"-f", "UTF-8", "-t", "ASCII", "-o", in_place, in_place},
       "",
       "",
       "iconv: " + in_place + ":1:0: 変換できません\n"
       "iconv: " + in_place + " は元のままです: 入力の一つで、変換に問題がありました\n",
       1},
      // What -c drops was asked for: the file is replaced, in silence, with status 1.
      {"output file replaced under -c",
       ja,
       {"-c", "-f", "UTF-8", "-t", "ASCII", "-o", in_place, in_place},
       "",
       "",
       "",
       1},
  });
  // The euro sign was the whole content, so dropping it leaves an empty file. This also shows that
  // the last case really replaced its input, as that run prints nothing to tell.
  EXPECT_EQ(testing_support::read_file(in_place), "");
  auto version = run_translated(ja, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("\n作者: Omnel\n"), std::string::npos) << version.out;
}

}  // namespace
