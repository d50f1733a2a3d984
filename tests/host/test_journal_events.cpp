// The statements a journal's calls become: each reads back through the
// scenario parser as the same call, so that the events of a replay and the
// lines `journal to-scenario` writes say what the simulator did.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tools/plugin-host/replay/journal.h"

namespace {

struct CallCase {
    const char* name;
    journal::Tag kind;
    int32_t value; // the argument, or the beacon's type
    int32_t payload;
    const char* statement;
};

void PrintTo(const CallCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr CallCase kCalls[] = {
    {"Power", journal::Tag::SetPower, 3, 0, "power 3"},
    {"Brake", journal::Tag::SetBrake, 7, 0, "brake 7"},
    {"ReverserBack", journal::Tag::SetReverser, -1, 0, "reverser -1"},
    {"KeyDown", journal::Tag::KeyDown, 8, 0, "key 8 down"},
    {"KeyUp", journal::Tag::KeyUp, 7, 0, "key 7 up"},
    {"BeaconWithPayload", journal::Tag::SetBeaconData, 703, 1, "beacon 703 1"},
    {"BeaconWithoutPayload", journal::Tag::SetBeaconData, 701, 0, "beacon 701"},
    {"BeaconNegativePayload", journal::Tag::SetBeaconData, 702, -25000, "beacon 702 -25000"},
};

class JournalStatements : public testing::TestWithParam<CallCase> { };

TEST_P(JournalStatements, ReadBackAsTheSameCall)
{
    const CallCase& c = GetParam();
    journal::Call call;
    call.kind = c.kind;
    call.value = c.value;
    call.beacon = BeaconReport{c.value, 0, 0, c.payload};
    SessionStart session{true, false};
    ScenarioEvent event;
    ASSERT_TRUE(journalEvent(call, session, event));
    EXPECT_EQ(event.label, c.statement);

    Scenario scenario;
    ScenarioError error;
    ASSERT_TRUE(parseScenario("at 1s " + event.label + "\nuntil 2s\n", "t.scenario", scenario, error)) << error.message;
    ASSERT_EQ(scenario.events.size(), 1u);
    const ScenarioEvent& read = scenario.events[0];
    EXPECT_EQ(read.kind, event.kind);
    EXPECT_EQ(read.number, event.number);
    EXPECT_EQ(read.value, event.value);
    EXPECT_EQ(read.label, event.label);
}

INSTANTIATE_TEST_SUITE_P(Journal, JournalStatements, testing::ValuesIn(kCalls),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JournalStatements, PanelChangeReadsBackAsThePanelStatement)
{
    const ScenarioEvent event = panelEvent(journal::ArrayChange{248, 2});
    Scenario scenario;
    ScenarioError error;
    ASSERT_TRUE(parseScenario(event.label + "\nuntil 2s\n", "t.scenario", scenario, error)) << error.message;
    ASSERT_EQ(scenario.events.size(), 1u);
    EXPECT_EQ(scenario.events[0].kind, EventKind::Panel);
    EXPECT_EQ(scenario.events[0].number, 248);
    EXPECT_EQ(scenario.events[0].value, 2);
}

// The session's first Load and Initialize start it; a later Load is a reload
// with its Initialize, a later Initialize alone a restart.
TEST(JournalStatements, StartsReloadsAndRestartsAreTold)
{
    const struct {
        journal::Tag kind;
        const char* statement; // empty: none
    } calls[] = {
        {journal::Tag::Load, ""},
        {journal::Tag::Initialize, ""},
        {journal::Tag::Initialize, "restart"},
        {journal::Tag::Load, "reload"},
        {journal::Tag::Initialize, ""},
        {journal::Tag::Initialize, "restart"},
        {journal::Tag::HornBlow, ""},
        {journal::Tag::Elapse, ""},
    };
    SessionStart session;
    for (size_t k = 0; k < std::size(calls); ++k) {
        journal::Call call;
        call.kind = calls[k].kind;
        ScenarioEvent event;
        const bool said = journalEvent(call, session, event);
        EXPECT_EQ(said ? event.label : std::string(), calls[k].statement) << "call " << k;
    }
}

} // namespace
