/*
 * Builds a list of named INI files as byte strings in memory; nothing is written to disk here. The
 * structural cases come first, either spelled out or derived from one plain file by text
 * replacement and re-encoding. After them comes one file for each entry of the value table, with
 * that text set in all nine keys. The helpers keep no state, so the list has the same names, bytes
 * and order on every call.
 */
#include "tests/platform/ini_corpus.h"

#include <cstdio>
#include <string_view>

namespace {

using namespace std::string_literals; // "...\0..."s keeps the NUL bytes

// Every key of both files set to one value text, in their own sections.
std::string allKeys(std::string_view value)
{
    std::string text;
    // The value goes in unescaped and unquoted, so blanks, quotes and control bytes reach the file
    // as they stand: "7" gives "PPwr=7" and a line feed, an empty value gives "PPwr=" and a line
    // feed.
    const auto entry = [&](std::string_view key) {
        text.append(key);
        text.push_back('=');
        text.append(value);
        text.push_back('\n');
    };
    text += "[Index]\n";
    entry("PPwr");
    entry("TimsADCg");
    text += "[Meter]\n";
    entry("Delay");
    entry("ACDC");
    text += "[unit]\n";
    entry("UnitCount");
    entry("PanDist1");
    entry("PanDist2");
    entry("PanDist3");
    entry("PanDist4");
    return text;
}

// A file with values that differ from every default, in a plain form the
// structural cases below take apart.
constexpr std::string_view kPlainFile = "[Index]\n"
                                        "PPwr=7\n"
                                        "TimsADCg=9\n"
                                        "[Meter]\n"
                                        "Delay=0\n"
                                        "ACDC=0\n"
                                        "[unit]\n"
                                        "UnitCount=3\n"
                                        "PanDist1=5.5\n"
                                        "PanDist2=105.5\n"
                                        "PanDist3=205.5\n"
                                        "PanDist4=305.5\n";

// Replaces every match from left to right and returns a copy when there is none. The inserted text
// is not searched again, which is why turning "\n" into "\r\n" ends. The text searched for must
// not be empty: it would match at the same place for ever.
std::string replaced(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    size_t start = 0;
    for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
    // The tail after the last match, or the whole text if nothing matched.
    out.append(text.substr(start));
    return out;
}

// Widens each char to two bytes by adding a zero byte, after a byte order mark. This is right for
// ASCII input only. "7" becomes FF FE 37 00 in little-endian order and FE FF 00 37 in big-endian
// order.
std::string utf16(std::string_view ascii, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
        if (bigEndian)
            out.push_back('\0');
        out.push_back(c);
        if (!bigEndian)
            out.push_back('\0');
    }
    return out;
}

// Value texts tried in every key at once: integer parsing, trimming, quotes
// and the length windows of both reads.
const std::vector<std::string> kValueTexts = {
    "7",
    " 7 ",
    "\t7\t",
    "007",
    "7abc",
    "175.5m",
    "1.5",
    "1e3",
    "abc",
    "",
    "   ",
    "+7",
    "-7",
    "- 7",
    "+-7",
    "--7",
    "1 2",
    "0x1F",
    "0X1f",
    "0x",
    "0xg",
    "0x7FFFFFFF",
    "0xFFFFFFFF",
    "0x100000005",
    "-0x10",
    "0o17",
    "0b101",
    "0b2",
    "017",
    "08",
    "2147483647",
    "2147483648",
    "4294967295",
    "4294967296",
    "4294967302",
    "-2147483649",
    "99999999999999999999",
    std::string(28, '1'),
    std::string(29, '1'),
    std::string(30, '1'),
    std::string(31, '1'),
    std::string(27, ' ') + "12345",
    std::string(28, '0') + "5",
    std::string(29, '0') + "5",
    "\"7\"",
    "'7'",
    "\"7",
    "7\"",
    "\"\"",
    "\" 7 \"",
    "\"7'",
    "'\"7\"'",
    "7 ; comment",
    "7 # comment",
    "=7",
    "7=8",
    "\xEF\xBC\x91", // a full-width digit one in UTF-8
    "\xC3\xA9"
    "7",
    "6\x01",
    "\x01"
    "6",
    "60 .0",
    "\v7\v",
    "\f7\f",
    "\x1F"
    "7\x1F",
    "\x7F"
    "7",
    "\x01 7",
    "0O17",
    "0B101",
    std::string(254, '5'),
    std::string(255, '6'),
    std::string(256, '7'),
    std::string(300, '8') + "x",
    "1" + std::string(253, ' ') + "2",
    std::string(260, ' ') + "9",
    // Ctrl-Z is a blank to the profile functions, no other control character is.
    "\x1A",
    "\x1A"
    "7",
    "7\x1A",
    "\x1C"
    "7",
    // A quoted value one short of the read's buffer loses its last character;
    // one either side of it reads whole or cut.
    "\"" + std::string(27, '0') + "3\"",
    "\"" + std::string(28, '0') + "3\"",
    "\"" + std::string(29, '0') + "3\"",
    "'" + std::string(28, '0') + "3'",
    "\"" + std::string(253, '1') + "2\"",
    "\"" + std::string(254, '1') + "2\"",
    "\"" + std::string(255, '1') + "2\"",
    "'" + std::string(254, '1') + "2'",
};

