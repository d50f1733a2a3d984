// Each key's value as the module takes it, computed by the module's own
// reading code (the platform's profile reads, the unit count clamp, the
// decimal conversion), and findings where it differs from what was written.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "api/plugin_api.h"
#include "config/ini_files.h"
#include "config/ini_reader.h"
#include "harness/by_path.h"
#include "tools/plugin-host/check/internal.h"
#include "tools/plugin-host/replay/replay.h"

namespace check {
namespace {

// The whole value, however long: for seeing how much of it a read left out.
constexpr size_t kWholeValue = std::string_view::npos;

// A double as the shortest text that reads back as the same double: every
// digit the module uses, and no more (60, 175.5, 1e+100, inf).
std::string shortest(double value)
{
    // The shortest form of a double takes at most 24 characters, such as -1.7976931348623157e+308,
    // so 32 are enough and the error code needs no look. to_chars writes no terminating zero,
    // hence the string is built up to result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The same label that the line scan gives its findings on known keys, so all findings on one key
// carry the same `key` text.
std::string keyLabel(ConfigKeyId id)
{
    return std::string("[") + kConfigKeys[id].section + "] " + kConfigKeys[id].key;
}

std::string units(int32_t count)
{
    return std::to_string(count) + (count == 1 ? " unit" : " units");
}

// Escapes the raw value here, so the formatters can print key.text as it stands. `read` is left at
// its initial value; addOffsetKey clears it for a unit the train does not have.
KeyReading reading(ConfigKeyId id, const SetLine& set, std::string value, std::string reads)
{
    KeyReading key;
    key.id = id;
    key.line = set.number;
    key.withEquals = set.hasEquals;
    key.text = escaped(set.rawValue);
    key.value = std::move(value);
    key.reads = std::move(reads);
    return key;
}

// One finding on a key's line.
struct KeyFlag {
    // Holds references only, so the set line and the value string must outlive the flag. That is
    // why callers keep the value in a named local.
    const FileFindings& out;
    ConfigKeyId id;
    const SetLine& set;
    // What the module takes, as text; it goes into the finding's value, while the line as written
    // goes into its text.
    const std::string& value;

    void operator()(const CheckCode& code, const std::string& message) const
    {
        // For a key that is not set the number is 0, so a finding about a default value is
        // reported without a line.
        out.add(code, set.number, keyLabel(id), set.lineText, value, message);
    }
    // `PPwr=300` as written, for messages.
    std::string written() const
    {
        // Uses the raw value, so quotes around it still show in the message even though the reads
        // drop them.
        return std::string(kConfigKeys[id].key) + "=" + escaped(set.rawValue);
    }
};

// What follows a number, and what it says about what the author meant.
enum class Tail : uint8_t { None, Fraction, Comma, Comment, Text };

// An index past the end is simply no digit, so tailOf can look ahead without checking the length
// first.
bool isDigitAt(std::string_view text, size_t i)
{
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// Sorts the rest by its first character that is not blank. Fraction and Comma count only directly
// after the number and before a digit: `60.5` is a Fraction and `60,5` a Comma, but `60 .5`, `60.`
// and `60, 5` are Text. A comment may follow blanks, so `60;x` and `60 ;x` are both Comment.
Tail tailOf(std::string_view rest)
{
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return Tail::None;
    const char c = rest[start];
    // Covers exponents such as `e-3`, where the digit comes one place later than in `e3`. The
    // letter itself is tested below.
    const bool signedExponent = rest.size() > 1 && (rest[1] == '-' || rest[1] == '+') && isDigitAt(rest, 2);
    if (start == 0
        && ((c == '.' && isDigitAt(rest, 1)) || ((c == 'e' || c == 'E') && (isDigitAt(rest, 1) || signedExponent))))
        return Tail::Fraction;
    if (start == 0 && c == ',' && isDigitAt(rest, 1))
        return Tail::Comma;
    return c == ';' || c == '#' ? Tail::Comment : Tail::Text;
}

// `60,5` as the author meant it: `60.5`.
std::string withFullStop(std::string_view value, size_t comma)
{
    // `comma` must be the index of the comma. For `60,5 m` it is 2; the digits after it end at
    // index 4, so `60,5` is kept, the comma replaced and the ` m` dropped. If digits run to the
    // end, the whole rest is kept.
    std::string number(value.substr(0, value.find_first_not_of("0123456789", comma + 1)));
    number[comma] = '.';
    return escaped(number.substr(number.find_first_not_of(" \t")));
}

// Findings on what follows the number that ends at `end` of the value.
void checkTail(const KeyFlag& flag, std::string_view value, size_t end, const std::string& reads)
{
    // Serves both kinds of key: isText marks those read as decimals, the others take whole
    // numbers. `reads` starts with its verb, so it fits into mid-sentence, as in `PPwr=60.5 reads
    // 60: ...`.
    const bool isText = kConfigKeys[flag.id].isText;
    switch (tailOf(value.substr(end))) {
    case Tail::None:
        return;
    case Tail::Fraction:
        flag(kNotAWholeNumber,
            flag.written() + " " + reads + ": " + kConfigKeys[flag.id].key + " takes a whole number in plain digits");
        return;
    case Tail::Comma:
        // The same comma means different things: a decimal key gets its value back with a full
        // stop, while for an integer key a fraction would be no use either.
        flag(isText ? kDecimalComma : kNotAWholeNumber,
            flag.written() + " " + reads + ": reading stops at the comma"
                + (isText ? "; the decimal point is a full stop: write " + withFullStop(value, end)
                          : "; the key takes a whole number"));
        return;
    case Tail::Comment:
        flag(kCommentInValue,
            flag.written() + ": a comment on the value line becomes part of the value (" + reads
                + "); put comments on lines of their own");
        return;
    case Tail::Text:
        flag(kTextAfterNumber, flag.written() + " " + reads + ": the text after the number is ignored");
        return;
    }
}

// The value as a read of `bufferSize` characters holds it, and how much the read left out.
struct ValueText {
    // Both are views that own no characters, so the set line they were taken from has to stay
    // alive while they are used.
    std::string_view kept;
    std::string_view whole; // quotes removed, nothing cut
};

ValueText valueText(const SetLine& set, size_t bufferSize)
{
    return {ini::valueInBuffer(set.rawValue, bufferSize), ini::valueInBuffer(set.rawValue, kWholeValue)};
}

void flagTooLong(const KeyFlag& flag, size_t kept, const std::string& reads)
{
    // `kept` is the length after the cut, so the message names the number of characters that
    // really counted.
    flag(kValueTooLong,
        flag.written() + ": only the first " + std::to_string(kept) + " characters of the value are read, so it "
            + reads + "; shorten it");
}

// Whether an integer key takes its default: not set, set without `=`, or empty.
bool takesDefault(const SetLine& set)
{
    // For integer keys only. An empty decimal value does not fall back to the default, so
    // addOffsetKey tests just the first two conditions.
    return set.number == 0 || !set.hasEquals || ini::valueInBuffer(set.rawValue, ini::kMaxIntegerLength + 1).empty();
}

// Returns whether the number was read as written, whatever text follows it.
bool checkIntegerValue(const KeyFlag& flag, const std::string& reads)
{
    // There is no written value to judge here, and scanLines has already flagged a line without
    // `=`. The checks below run from the most basic cause to the mildest, and at most one of them
    // adds a finding.
    if (flag.set.number == 0 || !flag.set.hasEquals)
        return false;
    const ValueText value = valueText(flag.set, ini::kMaxIntegerLength + 1);
    const ini::IntegerText number = ini::scanInteger(value.kept);
    if (value.kept.empty()) {
        // Tested before the number, since an empty value has no digits either and would otherwise
        // be called not a number instead of a default.
        flag(kEmptyValue,
            std::string(kConfigKeys[flag.id].key) + " is empty, so the module uses the default "
                + std::to_string(kConfigKeys[flag.id].defaultValue) + "; give a value or remove the line");
    } else if (ini::scanInteger(value.whole).end > value.kept.size()) {
        // Compares where the number ends in the uncut value with the length kept. Only a number
        // that itself runs past the cut is flagged; `60` followed by a very long comment is not,
        // as its digits all survive.
        flagTooLong(flag, value.kept.size(), reads);
    } else if (number.end == 0) {
        flag(kNotANumber, flag.written() + " is not a number, so it " + reads);
    } else if (number.wrapped) {
        // Modulo 2^32, for example, 4294967297 becomes 1.
        flag(kNumberWraps, flag.written() + " does not fit in 32 bits: the number wraps around and " + reads);
    } else {
        checkTail(flag, value.kept, number.end, reads);
        // True even if checkTail flagged something: in `9 cars` the 9 was read as written, so the
        // caller may still judge its range. The other branches return false, as their finding
        // already explains the odd value.
        return true;
    }
    return false;
}

void checkDecimalValue(const KeyFlag& flag, const std::string& reads)
{
    // The same order of checks as for integers, with two differences: an empty value does not give
    // the default, and there is no wrapping. A number too large for a double is left to the finite
    // test in addOffsetKey.
    if (flag.set.number == 0 || !flag.set.hasEquals)
        return;
    const ValueText value = valueText(flag.set, ini::kMaxValueLength + 1);
    const DecimalText number = scanDecimal(value.kept);
    if (value.kept.empty())
        flag(kEmptyValue,
            std::string(kConfigKeys[flag.id].key) + " is empty, so it " + reads + ", not the default "
                + kConfigKeys[flag.id].defaultText + "; give a value or remove the line");
    else if (scanDecimal(value.whole).end > value.kept.size())
        flagTooLong(flag, value.kept.size(), reads);
    else if (number.end == 0)
        flag(kNotANumber, flag.written() + " is not a number, so it " + reads);
    else
        checkTail(flag, value.kept, number.end, reads);
}

bool isModuleOutput(int32_t index)
{
    // Searches the module's own table, so a new output is caught at once. The indexes listed in
    // checkPanelIndex's message are plain text and have to be updated by hand.
    return std::any_of(std::begin(kPanelOutputs), std::end(kPanelOutputs),
        [&](const PanelOutput& output) { return output.index == index; });
}

void checkPanelIndex(const KeyFlag& flag, int32_t index)
{
    const std::string reads = std::string(kConfigKeys[flag.id].key) + " reads " + std::to_string(index);
    // Every key other than PPwr gets the text about the lamps, so a third index key would need its
    // own case here.
    const char* effect = flag.id == kPowerPanelKey ? "it never honours a wayside changeover command (beacon 704)"
                                                   : "the changeover lamps never blink for guidance";
    // Goes by the index the module ends up with, so a default is checked as well. The range comes
    // first, and one index gets at most one of the two findings.
    if (index < 0 || index >= kPanelSize)
        flag(kPanelOutOfRange,
            reads + ", outside the panel's 0 to 255: the module reads 0 there, so " + effect
                + "; use an index from 0 to 255");
    else if (isModuleOutput(index))
        flag(kPanelModuleOutput,
            reads
                + ", a panel index the module writes itself (60 to 77, 80, 82 and 83): it would read its own"
                  " output of the frame before; choose another index");
}

void addIndexKey(FileReport& report, const ScannedFile& scan, const FileFindings& out, ConfigKeyId id, int32_t index)
{
    // The index comes from the module's own read and the set line from the scan: one says what
    // counts, the other where it was written.
    const SetLine& set = scan.setBy[id];
    const std::string value = std::to_string(index);
    const std::string reads = "reads " + value + (takesDefault(set) ? " (default)" : "");
    report.keys.push_back(reading(id, set, value, reads));
    const KeyFlag flag{out, id, set, value};
    // The result is not used: the index in effect is checked next, however it came about.
    checkIntegerValue(flag, reads);
    checkPanelIndex(flag, index);
}

void addSwitchKey(
    FileReport& report, const ScannedFile& scan, const FileFindings& out, ConfigKeyId id, bool on, const char* note)
{
    const SetLine& set = scan.setBy[id];
    const std::string value = on ? "on" : "off";
    // Reads the integer again because `on` no longer tells which number was written. The report
    // shows both, as in `reads 1, so on`, followed by the note.
    const std::string reads = "reads " + std::to_string(readIntegerKey(report.path, id))
        + (takesDefault(set) ? " (default)" : "") + ", so " + value + note;
    report.keys.push_back(reading(id, set, value, reads));
    checkIntegerValue(KeyFlag{out, id, set, value}, reads);
}

void checkSameIndex(const ScannedFile& scan, const FileFindings& out, const CabOptions& options)
{
    // Equal indexes outside the panel are skipped, as checkPanelIndex has already flagged each of
    // them.
    if (options.powerPanelIndex != options.changeoverGuidanceIndex || options.powerPanelIndex < 0
        || options.powerPanelIndex >= kPanelSize)
        return;
    const bool onGuidance = scan.setBy[kChangeoverGuidanceKey].number != 0;
    const ConfigKeyId id = onGuidance ? kChangeoverGuidanceKey : kPowerPanelKey;
    const std::string value = std::to_string(options.powerPanelIndex);
    KeyFlag{out, id, scan.setBy[id], value}(kPanelSameIndex,
        "PPwr and TimsADCg both read " + value
            + ": one panel value would both enable beacon 704 and guide the changeover lamps; give each its own"
              " index");
}

void addUnitCountKey(FileReport& report, const ScannedFile& scan, const FileFindings& out, int32_t unitCount)
{
    const SetLine& set = scan.setBy[kUnitCountKey];
    // `read` is the number before the clamp and unitCount the one after it, so a value such as 9
    // can be shown with the 4 units it leads to.
    const uint32_t read = readIntegerKey(report.path, kUnitCountKey);
    const std::string value = std::to_string(unitCount);
    const std::string reads
        = "reads " + std::to_string(read) + (takesDefault(set) ? " (default)" : "") + ", so " + units(unitCount);
    report.keys.push_back(reading(kUnitCountKey, set, value, reads));
    const KeyFlag flag{out, kUnitCountKey, set, value};
    // checkIntegerValue stands first because it must run for its own findings in any case. The
    // range is flagged only if the number was read as written and the clamp changed it, so a
    // wrapped number or a word is not reported twice.
    if (checkIntegerValue(flag, reads) && read != static_cast<uint32_t>(unitCount))
        flag(kUnitCountOutOfRange, flag.written() + " " + reads + ": the module takes 1 to 4 units");
}

void addOffsetKey(FileReport& report, const ScannedFile& scan, const FileFindings& out, int32_t slot, int32_t unitCount,
    double offset)
{
    // Relies on the four PanDist ids following one another in the enum: slot 0 is PanDist1 and
    // slot 3 the fourth.
    const auto id = static_cast<ConfigKeyId>(kPanDist1Key + slot);
    const SetLine& set = scan.setBy[id];
    // With 2 units, slots 2 and 3 end here. They are still listed, without a value, and nothing
    // written on their lines is judged.
    if (slot >= unitCount) {
        KeyReading key = reading(id, set, {}, "not read, the train has " + units(unitCount));
        key.read = false;
        report.keys.push_back(key);
        return;
    }
    const std::string value = shortest(offset);
    // An empty value is not marked as a default, because for a decimal key it is not one.
    const std::string reads = "reads " + value + " m" + (set.number == 0 || !set.hasEquals ? " (default)" : "");
    report.keys.push_back(reading(id, set, value, reads));
    const KeyFlag flag{out, id, set, value};
    checkDecimalValue(flag, reads);
    const std::string unit = "unit " + std::to_string(slot + 1) + "'s pantograph";
    // Infinity is tested before the sign, so a negative infinity gets this finding and not the one
    // for a negative offset.
    if (!std::isfinite(offset))
        flag(kOffsetNotFinite,
            std::string(kConfigKeys[id].key) + " " + reads + ", so " + unit
                + " never reaches a section change or dead section; if you mean that, ignore this");
    else if (offset < 0.0)
        flag(kOffsetNegative,
            std::string(kConfigKeys[id].key) + " " + reads + ", so " + unit
                + " stands ahead of the train's reference point; if you mean that, ignore this");
}

// Units are counted from the front: each pantograph behind the one before.
void checkOffsetOrder(
    const ScannedFile& scan, const FileFindings& out, int32_t unitCount, const std::array<double, 4>& offsets)
{
    // Starts at the second unit, since each is compared with those before it. Units past unitCount
    // are left out, and unitCount must not exceed the 4 offsets.
    for (int32_t later = 1; later < unitCount; ++later) {
        const double offset = offsets[static_cast<size_t>(later)];
        const auto id = static_cast<ConfigKeyId>(kPanDist1Key + later);
        const auto before = static_cast<ConfigKeyId>(kPanDist1Key + later - 1);
        // If the later unit's key is not set, the finding points at the line of the unit before,
        // whose value then clashes with a default. The value reported is still the later unit's.
        const ConfigKeyId lineOf = scan.setBy[id].number != 0 ? id : before;
        const std::string value = shortest(offset);
        const KeyFlag flag{out, lineOf, scan.setBy[lineOf], value};
        const std::string unit = "unit " + std::to_string(later + 1) + "'s pantograph (" + value + " m)";
        // Looks through all earlier units, while the order is compared only with the one just
        // before. For 0, 60, 0 the third unit repeats unit 1 and is not also called out of order;
        // for 0, 60, 40 it is out of order. The search stops before `later`, or each unit would
        // match itself.
        const auto same = std::find(offsets.begin(), offsets.begin() + later, offset);
        if (same != offsets.begin() + later)
            flag(kOffsetRepeated,
                unit + " is at the same place as unit " + std::to_string(same - offsets.begin() + 1)
                    + "'s; if you mean that, ignore this");
        else if (offset < offsets[static_cast<size_t>(later - 1)])
            flag(kOffsetOutOfOrder,
                unit + " is ahead of unit " + std::to_string(later) + "'s ("
                    + shortest(offsets[static_cast<size_t>(later - 1)])
                    + " m), though units count from the front; if you mean that, ignore this");
    }
}

} // namespace

void readCabOptionKeys(FileReport& report, const ScannedFile& scan, const FileFindings& out)
{
    // Read once and in full before the first key is added, because the meter delay's note depends
    // on ACDC, which is reported after it. The calls below also set the order of the keys in the
    // report.
    const CabOptions options = readCabOptions(report.path);
    addIndexKey(report, scan, out, kPowerPanelKey, options.powerPanelIndex);
    addIndexKey(report, scan, out, kChangeoverGuidanceKey, options.changeoverGuidanceIndex);
    addSwitchKey(report, scan, out, kMeterDelayKey, options.meterDelay,
        options.acDcMeters ? "" : " (no effect while ACDC is off)");
    addSwitchKey(report, scan, out, kAcDcMetersKey, options.acDcMeters, "");
    checkSameIndex(scan, out, options);
}

void readTrainLayoutKeys(FileReport& report, const ScannedFile& scan, const FileFindings& out)
{
    int32_t unitCount = 0;
    std::array<double, 4> offsets{};
    readTrainLayout(report.path, unitCount, offsets);
    addUnitCountKey(report, scan, out, unitCount);
    // Goes through all four slots whatever the unit count, so the report lists every offset key.
    for (int32_t slot = 0; slot < 4; ++slot)
        addOffsetKey(report, scan, out, slot, unitCount, offsets[static_cast<size_t>(slot)]);
    // Runs last, so findings about single offsets come before those that compare them.
    checkOffsetOrder(scan, out, unitCount, offsets);
}

} // namespace check
