#include "config/ini_files.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/platform.h"

namespace {

using PathString = std::filesystem::path::string_type;

#if defined(_WIN32)
constexpr const wchar_t* kSeparators = L"\\/";
#else
constexpr const char* kSeparators = "/";
#endif

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::filesystem::path moduleFolder(const std::filesystem::path& moduleFileName)
{
    const PathString& name = moduleFileName.native();
    const size_t lastSeparator = name.find_last_of(kSeparators);
    if (lastSeparator == PathString::npos)
        return {};
    return PathString(name, 0, lastSeparator + 1);
}

std::filesystem::path siblingPath(const std::filesystem::path& moduleFileName, std::string_view name)
{
    PathString path = moduleFolder(moduleFileName).native();
    path.append(name.begin(), name.end()); // the INI names are plain ASCII
    return path;
}

uint32_t readIntegerKey(const std::filesystem::path& iniPath, ConfigKeyId id)
{
    const ConfigKey& key = kConfigKeys[id];
    return platform::readProfileInt(iniPath, key.section, key.key, key.defaultValue);
}

std::string readTextKey(const std::filesystem::path& iniPath, ConfigKeyId id)
{
    const ConfigKey& key = kConfigKeys[id];
    return platform::readProfileString(iniPath, key.section, key.key, key.defaultText);
}

int32_t clampUnitCount(uint32_t value)
{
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
        if (integerDigits + fractionDigits > 0)
            i = j;
    }
    if (integerDigits + fractionDigits == 0)
        return {};
    const size_t mantissaEnd = i;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        bool exponentNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            exponentNegative = text[j] == '-';
            ++j;
        }
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) {
                if (exponent < 100000)
                    exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (exponentNegative)
                exponent = -exponent;
            i = j;
        }
    }

    double value = 0.0;
    const char* first = text.data() + mantissaBegin;
    const char* last = text.data() + i;
    const std::errc error = std::from_chars(first, last, value, std::chars_format::general).ec;
    if (error == std::errc::result_out_of_range) {
        // Too large for a double becomes infinite, too small becomes zero.
        size_t significant = 0;
        for (const char* c = first; c != text.data() + mantissaEnd && *c != '.'; ++c)
            if (*c != '0' || significant > 0)
                ++significant;
        value = static_cast<long>(significant) + exponent > 0 ? HUGE_VAL : 0.0;
    }
    return {negative ? -value : value, i};
}

CabOptions readCabOptions(const std::filesystem::path& iniPath)
{
    CabOptions options;
    options.powerPanelIndex = static_cast<int32_t>(readIntegerKey(iniPath, kPowerPanelKey));
    options.changeoverGuidanceIndex = static_cast<int32_t>(readIntegerKey(iniPath, kChangeoverGuidanceKey));
    options.meterDelay = readIntegerKey(iniPath, kMeterDelayKey) != 0;
    options.acDcMeters = readIntegerKey(iniPath, kAcDcMetersKey) != 0;
    return options;
}

void readTrainLayout(const std::filesystem::path& iniPath, int32_t& unitCount, std::array<double, 4>& pantographOffset)
{
    unitCount = clampUnitCount(readIntegerKey(iniPath, kUnitCountKey));
    for (int32_t unit = 0; unit < unitCount; ++unit)
        pantographOffset[static_cast<size_t>(unit)] = parseDecimal(readTextKey(iniPath, panDistKey(unit)));
}