// The string constructor repeats a single char only; this repeats a character spelled in several
// UTF-8 bytes. The count is of repetitions, not bytes: 100 times a two-byte character gives 200
// bytes.
std::string repeated(std::string_view text, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out.append(text);
    return out;
}

} // namespace

std::vector<IniCorpusFile> makeIniCorpus()
{
    std::vector<IniCorpusFile> corpus;
    // A plain literal turns into a std::string only up to its first NUL, so the cases with NUL
    // bytes need the s suffix on the part that holds them. Without it "nul-before-section" would
    // be an empty file.
    const auto add = [&](std::string name, std::string bytes) {
        corpus.push_back({std::move(name), std::move(bytes)});
    };
    const std::string plain(kPlainFile);

    add("plain", plain);
    add("empty", "");
    add("only-blanks", "   \n\t\n");
    add("upper-case-names",
        replaced(replaced(replaced(plain, "[Index]", "[INDEX]"), "PPwr", "PPWR"), "[unit]", "[UNIT]"));
    add("lower-case-names", replaced(replaced(plain, "[Meter]", "[meter]"), "UnitCount", "unitcount"));
    add("mixed-case-names", replaced(replaced(plain, "TimsADCg", "tImSaDcG"), "[Meter]", "[mEtEr]"));
    add("blanks-around-names", replaced(replaced(plain, "PPwr=7", "  PPwr  =  7  "), "[Meter]", "  [Meter]  "));
    add("blanks-inside-brackets", replaced(replaced(plain, "[Index]", "[ Index ]"), "[unit]", "[unit ]"));
    add("tabs-around-names", replaced(plain, "Delay=0", "\tDelay\t=\t0\t"));
    add("blank-inside-key", replaced(plain, "PPwr=7", "P Pwr=7"));
    add("blank-inside-section", replaced(plain, "[Index]", "[In dex]"));
    add("crlf", replaced(plain, "\n", "\r\n"));
    add("cr-only", replaced(plain, "\n", "\r"));
    // All three line ends in one file: "7\n" matches only PPwr, which gets CR LF; "0\n" matches
    // Delay and ACDC, which get a lone CR; the other lines keep LF.
    add("mixed-line-ends", replaced(replaced(plain, "7\n", "7\r\n"), "0\n", "0\r"));
    add("cr-cr-lf", replaced(plain, "\n", "\r\r\n"));
    // Relies on the plain file ending in exactly one line feed, which is the character dropped.
    add("no-final-line-end", plain.substr(0, plain.size() - 1));
    add("utf8-bom", "\xEF\xBB\xBF" + plain);
    add("utf8-bom-crlf", "\xEF\xBB\xBF" + replaced(plain, "\n", "\r\n"));
    add("utf8-bom-only", "\xEF\xBB\xBF");
    add("utf8-bom-twice", "\xEF\xBB\xBF\xEF\xBB\xBF" + plain);
    add("utf16le-bom", utf16(plain, false));
    add("utf16be-bom", utf16(plain, true));
    add("utf16le-bom-crlf", utf16(replaced(plain, "\n", "\r\n"), false));
    // Drops the two bytes of the mark, so the file starts with "[" and a zero byte and nothing
    // announces the encoding.
    add("utf16le-without-bom", utf16(plain, false).substr(2));
    // The second [Index] holds both a repeated key and one that the first lacks, so the values
    // read tell a search that stops at the first section from one that goes on. [unit] and [UNIT]
    // ask the same with names that differ in case.
    add("duplicate-section",
        "[Index]\nPPwr=7\n[Meter]\nDelay=0\n[Index]\nPPwr=8\nTimsADCg=9\n[unit]\nUnitCount=3\n[UNIT]\nPanDist1=5.5\n");
    add("duplicate-key", "[Index]\nPPwr=7\nPPwr=8\nppwr=9\n[unit]\nPanDist1=5.5\nPanDist1=6.5\n");
    add("duplicate-key-first-empty", "[Index]\nPPwr=\nPPwr=8\n[unit]\nPanDist1=\nPanDist1=6.5\n");
    add("duplicate-key-first-without-equals", "[Index]\nPPwr\nPPwr=8\n[unit]\nPanDist1\nPanDist1=6.5\n");
    add("missing-equals", "[Index]\nPPwr\nTimsADCg 9\n[unit]\nUnitCount 3\nPanDist1\nPanDist2 7\n");
    add("empty-values", "[Index]\nPPwr=\nTimsADCg= \n[Meter]\nDelay=\t\n[unit]\nUnitCount=\nPanDist1=\nPanDist2=  \n");
    add("empty-key", "[Index]\n=7\nPPwr=8\n[unit]\n = 5\nPanDist1=6\n");
    add("double-equals", "[Index]\nPPwr==7\n[unit]\nPanDist1==5\nPanDist2= =5\n");
    add("semicolon-comments",
        "; a comment\n[Index]\n;PPwr=8\nPPwr=7 ; seven\n ; TimsADCg=1\n[unit]\n;UnitCount=4\nPanDist1=5.5;x\n");
    add("hash-comments", "# a comment\n[Index]\n#PPwr=8\nPPwr=7 # seven\n[unit]\n#UnitCount=4\nPanDist1=5.5#x\n");
    add("comment-as-key", "[Index]\n;PPwr=8\n[unit]\n#PanDist1=5.5\n");
    add("comment-after-section", "[Index] ; panel\nPPwr=7\n[unit]# layout\nUnitCount=3\n");
    add("text-after-section", "[Index]junk\nPPwr=7\n[unit] x\nUnitCount=3\n");
    add("unclosed-section", "[Index\nPPwr=7\n[unit]\nUnitCount=3\n");
    add("nested-brackets", "[[Index]]\nPPwr=7\n[unit]]\nUnitCount=3\n[Meter\n]\nDelay=0\n");
    add("section-without-name", "[]\nPPwr=7\n[unit]\nUnitCount=3\n");
    // PPwr and UnitCount are not repeated inside their sections, so reading 7 or 3 would mean that
    // keys ahead of any section count.
    add("keys-before-any-section", "PPwr=7\nUnitCount=3\n[Index]\nTimsADCg=9\n[unit]\nPanDist1=5.5\n");
    add("keys-in-other-section", "[Other]\nPPwr=7\nUnitCount=3\n[Index]\nTimsADCg=9\n");
    add("section-name-as-key", "[Index]\n[Meter]=7\nPPwr=8\n");
    add("quoted-names", "[\"Index\"]\nPPwr=7\n[unit]\n\"UnitCount\"=3\n'PanDist1'=5.5\n");
    add("nul-in-value", "[Index]\nPPwr=7\0"s + "8\nTimsADCg=9\n[unit]\nPanDist1=5\0"s + ".5\nPanDist2=6\n");
    add("nul-line", "[Index]\n\0\nPPwr=7\n[unit]\nUnitCount=3\n"s);
    add("nul-before-key", "[Index]\n\0PPwr=7\nTimsADCg=9\n"s);
    add("nul-before-section", "\0[Index]\nPPwr=7\n"s);
    add("nul-in-key", "[Index]\nPPwr\0x=7\nTimsADCg\0=9\n"s);
    add("control-around-key", "[Index]\n\x01PPwr=7\nTimsADCg\x01=9\n[Meter]\n\vDelay\f=0\n[\x01unit]\nUnitCount=3\n");
    add("nul-in-section", "[In\0dex]\nPPwr=7\n[unit]\nUnitCount=3\n"s);
    add("long-line-before-key", "[Index]\n" + std::string(5000, 'x') + "\nPPwr=7\n[unit]\nUnitCount=3\n");
    add("long-comment", "[Index]\n;" + std::string(5000, 'c') + "\nPPwr=7\n");
    add("long-key-name", "[Index]\n" + std::string(300, 'k') + "=1\nPPwr=7\n");
    // The decoy section holds 8 and the real one 7, so the value shows which section was matched.
    // The non-ASCII section below works the same way.
    add("long-section-name", "[" + std::string(300, 's') + "]\nPPwr=8\n[Index]\nPPwr=7\n");
    add("long-value-line", "[unit]\nPanDist1=" + std::string(1000, '1') + "\nUnitCount=3\n");
    add("non-ascii-section", "[\xC3\x8Fndex]\nPPwr=8\n[Index]\nPPwr=7\n");
    add("non-ascii-around", "[Index]\n\xE3\x81\x82=1\nPPwr=7\n[unit]\nPanDist1=5.5\xE3\x81\x82\n");
    add("blank-line-variety", "\n\n[Index]\n\n   \n\t\nPPwr=7\n\n[unit]\n\r\nUnitCount=3\n");
    add("section-at-end", "[Index]\nPPwr=7\n[unit]");
    add("key-without-line-end", "[unit]\nUnitCount=3");
    add("ctrl-z-before-section", "[unit]\nUnitCount=3\n\x1A[Index]\nPPwr=7\n");
    add("ctrl-z-inside-brackets",
        "[\x1A"
        "unit\x1A]\nUnitCount=3\n[\x1AIndex ]\nPPwr=7\n");
    // The literals are split before the digit 7 because a hex escape takes every hex digit that
    // follows: "\x1A7" would be read as one escape.
    add("ctrl-z-around-names",
        "[Index]\n\x1APPwr\x1A=\x1A"
        "7\x1A\n[unit]\n\x1AUnitCount=\x1A\nPanDist1\x1A=\x1A"
        "7\n");
    add("ctrl-z-line", "[Index]\n\x1A\nPPwr=7\n\x1A\x1A\n[unit]\nUnitCount=3\n");
    // With a byte order mark the text read holds 255 characters, not bytes;
    // a cut may fall inside a character the file spells in four bytes.
    add("utf8-bom-long-non-ascii",
        "\xEF\xBB\xBF[unit]\nPanDist1=" + repeated("\xC3\xA9", 100) + std::string(200, '1') + "\nPanDist2=7"
            + repeated("\xE3\x81\x82", 50) + std::string(250, '2') + "\n");
    // Each of these characters takes two UTF-16 units. A limit of 255 units is odd, so after 127
    // whole characters (254 units) it falls between the two halves of the 128th.
    add("utf8-bom-cut-in-pair", "\xEF\xBB\xBF[unit]\nPanDist1=" + repeated("\xF0\x9D\x84\x9E", 200) + "\n");
    // With its quotes the value is 257 characters in 262 bytes. A cut at 255 characters falls
    // after the opening quote, the 250 digits and four of the five accented letters, so the
    // closing quote is left out.
    add("utf8-bom-quoted-non-ascii",
        "\xEF\xBB\xBF[unit]\nPanDist1=\"" + std::string(250, '1') + repeated("\xC3\xA9", 5) + "\"\n");
    // Bytes that are no UTF-8: each maximal bad run is one character.
    add("utf8-bom-bad-sequences",
        "\xEF\xBB\xBF[unit]\nPanDist1=7\xE2\x80x\xC0\x80\xE0\x80\x80\xED\xA0\x80\xF4\x90\x80\x80\xF8\x88\x80\x80\x80"
        "\xF0\x9D\x84x\x80\xC2x\xE2x\x80\xF0\x80\x80x\xF0\x90\x80\xC2\x80\xE0\x80x\xEF\xBF\xBF\xF4\x8F\xBF\xBF\n");
    // A character cut short at the very end of the file: its lead byte takes
    // every byte it claims that is left, a closing quote or a line end too.
    add("utf8-bom-cut-at-end-quoted", "\xEF\xBB\xBF[unit]\nUnitCount=\"3\xF0\"");
    add("utf8-bom-cut-at-end-single-quoted", "\xEF\xBB\xBF[Index]\nPPwr='7\xF0'");
    add("utf8-bom-cut-at-end-line-end", "\xEF\xBB\xBF[unit]\nUnitCount=\"3\xE3\x81\"\n");
    // The lead byte F0 claims three more bytes, and exactly three are left: the quote, CR and LF.
    add("utf8-bom-cut-at-end-three-left", "\xEF\xBB\xBF[unit]\nUnitCount=\"3\xF0\"\r\n");
    add("utf8-bom-cut-at-end-unquoted", "\xEF\xBB\xBF[unit]\nPanDist1=7\xF0\x9Dx");
    // The first broken character has a whole line after it, while the second, whose lead byte
    // claims one more byte, has only the closing quote left.
    add("utf8-bom-cut-before-end", "\xEF\xBB\xBF[unit]\nPanDist1=\"7\xF0\"\nUnitCount=\"3\xC3\"");
    // The same bytes as "utf8-bom-cut-at-end-quoted" but without the mark, so a difference between
    // the two comes from the mark alone.
    add("ansi-cut-at-end", "[unit]\nUnitCount=\"3\xF0\"");
    // Split for the same reason as above: "\x017" would be the single byte 0x17, and "\x025" a
    // percent sign.
    add("value-with-control",
        "[Index]\nPPwr=\x01"
        "7\n[unit]\nPanDist1=\x02"
        "5\n");

    // The name carries the index in the table, so "value-00" is the text "7", and an entry
    // inserted in the middle renames all that follow. The buffer holds the prefix and even a
    // 20-digit index with the terminator.
    for (size_t i = 0; i < kValueTexts.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "value-%02zu", i);
        add(name, allKeys(kValueTexts[i]));
    }
    return corpus;
}
