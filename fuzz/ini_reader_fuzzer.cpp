// Arbitrary bytes as the text of an INI file beside the module: the reader
// must neither crash nor hang, and must read alike whatever the case of the
// names it is asked for.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "config/ini_files.h"
#include "config/ini_reader.h"

namespace {

std::string upperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // Mostly the module's own names, sometimes names from the input.
    const bool ownNames = input.ConsumeBool();
    const std::string section = ownNames ? "unit" : input.ConsumeRandomLengthString(12);
    const std::string key
        = ownNames ? (input.ConsumeBool() ? "UnitCount" : "PanDist1") : input.ConsumeRandomLengthString(12);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const std::string profile = ini::profileText(text);
    const std::optional<std::string_view> value = ini::findRawValue(profile, section, key);
    check(value == ini::findRawValue(profile, upperAscii(section), upperAscii(key)));

    const uint32_t number = ini::readInt(text, section, key, 2);
    check(value || number == 2);
    const std::string chosen = ini::readString(text, section, key, "60.0");
    check(chosen.size() <= ini::kMaxValueLength);
    check(value || chosen == "60.0");
    // The reads see one byte per character, and nothing beyond ASCII but the one mark.
    for (const char c : chosen)
        check(static_cast<unsigned char>(c) < 0x80 || c == ini::kNonAscii);

    // What the module makes of the two values.
    const int32_t units = clampUnitCount(number);
    check(units >= 1 && units <= 4);
    (void)parseDecimal(chosen);
    (void)parseDecimal(text);
    return 0;
}
