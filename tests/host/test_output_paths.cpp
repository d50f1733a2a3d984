// An output of a run never names a file the run reads, nor another output,
// however it is spelled: the check that runs before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "harness/files.h"
#include "tests/support/case_name.h"
#include "tools/plugin-host/cli/command_line.h"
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

// Every option a command writes, pointed at every file the command reads and
// at each of its other outputs, by walking the command's table of options that
// name files: each is refused before anything is written, so that an option or
// a command added later is held to the same check. The scenario runs the train
// nowhere: a sweep that went ahead would stop at that, never starting a run.
template <typename Options, size_t count> void expectEveryOutputHeldApart(
    const char* command, const PathOption<Options> (&table)[count], int (*runCommand)(const CommandLine&))
{
    ScratchFolder folder("apart");
    ASSERT_FALSE(folder.path().empty()) << folder.error();
    const fs::path& in = folder.path();
    fs::create_directory(in / "vehicles");
    std::map<std::string, std::string> texts{{"journey.scenario", "vehicle MainCircuit.ini OLM_CT.ini\nuntil 1s\n"},
        {"vehicles/MainCircuit.ini", "[Train]\n"}, {"vehicles/OLM_CT.ini", "[Panel]\n"}};
    // Every option that reads: a file of its own, or the vehicle folder.
    std::vector<std::string> given;
    std::vector<std::string> targets{"vehicles/MainCircuit.ini", "vehicles/OLM_CT.ini"};
    std::vector<const char*> written;
    for (const PathOption<Options>& row : table) {
        const std::string name = row.name;
        if (row.use == PathUse::Written) {
            written.push_back(row.name);
        } else if (row.kind == PathKind::Folder) {
            given.insert(given.end(), {name, utf8Text(in / "vehicles")});
        } else if (name.rfind("--", 0) == 0) {
            const std::string file = name.substr(2) + ".in";
            texts[file] = "read by " + name + "\n";
            given.insert(given.end(), {name, utf8Text(in / file)});
            targets.push_back(file);
        } else {
            given.insert(given.begin(), utf8Text(in / "journey.scenario"));
            targets.push_back("journey.scenario");
        }
    }
    for (const auto& [file, text] : texts)
        ASSERT_TRUE(folder.write(file, text));
    ASSERT_GE(written.size(), 1u) << command << " writes nothing";
    for (const char* output : written)
        targets.push_back(std::string("out-") + (output + 2));
    for (const char* output : written) {
        for (const std::string& target : targets) {
            if (target == std::string("out-") + (output + 2))
                continue; // its own name
            SCOPED_TRACE(std::string(command) + " " + output + " " + target);
            std::vector<std::string> words{command};
            words.insert(words.end(), given.begin(), given.end());
            for (const char* other : written) {
                const bool aimed = other == output || target == std::string("out-") + (other + 2);
                words.insert(words.end(), {other, aimed ? utf8Text(in / target) : std::string("-")});
            }
            std::vector<const char*> argv{"plugin-host"};
            for (const std::string& word : words)
                argv.push_back(word.c_str());
            CommandLine line;
            int status = 0;
            ASSERT_TRUE(readCommandLine(static_cast<int>(argv.size()), argv.data(), line, status));
            testing::internal::CaptureStderr();
            EXPECT_EQ(runCommand(line), 1);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find("nothing written"), std::string::npos) << said;
            for (const auto& [file, text] : texts) {
                std::string now;
                EXPECT_EQ(readRegularFile(in / file, 1000, now), ReadStatus::Read) << file;
                EXPECT_EQ(now, text) << file;
            }
            for (const char* other : written)
                EXPECT_FALSE(fs::exists(in / (std::string("out-") + (other + 2)))) << "an output was written";
        }
    }
}

TEST(OutputsHeldApart, EveryOptionOfRun)
{
    expectEveryOutputHeldApart("run", kRunPathOptions, [](const CommandLine& line) { return runScenario(line.run); });
}

TEST(OutputsHeldApart, EveryOptionOfSweep)
{
    expectEveryOutputHeldApart(
        "sweep", kSweepPathOptions, [](const CommandLine& line) { return sweepScenario(line.sweep, line.program); });
}

} // namespace
