// An output of a run never names a file the run reads, nor another output,
// however it is spelled: the check that runs before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "harness/files.h"
#include "tests/support/case_name.h"
#include "tools/plugin-host/outputs/paths.h"

namespace {

namespace fs = std::filesystem;

enum class Link : uint8_t { None, Symbolic, Hard };

struct OverlapCase {
    std::string name;
    std::string trace; // relative to the folder, or "-" or a device
    std::string timeline;
    std::string refusal; // part of the message; empty when the run may go ahead
    Link link = Link::None; // `trace` made a link to expected.csv before the check
};

std::ostream& operator<<(std::ostream& out, const OverlapCase& c)
{
    return out << c.name;
}

class OutputOverlap : public testing::TestWithParam<OverlapCase> { };

TEST_P(OutputOverlap, IsRefusedByFileIdentity)
{
    const OverlapCase& c = GetParam();
    ScratchFolder folder("overlap");
    ASSERT_FALSE(folder.path().empty()) << folder.error();
    for (const char* name : {"journey.scenario", "MainCircuit.ini", "MainCircuit.so", "expected.csv"})
        ASSERT_TRUE(folder.write(name, "text\n"));
    fs::create_directory(folder.path() / "sub");
    const fs::path& in = folder.path();
    if (c.link == Link::Symbolic)
        fs::create_symlink(in / "expected.csv", in / c.trace);
    if (c.link == Link::Hard)
        fs::create_hard_link(in / "expected.csv", in / c.trace);
    const auto place
        = [&](const std::string& name) { return name == "-" || name[0] == '/' ? fs::path(name) : in / name; };
    const std::vector<NamedFile> inputs{{"the scenario", in / "journey.scenario"},
        {"the plug-in", in / "MainCircuit.so"}, {"the --compare file", in / "expected.csv"},
        {"the vehicle file", in / "sub" / ".." / "MainCircuit.ini"}};
    const std::string message
        = overlappingOutput(inputs, {{"--trace", place(c.trace)}, {"--timeline", place(c.timeline)}});
    if (c.refusal.empty())
        EXPECT_EQ(message, "");
    else
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
    // Nothing is written, whatever the answer.
    std::string text;
    ASSERT_EQ(readRegularFile(in / "expected.csv", 1000, text), ReadStatus::Read);
    EXPECT_EQ(text, "text\n");
}

std::vector<OverlapCase> overlapCases()
{
    std::vector<OverlapCase> cases{{"TraceIsTheCompareFile", "expected.csv", "out.svg", "is the --compare file"},
        {"TraceSpelledAnotherWay", "sub/../expected.csv", "out.svg", "is the --compare file"},
        {"TimelineIsTheScenario", "out.csv", "journey.scenario", "is the scenario"},
        {"TraceIsThePlugIn", "MainCircuit.so", "-", "is the plug-in"},
        {"TraceIsAVehicleFile", "./MainCircuit.ini", "-", "is the vehicle file"},
        {"TimelineIsTheTrace", "out.csv", "sub/../out.csv", "is also --trace"},
        {"TraceHardLinkedToCompare", "linked.csv", "-", "is the --compare file", Link::Hard},
        {"FilesOfTheirOwn", "out.csv", "out.svg", ""}, {"NoOutputs", "-", "-", ""}};
#if !defined(_WIN32)
    cases.push_back({"TraceLinkToCompare", "linked.csv", "-", "is the --compare file", Link::Symbolic});
    cases.push_back({"BothToTheNullDevice", "/dev/null", "/dev/null", ""});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputOverlap, testing::ValuesIn(overlapCases()), caseName);

} // namespace
