// Every option that names a file or a folder, taken from the command line's
// own tables, given a path beyond ASCII with blanks and run end to end by the
// built program: each command reads and writes exactly the files named, on
// Linux and under Wine, where the program gets its command line in UTF-16 and
// a sweep starts its runs with one of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness/files.h"
#include "harness/library_loader.h"
#include "harness/private_module.h"
#include "tools/plugin-host/cli/command_line.h"
#include "tools/plugin-host/sweep/children.h"

namespace {

const std::filesystem::path kSource = MC_SOURCE_DIR;

std::filesystem::path utf8(const char* text)
{
    return pathFromUtf8(text);
}

// The files a command's options name, laid out in a scratch folder under
// names that the ANSI code page of Windows cannot hold.
class PathOptions : public testing::Test {
protected:
    void SetUp() override
    {
        const std::filesystem::path example = kSource / "examples" / "dc-to-ac";
        std::filesystem::create_directories(vehicle());
        for (const char* name : {"MainCircuit.ini", "OLM_CT.ini"}) {
            std::filesystem::copy_file(example / name, folder_.path() / name);
            std::filesystem::copy_file(example / name, vehicle() / name);
        }
        std::filesystem::copy_file(example / "dc-to-ac.scenario", at("直流 から交流へ é.scenario"));
        std::filesystem::create_directories(at("プラグ イン é"));
        std::filesystem::copy_file(builtPluginPath(), at("プラグ イン é") / kPluginFileName);
        std::filesystem::copy_file(builtPluginPath(), vehicle() / kPluginFileName);
        std::filesystem::copy_file(kSource / "tests" / "golden" / "dc-to-ac.csv", at("期待 ü.csv"));
    }

    std::filesystem::path at(const char* name) const
    {
        return folder_.path() / utf8(name);
    }
    std::filesystem::path vehicle() const
    {
        return at("列車 Zoë 電車");
    }

    // The path each option gets; one missing here fails the test, so that a new option gets one.
    std::map<std::string, std::filesystem::path> runPaths() const
    {
        return {{"scenario", at("直流 から交流へ é.scenario")}, {"--plugin", at("プラグ イン é") / kPluginFileName},
            {"--trace", at("跡 é.csv")}, {"--timeline", at("図 ñ.svg")}, {"--compare", at("期待 ü.csv")},
            {"--vehicle", vehicle()}, {"--html", at("頁 ø.html")}};
    }
    std::map<std::string, std::filesystem::path> sweepPaths() const
    {
        return {{"scenario", at("直流 から交流へ é.scenario")}, {"--plugin", at("プラグ イン é") / kPluginFileName},
            {"--vehicle", vehicle()}, {"--csv", at("sw 電車.csv")}, {"--svg", at("sw 電車.svg")}};
    }
    std::map<std::string, std::filesystem::path> checkPaths() const
    {
        return {{"folders", vehicle()}};
    }

    // Runs the command with every option of its table given its path, and
    // holds each output named to be written there.
    template <typename Options, size_t count> void runWithEveryPath(const char* command,
        const PathOption<Options> (&table)[count], const std::map<std::string, std::filesystem::path>& paths,
        const std::vector<std::filesystem::path>& rest)
    {
        std::vector<std::filesystem::path> arguments{
            harness::executableFileName().parent_path() / MC_PLUGIN_HOST, command};
        std::vector<std::filesystem::path> outputs;
        for (const PathOption<Options>& row : table) {
            const auto found = paths.find(row.name);
            ASSERT_NE(found, paths.end()) << command << " " << row.name << " names a file: give it a path here";
            if (std::string(row.name).rfind("--", 0) == 0)
                arguments.push_back(row.name);
            arguments.push_back(found->second);
            if (row.use == PathUse::Written)
                outputs.push_back(found->second);
        }
        arguments.insert(arguments.end(), rest.begin(), rest.end());
        const std::filesystem::path out = folder_.path() / "out.txt";
        const std::filesystem::path err = folder_.path() / "err.txt";
        Child child;
        std::string why;
        ASSERT_TRUE(startChild(arguments, out, err, child, why)) << why;
        child.deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        std::vector<Child> running{child};
        Child ended;
        const ChildEnd end = awaitChild(running, ended);
        const bool clean = end.how == ChildEnd::How::Exited && end.code == 0;
        std::string said;
        readRegularFile(err, 1 << 20, said);
        EXPECT_TRUE(clean) << command << ": " << said;
        for (const std::filesystem::path& output : outputs) {
            std::error_code error;
            EXPECT_GT(std::filesystem::file_size(output, error), 0u) << command << " wrote no " << utf8Text(output);
        }
    }

private:
    ScratchFolder folder_{"paths"};
};

TEST_F(PathOptions, RunReadsAndWritesEveryPathNamed)
{
    runWithEveryPath("run", kRunPathOptions, runPaths(), {"-q", "--no-progress"});
}

TEST_F(PathOptions, SweepReadsAndWritesEveryPathNamed)
{
    runWithEveryPath("sweep", kSweepPathOptions, sweepPaths(), {"--speeds", "60", "-j", "1", "--no-progress"});
}

TEST_F(PathOptions, CheckReadsEveryPathNamed)
{
    runWithEveryPath("check", kCheckPathOptions, checkPaths(), {});
}

} // namespace
