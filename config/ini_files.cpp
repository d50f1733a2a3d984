/*
 * Builds the paths of files beside the module and turns their keys into cab options, a unit count
 * and pantograph offsets. The key table supplies the section, key and default of each read; one
 * platform call takes the whole batch, and the results are picked out by position. Offsets arrive
 * as text and go through the number scanner. No state is kept between calls.
 */
#include "config/ini_files.h"

#include <fast_float/fast_float.h>

namespace {

#if defined(_WIN32)
constexpr std::wstring_view kSeparators = L"\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The profile read of one row of the key table.
platform::ProfileRead profileRead(ConfigKeyId id)
{
    const ConfigKey& key = kConfigKeys[id];
    return {key.section, key.key, key.isText ? key.defaultText : nullptr, key.defaultValue};
}

} // namespace

void moduleFolder(const NativePath& moduleFileName, NativePath& folder)
{
    // Cleared before the module name is read, so `folder` must not be the same object as
    // `moduleFileName`.
    folder.clear();
    const size_t lastSeparator = moduleFileName.view().find_last_of(kSeparators);
    if (lastSeparator != moduleFileName.view().npos)
        folder.append(moduleFileName.view().substr(0, lastSeparator + 1));
}

void siblingPath(const NativePath& moduleFileName, std::string_view name, NativePath& path)
{
    moduleFolder(moduleFileName, path);
    if (!moduleFileName.empty())
        path.appendAscii(name);
}

int32_t clampUnitCount(uint32_t value)
{
    // Compared while still unsigned, so -1 read as 4294967295 gives 4, and 0 gives 1. The upper
    // bound matches the four offset slots that readTrainLayout indexes.
    if (value >= 4)
        return 4;
    if (value <= 1)
        return 1;
    return static_cast<int32_t>(value);
}

double parseDecimal(std::string_view text)
{
    return scanDecimal(text).value;
}

DecimalText scanDecimal(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The sign stays outside the converted range, since from_chars rejects a leading plus; it is
    // applied again at the end. "  -12.5e1m" converts "12.5e1" to 125 and returns -125 with end 9.
    const size_t mantissaBegin = i;
    size_t integerDigits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++integerDigits;
    }
    size_t fractionDigits = 0;
    if (i < text.size() && text[i] == '.') {
        size_t j = i + 1;
        while (j < text.size() && isDigit(text[j])) {
            ++j;
            ++fractionDigits;
        }
        // A full stop counts only with a digit on at least one side: "5." and ".5" both end at 2,
        // a lone "." is no number.
        if (integerDigits + fractionDigits > 0)
            i = j;
    }
    if (integerDigits + fractionDigits == 0)
        return {};
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        // An exponent without digits is left unread, so "12e+" gives 12 with end 2.
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }

    // Correctly rounded, as the C++ library's from_chars is, without its
    // exceptions, allocation or locale: too large for a double becomes
    // infinite, too small becomes zero.
    double value = 0.0;
    fast_float::from_chars(text.data() + mantissaBegin, text.data() + i, value);
    return {negative ? -value : value, i};
}

CabOptions readCabOptions(const NativePath& iniPath)
{
    // The order here fixes the indices used below.
    platform::ProfileRead reads[] = {profileRead(kPowerPanelKey), profileRead(kChangeoverGuidanceKey),
        profileRead(kMeterDelayKey), profileRead(kAcDcMetersKey)};
    platform::readProfile(iniPath, reads, std::size(reads));
    CabOptions options;
    options.powerPanelIndex = static_cast<int32_t>(reads[0].number);
    options.changeoverGuidanceIndex = static_cast<int32_t>(reads[1].number);
    options.meterDelay = reads[2].number != 0;
    options.acDcMeters = reads[3].number != 0;
    return options;
}

void readTrainLayout(const NativePath& iniPath, int32_t& unitCount, std::array<double, 4>& pantographOffset)
{
    // Every unit's offset comes in the one read of the file; only those of the
    // units the count covers are taken.
    platform::ProfileRead reads[] = {profileRead(kUnitCountKey), profileRead(panDistKey(0)), profileRead(panDistKey(1)),
        profileRead(panDistKey(2)), profileRead(panDistKey(3))};
    platform::readProfile(iniPath, reads, std::size(reads));
    // Clamped before the loop, which keeps both arrays in range. Slot 0 holds the count, so unit 0
    // reads slot 1.
    unitCount = clampUnitCount(reads[0].number);
    for (int32_t unit = 0; unit < unitCount; ++unit)
        pantographOffset[static_cast<size_t>(unit)] = parseDecimal(reads[1 + unit].textRead());
}
