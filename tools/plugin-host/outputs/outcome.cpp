/*
 * Boils a run down to one outcome with its times and reason, and writes it as a line that can be
 * read back. watchOutcome takes the frames in order and adds up times in the OutcomeWatch;
 * endOutcome follows the last frame, ends the stuck watch and picks the outcome, burnt before
 * stuck before warned. outcomeLine and parseOutcomeLine share one field order and must change
 * together.
 */
#include "tools/plugin-host/outputs/outcome.h"

#include <algorithm>

#include "tools/plugin-host/outputs/states.h"
#include "tools/plugin-host/text/formats.h"

void watchOutcome(OutcomeWatch& watch, const FrameRecord& frame)
{
    watchFrame(watch.stuck, frame, watch.frames++);
    RunOutcome& result = watch.result;
    for (size_t i = 0; i < kMaxUnits; ++i)
        if (frame.deadUnits & (1u << i))
            result.deadMs[i] += frame.delta;
    const bool leadInDead = (frame.deadUnits & 1u) != 0;
    // Set only in the frame where the leading unit's bit falls, so it holds the latest exit.
    if (watch.leadInDead && !leadInDead)
        watch.leadLeftDead = frame.time;
    watch.leadInDead = leadInDead;

    // Traction cut while the driver asks for power: with the power off, no circuit need be ready.
    const bool cut = tractionState(frame) == kTractionCut && frame.handlesIn.power > 0;
    if (cut)
        result.noTractionMs += frame.delta;
    if (cut && !watch.cut)
        watch.cutSince = frame.time;
    // The wait runs from the later of the cut and the exit, so time spent inside the dead section
    // does not count. Cut at 20000 ms, out at 26000 and traction back at 26800 gives 800, not
    // 6800. Taking the power off ends the wait as well.
    if (!cut && watch.cut)
        result.lateMs = std::max<int64_t>(result.lateMs, frame.time - std::max(watch.cutSince, watch.leadLeftDead));
    watch.cut = cut;
}

RunOutcome endOutcome(OutcomeWatch& watch, bool unitsShown, const CauseWatch* causes)
{
    RunOutcome result = watch.result;
    // Traction still cut at the end waits on to the end.
    if (watch.cut && watch.stuck.started)
        result.lateMs
            = std::max<int64_t>(result.lateMs, watch.stuck.last.time - std::max(watch.cutSince, watch.leadLeftDead));
    endWatch(watch.stuck);
    // The times gathered so far are still returned; only the verdict stays open.
    if (!unitsShown) {
        result.outcome = Outcome::Unknown;
        return result;
    }
    std::vector<StuckUnit>& found = watch.stuck.found;
    if (causes) {
        // Must come before the choice below, which copies `why`, `routeFix` and `cause` out of the
        // unit.
        for (StuckUnit& unit : found)
            diagnose(unit, *causes);
        for (size_t i = 0; i < static_cast<size_t>(causes->unitCount); ++i)
            result.offsets += (i == 0 ? "" : ",") + numberText(causes->offsets[i]);
    }
    // A burnt unit is named even when another was found stuck before it; otherwise the first one
    // found is.
    const auto burnt
        = std::find_if(found.begin(), found.end(), [](const StuckUnit& u) { return u.hold == UnitHold::AcSideBurnt; });
    const StuckUnit* named = burnt != found.end() ? &*burnt : found.empty() ? nullptr : &found.front();
    if (named) {
        result.outcome = burnt != found.end() ? Outcome::Burnt : Outcome::Stuck;
        result.unit = named->unit + 1;
        result.location = named->since.location;
        result.time = named->since.time;
        result.label = named->label;
        result.why = named->why + (named->routeFix.empty() ? "" : " Fix: " + named->routeFix);
        result.cause = named->cause;
        return result;
    }
    // A warning outranks a slow run: lateMs stays in the result but no longer decides the word.
    const CellWarning warning = causes ? firstCellWarning(*causes) : CellWarning{};
    if (!warning.text.empty()) {
        result.outcome = Outcome::Warned;
        result.label = "supply taken inside a dead section";
        result.why = warning.text;
        result.cause = warning.cause;
    } else {
        // A wait of exactly 1000 ms is still clean.
        result.outcome = result.lateMs > kTractionBackMs ? Outcome::Slow : Outcome::Clean;
    }
    return result;
}

const char* outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Clean:
        return "clean";
    case Outcome::Slow:
        return "slow";
    case Outcome::Stuck:
        return "stuck";
    case Outcome::Burnt:
        return "burnt";
    case Outcome::Failed:
        return "failed";
    case Outcome::Warned:
        return "warned";
    case Outcome::Unknown:
        break;
    }
    return "unknown";
}

namespace {

// A text field of the outcome line holds no tab or line end.
std::string oneField(std::string text)
{
    // A tab or line end inside a text would shift or cut the fields when the line is read back.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

std::vector<std::string_view> splitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t begin = 0;
    while (true) {
        const size_t end = line.find('\t', begin);
        // Empty fields are kept, so the count is the number of tabs plus one. The views point into
        // `line`, which must outlive them.
        fields.push_back(line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos)
            return fields;
        begin = end + 1;
    }
}

} // namespace

std::string outcomeLine(const RunOutcome& o)
{
    std::string line = outcomeName(o.outcome);
    // Fields 1 to 8, after the name in field 0; the dead times take 3 to 6, the unit 7 and the
    // time 8.
    for (const int64_t value :
        {o.noTractionMs, o.lateMs, o.deadMs[0], o.deadMs[1], o.deadMs[2], o.deadMs[3], int64_t{o.unit}, o.time}) {
        line += '\t';
        appendInt(line, value);
    }
    line += '\t';
    appendFixed(line, o.location, 3);
    line += '\t' + oneField(o.label) + '\t' + oneField(o.why) + '\t' + oneField(o.cause) + '\t' + oneField(o.offsets)
        + '\n';
    return line;
}

bool parseOutcomeLine(std::string_view line, RunOutcome& o)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    const std::vector<std::string_view> f = splitTabs(line);
    // One name, eight whole numbers, the location and four texts make 14. A wrong count leaves `o`
    // untouched; past this point it is reset, so a false result can leave it partly filled.
    if (f.size() != 14)
        return false;
    o = RunOutcome{};
    bool named = false;
    // "failed" is not among these, so a line with that word is refused.
    for (const Outcome outcome :
        {Outcome::Clean, Outcome::Slow, Outcome::Stuck, Outcome::Burnt, Outcome::Unknown, Outcome::Warned})
        if (f[0] == outcomeName(outcome)) {
            o.outcome = outcome;
            named = true;
        }
    bool read = named && readNumber(f[1], o.noTractionMs) && readNumber(f[2], o.lateMs) && readNumber(f[7], o.unit)
        && readNumber(f[8], o.time) && readNumber(f[9], o.location);
    // The unit follows in field 7, so these indexes hold only while kMaxUnits is 4.
    for (size_t i = 0; i < kMaxUnits; ++i)
        read = read && readNumber(f[3 + i], o.deadMs[i]);
    o.label = f[10];
    o.why = f[11];
    o.cause = f[12];
    o.offsets = f[13];
    return read;
}
