// The command line turns every option that names a file or a folder into a
// path once: whatever a path holds (blanks, characters beyond ASCII), the
// command gets the path the user typed, on Linux and on Windows alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "harness/files.h"
#include "tests/support/case_name.h"
#include "tools/plugin-host/cli/command_line.h"

namespace {

// A path of the kind that the ANSI code page of Windows cannot hold.
const std::string kTyped = "電車 folder/Ünit file.ini";
const std::string kOther = "другой/second one";

// Reads a command line of UTF-8 words; false when it is refused.
bool read(const std::vector<std::string>& words, CommandLine& line)
{
    std::vector<const char*> argv{"plugin-host"};
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    int status = 0;
    return readCommandLine(static_cast<int>(argv.size()), argv.data(), line, status);
}

// The command's words ("journal to-scenario" is two), then `rest`.
std::vector<std::string> commandWords(const char* command, std::vector<std::string> rest)
{
    std::vector<std::string> words;
    std::string text = command;
    for (size_t at = 0, end = 0; at <= text.size(); at = end + 1) {
        end = std::min(text.find(' ', at), text.size());
        words.push_back(text.substr(at, end - at));
    }
    words.insert(words.end(), rest.begin(), rest.end());
    return words;
}

// The words that give `name` the typed path, with what else the command requires.
std::vector<std::string> wordsFor(const char* command, const char* name, const char* required)
{
    if (std::string(name).rfind("--", 0) != 0)
        return commandWords(command, {kTyped});
    return commandWords(command, {required, name, kTyped});
}

// Every row of a command's table: the option is on the command line, and its
// path is the one typed, not a conversion of it.
template <typename Options, size_t count> void expectEveryPathRead(
    const char* command, const PathOption<Options> (&table)[count], const char* required, Options CommandLine::*options)
{
    std::set<std::string> names;
    for (const PathOption<Options>& row : table) {
        SCOPED_TRACE(std::string(command) + " " + row.name);
        EXPECT_TRUE(names.insert(row.name).second) << "listed twice";
        EXPECT_TRUE((row.path == nullptr) != (row.paths == nullptr)) << "one target, once or many times";
        CommandLine line;
        ASSERT_TRUE(read(wordsFor(command, row.name, required), line));
        const Options& given = line.*options;
        const std::filesystem::path& path = row.path ? given.*row.path : (given.*row.paths).at(0);
        EXPECT_EQ(utf8Text(path), kTyped);
        EXPECT_EQ(path, pathFromUtf8(kTyped));
        EXPECT_EQ(path.filename(), pathFromUtf8("Ünit file.ini"));
        if (row.dashForNone) {
            ASSERT_TRUE(read(commandWords(command, {required, row.name, "-"}), line));
            EXPECT_EQ((line.*options).*row.path, "-");
        }
    }
}

TEST(CommandLinePaths, RunReadsEveryPathAsTyped)
{
    expectEveryPathRead("run", kRunPathOptions, "a.scenario", &CommandLine::run);
}

TEST(CommandLinePaths, SweepReadsEveryPathAsTyped)
{
    expectEveryPathRead("sweep", kSweepPathOptions, "a.scenario", &CommandLine::sweep);
}

TEST(CommandLinePaths, ReplayReadsEveryPathAsTyped)
{
    expectEveryPathRead("replay", kReplayPathOptions, "a.journal", &CommandLine::replay);
}

TEST(CommandLinePaths, JournalCommandsReadEveryPathAsTyped)
{
    expectEveryPathRead("journal dump", kJournalPathOptions, "a.journal", &CommandLine::journal);
    expectEveryPathRead("journal info", kJournalPathOptions, "a.journal", &CommandLine::journal);
    expectEveryPathRead("journal to-scenario", kToScenarioPathOptions, "a.journal", &CommandLine::journal);
}

TEST(CommandLinePaths, JournalCommandsAreTold)
{
    const struct {
        const char* words;
        JournalCommand::Action action;
    } cases[] = {{"journal dump", JournalCommand::Action::Dump}, {"journal info", JournalCommand::Action::Info},
        {"journal to-scenario", JournalCommand::Action::ToScenario}};
    for (const auto& given : cases) {
        CommandLine line;
        ASSERT_TRUE(read(commandWords(given.words, {"a.journal"}), line)) << given.words;
        EXPECT_EQ(line.command, CommandLine::Command::Journal) << given.words;
        EXPECT_EQ(line.journal.action, given.action) << given.words;
    }
}

TEST(CommandLinePaths, CheckReadsEveryPathAsTyped)
{
    expectEveryPathRead("check", kCheckPathOptions, "", &CommandLine::check);
}

TEST(CommandLinePaths, RepeatedOptionsKeepEveryPathInOrder)
{
    CommandLine line;
    ASSERT_TRUE(read({"sweep", "a.scenario", "--vehicle", kTyped, "--vehicle", kOther}, line));
    EXPECT_EQ(line.command, CommandLine::Command::Sweep);
    EXPECT_EQ(line.sweep.vehicles, (std::vector<std::filesystem::path>{pathFromUtf8(kTyped), pathFromUtf8(kOther)}));
    ASSERT_TRUE(read({"check", kTyped, kOther}, line));
    EXPECT_EQ(line.command, CommandLine::Command::Check);
    EXPECT_EQ(line.check.folders, (std::vector<std::filesystem::path>{pathFromUtf8(kTyped), pathFromUtf8(kOther)}));
}

TEST(CommandLinePaths, OptionsNotGivenStayEmpty)
{
    CommandLine line;
    ASSERT_TRUE(read({"run", "a.scenario"}, line));
    EXPECT_EQ(line.command, CommandLine::Command::Run);
    for (const PathOption<RunOptions>& row : kRunPathOptions) {
        if (std::string(row.name) != "scenario") {
            EXPECT_TRUE((line.run.*row.path).empty()) << row.name;
        }
    }
}

// A folder dropped on the program in Explorer comes as the one argument: it is checked.
struct DropCase {
    const char* name;
    std::vector<std::string> words; // `FOLDER` stands for an existing folder beyond ASCII, `FILE` for a file in it
    bool checked;
};

const DropCase kDropCases[] = {
    {"FolderAlone", {"FOLDER"}, true},
    {"FolderAndAnotherWord", {"FOLDER", "FOLDER"}, false},
    {"FileAlone", {"FILE"}, false},
    {"MissingFolder", {"no such folder"}, false},
    {"CheckCommandStaysACommand", {"check", "FOLDER"}, false},
};

class FolderAlone : public testing::TestWithParam<DropCase> { };

TEST_P(FolderAlone, IsCheckedWhenGivenAlone)
{
    const DropCase& c = GetParam();
    ScratchFolder scratch("drop");
    const std::filesystem::path folder = scratch.path() / pathFromUtf8("Zoë 電車");
    std::filesystem::create_directory(folder);
    scratch.write(pathFromUtf8("Zoë 電車") / "OLM_CT.ini", "[Index]\n");
    std::vector<std::string> words;
    for (const std::string& word : c.words)
        words.push_back(word == "FOLDER" ? utf8Text(folder) : word == "FILE" ? utf8Text(folder / "OLM_CT.ini") : word);
    CommandLine line;
    const bool accepted = read(words, line);
    EXPECT_EQ(accepted && line.folderAlone, c.checked);
    if (c.checked) {
        EXPECT_EQ(line.command, CommandLine::Command::Check);
        EXPECT_EQ(line.check.folders, std::vector<std::filesystem::path>{folder});
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, FolderAlone, testing::ValuesIn(kDropCases), caseName);

// At the top of the source tree `journal` is also a folder: `plugin-host
// journal` asks for a journal command there, and checks nothing.
TEST(CommandWordAlone, StaysACommandBesideAFolderOfItsName)
{
    ScratchFolder scratch("commands");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    for (const char* command : {"run", "replay", "journal", "sweep", "check"}) {
        std::filesystem::create_directory(command);
        CommandLine line;
        read({command}, line);
        EXPECT_FALSE(line.folderAlone) << command;
    }
    std::filesystem::current_path(before);
}

// A speed or a line number must be a finite number above 0; one that is not
// is refused in a line that says so (CLI11's own check let a NaN through and
// wrote out the largest double, 300 digits, for the others).
TEST(NumberOptions, AreFiniteAndAboveZeroOrRefusedInPlainWords)
{
    const struct {
        const char* option;
        const char* value;
        bool taken;
    } cases[] = {{"--speed", "2.5", true}, {"--speed", "160", true}, {"--speed", "0", false}, {"--speed", "-3", false},
        {"--speed", "nan", false}, {"--speed", "inf", false}, {"--speed", "1e400", false}, {"--speed", "fast", false},
        {"--move", "12", true}, {"--move", "0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        std::vector<std::string> words{"run", "journey.scenario", c.option, c.value};
        if (std::string(c.option) == "--move")
            words.insert(words.end(), {"--at", "100"});
        CommandLine line;
        testing::internal::CaptureStderr();
        const bool taken = read(words, line);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(taken, c.taken) << said;
        if (!c.taken) {
            EXPECT_NE(said.find(std::string(c.option) + ": Value " + c.value + " is not a finite number above 0"),
                std::string::npos)
                << said;
            EXPECT_LT(said.size(), 200u) << said;
        }
    }
}

} // namespace
