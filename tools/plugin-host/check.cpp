/*
 * Walks the key table once per INI file and writes one report line per key. The raw file text
 * shows what was written, while the module's own readers give the value in use; comparing the two
 * yields the remarks and flags. The unit count read on the way decides which of the text keys
 * count as read at all, so the order of the walk matters.
 */
#include "tools/plugin-host/check.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "config/ini_files.h"
#include "config/ini_reader.h"
#include "harness/files.h"
#include "tools/plugin-host/outputs.h"

namespace {

// Whether a value text begins with a number, as the integer and decimal reads see it.
bool beginsWithNumber(std::string_view text)
{
    // Accepts blanks, one sign and one point before the first digit: " -.5" passes, while "-",
    // "abc" and "+ 5" do not.
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos)
        return false;
    if (text[i] == '+' || text[i] == '-')
        ++i;
    if (i < text.size() && text[i] == '.')
        ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

std::string decimalText(double value)
{
    std::string text;
    appendFixed(text, value, 3);
    return text;
}

struct Line {
    bool flagged = false;
    std::string text;
};

} // namespace

std::string checkVehicleFolder(const std::filesystem::path& folder, int& flagged)
{
    std::string out;
    flagged = 0;
    // Kept across both files. Until the unit count key has been met this is 0 and the text keys
    // show as not read, so the walk must reach the count before them.
    int32_t unitCount = 0;
    for (const ConfigFile file : {ConfigFile::CabOptions, ConfigFile::TrainLayout}) {
        const char* name = file == ConfigFile::CabOptions ? kCabOptionsFileName : kTrainLayoutFileName;
        const std::filesystem::path path = folder / name;
        std::optional<std::string> text;
        {
            std::ifstream in(path, std::ios::binary);
            // A file that does not open leaves `text` unset, which is kept apart from an empty
            // file, whose text is an empty string.
            if (in) {
                std::ostringstream buffer;
                buffer << in.rdbuf();
                text = buffer.str();
            }
        }
        out += utf8GenericText(path);
        out += text ? "\n" : ": missing, so every key reads as its default\n";
        // The id is both the index into the table and the key's enum value, so the table must stay
        // in enum order.
        for (int32_t id = 0; id < kConfigKeyCount; ++id) {
            const ConfigKey& key = kConfigKeys[id];
            if (key.file != file)
                continue;
            const std::optional<std::string> found = text ? ini::findValue(*text, key.section, key.key) : std::nullopt;
            Line line;
            line.text = std::string("[") + key.section + "] " + key.key;
            line.text += found ? " = \"" + *found + "\"" : " (not set)";
            line.text += ": ";
            if (key.isText) {
                // Text keys are numbered from the first distance: with 2 units, slots 0 and 1 are
                // read and slot 2 is reported as not read.
                const int32_t slot = id - kPanDist1Key;
                if (slot >= unitCount) {
                    line.text += "not read, the train has " + std::to_string(unitCount)
                        + (unitCount == 1 ? " unit" : " units");
                    // An unread key is worth a flag only if someone set it.
                    line.flagged = found.has_value();
                } else {
                    const double value = parseDecimal(readTextKey(path, static_cast<ConfigKeyId>(id)));
                    line.text += "reads " + decimalText(value) + " m";
                    if (!found) {
                        line.text += std::string(" (default ") + key.defaultText + ")";
                    } else if (!beginsWithNumber(*found)) {
                        line.text += found->empty() ? ": the value is empty" : ": not a number";
                        // Reached only when a number starts the value. "12.5 m" is flagged because
                        // `m` is outside the set of characters a decimal can hold.
                        line.flagged = true;
                    } else if (found->find_first_not_of("+-.0123456789eE \t") != std::string::npos) {
                        line.text += ": the text after the number is ignored";
                        line.flagged = true;
                    }
                }
            } else {
                const uint32_t value = readIntegerKey(path, static_cast<ConfigKeyId>(id));
                line.text += "reads " + std::to_string(value);
                if (!found) {
                    line.text += " (default)";
                } else if (!beginsWithNumber(*found)) {
                    line.text += found->empty() ? ": the value is empty" : ": not a number";
                    // The default is cast to unsigned to match the reader's result, so a negative
                    // default still compares equal.
                    line.text += value == static_cast<uint32_t>(key.defaultValue) ? ", read as the default" : "";
                    line.flagged = true;
                }
                if (id == kUnitCountKey) {
                    // The clamped count is what later text keys are held against. A value of 9
                    // gives 4 units, and the difference from the raw value is what raises the
                    // flag.
                    unitCount = clampUnitCount(value);
                    line.text += ", so " + std::to_string(unitCount) + (unitCount == 1 ? " unit" : " units");
                    if (static_cast<uint32_t>(unitCount) != value) {
                        line.text += " (clamped to 1..4)";
                        line.flagged = true;
                    }
                } else if (id == kMeterDelayKey || id == kAcDcMetersKey) {
                    line.text += value != 0 ? ", on" : ", off";
                }
            }
            line.text += " -- " + std::string(key.meaning);
            out += line.flagged ? "  ! " : "    ";
            out += line.text;
            out += '\n';
            flagged += line.flagged ? 1 : 0;
        }
    }
    out += flagged == 0 ? "Nothing to flag.\n" : std::to_string(flagged) + " key(s) flagged with '!'.\n";
    return out;
}
