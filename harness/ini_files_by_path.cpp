// The INI reads for callers that hold paths as std::filesystem::path:
// plugin-host and the tests. The module itself never links this file.
#include "harness/by_path.h"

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

CabOptions readCabOptions(const std::filesystem::path& iniPath)
{
    return readCabOptions(platform::nativePath(iniPath));
}

void readTrainLayout(const std::filesystem::path& iniPath, int32_t& unitCount, std::array<double, 4>& pantographOffset)
{
    readTrainLayout(platform::nativePath(iniPath), unitCount, pantographOffset);
}
