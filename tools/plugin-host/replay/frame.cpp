/*
 * Resets the host's view of the train after an Initialize, and puts into words where the frames of
 * the plug-in and its twin first part. The functions share no state; the replay loops call them
 * and keep the results.
 */
#include "tools/plugin-host/replay/frame.h"

#include "harness/by_path.h"

namespace {

std::string differing(const std::string& what, int32_t plugin, int32_t twin)
{
    return what + ": plug-in " + std::to_string(plugin) + ", linked-in module " + std::to_string(twin);
}

} // namespace

std::string firstDifference(const HandleSet& plugin, const HandleSet& twin,
    const std::array<int32_t, kPanelSize>& pluginPanel, const std::array<int32_t, kPanelSize>& twinPanel)
{
    if (plugin.brake != twin.brake)
        return differing("returned brake", plugin.brake, twin.brake);
    if (plugin.power != twin.power)
        return differing("returned power", plugin.power, twin.power);
    if (plugin.reverser != twin.reverser)
        return differing("returned reverser", plugin.reverser, twin.reverser);
    if (plugin.extraValue != twin.extraValue)
        return differing("returned extra value", plugin.extraValue, twin.extraValue);
    // Both panels have the same size, so reaching the end of the first means they agree
    // throughout.
    const auto [mine, its] = std::mismatch(pluginPanel.begin(), pluginPanel.end(), twinPanel.begin());
    if (mine == pluginPanel.end())
        return {};
    return differing("panel " + std::to_string(mine - pluginPanel.begin()), *mine, *its);
}

void initializeHostView(
    HostView& view, const std::filesystem::path& trainLayout, int32_t& unitCount, double& nearest, double& farthest)
{
    view.moduleLocation = 0.0;
    view.moduleTime = 0;
    view.deadToggle = false;
    view.deadStart = 0.0;
    view.deadEnd = 0.0;
    readTrainLayout(trainLayout, view.unitCount, view.pantographOffset);
    unitCount = view.unitCount;
    // Just the first unitCount offsets belong to the train, so the layout must be read before
    // this, and there must be at least one unit. Offsets 60 and 160 give nearest 60 and farthest
    // 160, which deadUnitsAt takes as its quick test.
    const auto offsets = view.pantographOffset.begin();
    nearest = *std::min_element(offsets, offsets + view.unitCount);
    farthest = *std::max_element(offsets, offsets + view.unitCount);
}
