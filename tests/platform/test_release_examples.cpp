// The example INI files of the release package, read by the platform's profile
// reads (under Wine the real ones): each key is present, despite the comments
// around it, and holds its default, so the files are equal in effect to none.
#include <gtest/gtest.h>

#include "config/config_keys.h"
#include "config/ini_files.h"
#include "harness/by_path.h"
#include "harness/library_loader.h"
#include "platform/platform.h"

namespace {

std::filesystem::path exampleFile(const ConfigKey& key)
{
    const char* name = key.file == ConfigFile::CabOptions ? kCabOptionsFileName : kTrainLayoutFileName;
    return harness::executableFileName().parent_path() / "package" / name;
}

TEST(ReleaseExamples, EveryKeyPresentWithItsDefault)
{
    for (const ConfigKey& key : kConfigKeys) {
        SCOPED_TRACE(key.key);
        const std::filesystem::path file = exampleFile(key);
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        // A default the file cannot hold shows a key that was not found.
        const std::string text = platform::readProfileString(file, key.section, key.key, "absent");
        if (key.isText) {
            EXPECT_EQ(parseDecimal(text), parseDecimal(key.defaultText)) << text;
        } else {
            EXPECT_NE(text, "absent");
            EXPECT_EQ(
                platform::readProfileInt(file, key.section, key.key, -12345), static_cast<uint32_t>(key.defaultValue));
        }
    }
}

} // namespace
