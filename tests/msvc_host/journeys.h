/* The journeys that the host built for the Microsoft ABI (host.c, C, no C
 * runtime) and the Linux driver (linux_driver.cpp) both drive through the
 * module, and the trace they both write: the same calls in the same order,
 * the same bytes out. Plain C that compiles as C++ too; the records are the
 * hosts' own. */
#ifndef MC_MSVC_HOST_JOURNEYS_H
#define MC_MSVC_HOST_JOURNEYS_H

#include <stdint.h>

/* The exports, in the order of the module's .def file. */
enum {
    kMcLoad,
    kMcDispose,
    kMcGetPluginVersion,
    kMcSetVehicleSpec,
    kMcInitialize,
    kMcElapse,
    kMcSetPower,
    kMcSetBrake,
    kMcSetReverser,
    kMcKeyDown,
    kMcKeyUp,
    kMcHornBlow,
    kMcDoorOpen,
    kMcDoorClose,
    kMcSetSignal,
    kMcSetBeaconData,
    kMcExportCount
};

/* The layouts of the host's records, declared here rather than taken from the module. */
typedef struct {
    double location;
    float speed;
    int32_t time;
    float further[6];
} McTrainState;

typedef struct {
    int32_t brake;
    int32_t power;
    int32_t reverser;
    int32_t extraValue;
} McHandles;

typedef struct {
    int32_t type;
    int32_t unused1;
    int32_t unused2;
    int32_t payload;
} McBeacon;

enum { kMcPanelSize = 256, kMcFirstTracedPanel = 60, kMcLastTracedPanel = 83 };

/* What a journey does between frames: an export with one value, a panel
 * value set by another part of the host, or a beacon. */
enum { kMcCallExport, kMcSetPanel, kMcPassBeacon };

typedef struct {
    int32_t atMs; /* at the first frame at or after this time, or -1: */
    double atMetres; /* at the first frame at or beyond this location */
    int32_t action;
    int32_t what; /* export, panel index or beacon type */
    int32_t value; /* its argument, panel value or beacon payload */
} McEvent;

typedef struct {
    const char* name;
    const char* trainIni; /* MainCircuit.ini for this journey */
    double metresPerSecond;
    int32_t durationMs;
    const McEvent* events;
    int32_t eventCount;
    /* Non-zero: before every frame the host puts the DC needle back to 0 and
     * passes a beacon 702 with a voltage of its own, so that each refresh
     * eases the needle up from 0 by a new distance; the trace then holds one
     * digest of the journey's lines instead of the lines. */
    int32_t probeNeedles;
} McRoute;

typedef struct {
    const char* name;
    const int32_t* frameMs; /* repeated in turn */
    int32_t count;
} McFramePattern;

static const char* const kMcCabOptionsIni = "[Index]\nPPwr=2\nTimsADCg=248\n[Meter]\nDelay=1\nACDC=1\n";

#define MC_AT_MS(ms, action, what, value)                                                                              \
    {                                                                                                                  \
        ms, 0.0, action, what, value                                                                                   \
    }
#define MC_AT_METRES(metres, action, what, value)                                                                      \
    {                                                                                                                  \
        -1, metres, action, what, value                                                                                \
    }

/* Two units leave DC through a dead section into AC at the wayside's command. */
static const McEvent kMcDcToAcEvents[] = {
    MC_AT_MS(0, kMcSetPanel, 2, 1),
    MC_AT_MS(0, kMcCallExport, kMcSetReverser, 1),
    MC_AT_MS(0, kMcCallExport, kMcSetPower, 3),
    MC_AT_MS(500, kMcSetPanel, 248, 1),
    MC_AT_METRES(300.0, kMcPassBeacon, 701, 0),
    MC_AT_METRES(320.0, kMcPassBeacon, 703, 1),
    MC_AT_METRES(340.0, kMcPassBeacon, 704, 0),
    MC_AT_METRES(340.0, kMcSetPanel, 248, 2),
    MC_AT_METRES(350.0, kMcPassBeacon, 701, 0),
    MC_AT_MS(15000, kMcCallExport, kMcHornBlow, 0),
    MC_AT_MS(16000, kMcCallExport, kMcDoorOpen, 0),
    MC_AT_MS(16100, kMcCallExport, kMcDoorClose, 0),
    MC_AT_MS(17000, kMcCallExport, kMcSetSignal, 3),
};

/* One unit, started in AC, changes back to DC; the driver confirms with key
 * 7, notches off and on, and the route lowers the DC supply to 1500 V. */
static const McEvent kMcAcToDcEvents[] = {
    MC_AT_MS(0, kMcSetPanel, 2, 1),
    MC_AT_MS(0, kMcCallExport, kMcSetReverser, 1),
    MC_AT_MS(0, kMcCallExport, kMcSetPower, 2),
    MC_AT_MS(0, kMcCallExport, kMcSetBrake, 0),
    MC_AT_METRES(250.0, kMcPassBeacon, 701, 0),
    MC_AT_METRES(270.0, kMcPassBeacon, 703, 0),
    MC_AT_METRES(285.0, kMcPassBeacon, 704, 1),
    MC_AT_METRES(300.0, kMcPassBeacon, 701, 0),
    MC_AT_METRES(380.0, kMcCallExport, kMcKeyDown, 7),
    MC_AT_METRES(382.0, kMcCallExport, kMcKeyUp, 7),
    MC_AT_MS(24000, kMcCallExport, kMcSetPower, 0),
    MC_AT_MS(26000, kMcCallExport, kMcSetPower, 4),
    MC_AT_METRES(560.0, kMcPassBeacon, 702, 1500),
};

/* Four units: two dead sections on DC, then DC to AC and back, the reverser
 * to neutral and forward again in between. */
static const McEvent kMcFourUnitsEvents[] = {
    MC_AT_MS(0, kMcSetPanel, 2, 1),
    MC_AT_MS(0, kMcCallExport, kMcSetReverser, 1),
    MC_AT_MS(0, kMcCallExport, kMcSetPower, 1),
    MC_AT_METRES(150.0, kMcPassBeacon, 701, 0),
    MC_AT_METRES(190.0, kMcPassBeacon, 701, 0),
    MC_AT_METRES(400.0, kMcPassBeacon, 701, 0),
    MC_AT_METRES(420.0, kMcPassBeacon, 703, 2),
    MC_AT_METRES(440.0, kMcPassBeacon, 704, 0),
    MC_AT_METRES(440.0, kMcSetPanel, 248, 2),
    MC_AT_METRES(460.0, kMcPassBeacon, 701, 0),
    MC_AT_MS(30000, kMcCallExport, kMcSetReverser, 0),
    MC_AT_MS(31000, kMcCallExport, kMcSetReverser, 1),
    MC_AT_METRES(900.0, kMcPassBeacon, 701, 0),
    MC_AT_METRES(920.0, kMcPassBeacon, 703, 0),
    MC_AT_METRES(940.0, kMcPassBeacon, 704, 1),
    MC_AT_METRES(940.0, kMcSetPanel, 248, 1),
    MC_AT_METRES(960.0, kMcPassBeacon, 701, 0),
};

/* One unit on DC through a dead section and back to the line voltage: the
 * needle falls to 0 and eases up again. */
static const McEvent kMcDcDeadSectionEvents[] = {
    MC_AT_MS(0, kMcSetPanel, 2, 1),
    MC_AT_MS(0, kMcCallExport, kMcSetReverser, 1),
    MC_AT_MS(0, kMcCallExport, kMcSetPower, 5),
    MC_AT_METRES(200.0, kMcPassBeacon, 701, 0),
    MC_AT_METRES(240.0, kMcPassBeacon, 701, 0),
    MC_AT_MS(20000, kMcCallExport, kMcSetBrake, 2),
    MC_AT_MS(20000, kMcCallExport, kMcSetPower, 0),
};

#define MC_COUNT(array) ((int32_t)(sizeof(array) / sizeof((array)[0])))

/* One unit creeping along on DC for two hours, its pantograph past the
 * start's section mark after a minute, with the host's needles and voltages
 * (probeNeedles). */
static const McEvent kMcNeedleProbeEvents[] = {
    MC_AT_MS(0, kMcSetPanel, 2, 1),
    MC_AT_MS(0, kMcCallExport, kMcSetReverser, 1),
};

/* In this order each journey starts where the one before left the module's
 * section memory: DC, AC, DC, DC, DC. */
static const McRoute kMcRoutes[] = {
    {"dc-to-ac", "[unit]\nUnitCount=2\nPanDist1=60.0\nPanDist2=160.0\n", 16.5, 40000, kMcDcToAcEvents,
        MC_COUNT(kMcDcToAcEvents), 0},
    {"ac-to-dc", "[unit]\nUnitCount=1\nPanDist1=25.0\n", 20.0, 36000, kMcAcToDcEvents, MC_COUNT(kMcAcToDcEvents), 0},
    {"four-units", "[unit]\nUnitCount=4\nPanDist1=60.0\nPanDist2=160.0\nPanDist3=260.0\nPanDist4=360.0\n", 25.0, 60000,
        kMcFourUnitsEvents, MC_COUNT(kMcFourUnitsEvents), 0},
    {"dc-dead-section", "[unit]\nUnitCount=1\nPanDist1=60.0\n", 12.0, 32000, kMcDcDeadSectionEvents,
        MC_COUNT(kMcDcDeadSectionEvents), 0},
    {"needle-probe", "[unit]\nUnitCount=1\nPanDist1=60.0\n", 1.0, 7200000, kMcNeedleProbeEvents,
        MC_COUNT(kMcNeedleProbeEvents), 1},
};

static const int32_t kMc10Ms[] = {10};
static const int32_t kMc31Ms[] = {31};
static const int32_t kMc50Ms[] = {50};
static const int32_t kMcMixedMs[] = {10, 17, 23, 31, 37, 44, 50, 13, 29, 41};

static const McFramePattern kMcFramePatterns[] = {
    {"10 ms", kMc10Ms, MC_COUNT(kMc10Ms)},
    {"31 ms", kMc31Ms, MC_COUNT(kMc31Ms)},
    {"50 ms", kMc50Ms, MC_COUNT(kMc50Ms)},
    {"10 to 50 ms", kMcMixedMs, MC_COUNT(kMcMixedMs)},
};

/* What a host does for the journeys: its calls into the module and its files. */
typedef struct {
    void* context;
    /* A simple export with one integer argument (ignored by those without);
     * returns what the export returns, 0 for those that return nothing. */
    int32_t (*call)(void* context, int32_t exportIndex, int32_t value);
    void (*beacon)(void* context, McBeacon beacon);
    McHandles (*elapse)(void* context, McTrainState state, int32_t* panel, int32_t* sound);
    /* Writes an INI file beside the module. */
    void (*writeIni)(void* context, const char* fileName, const char* text);
    void (*writeTrace)(void* context, const char* text, int32_t length);
} McHost;

typedef struct {
    char text[512];
    int32_t length;
} McLine;

static void mcAppendText(McLine* line, const char* text)
{
    while (*text != 0 && line->length < (int32_t)sizeof(line->text) - 1)
        line->text[line->length++] = *text++;
    line->text[line->length] = 0;
}

static void mcAppendInt(McLine* line, int64_t value)
{
    char digits[24];
    int32_t count = 0;
    uint64_t magnitude = value < 0 ? (uint64_t)0 - (uint64_t)value : (uint64_t)value;
    do {
        digits[count++] = (char)('0' + (int32_t)(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        mcAppendText(line, "-");
    while (count > 0) {
        const char digit[2] = {digits[--count], 0};
        mcAppendText(line, digit);
    }
}

static int mcSameLine(const McLine* a, const McLine* b)
{
    int32_t i;
    if (a->length != b->length)
        return 0;
    for (i = 0; i < a->length; ++i)
        if (a->text[i] != b->text[i])
            return 0;
    return 1;
}

static void mcApplyEvent(const McHost* host, const McEvent* event, int32_t* panel)
{
    if (event->action == kMcSetPanel) {
        panel[event->what] = event->value;
    } else if (event->action == kMcPassBeacon) {
        McBeacon beacon = {event->what, 0, 0, event->value};
        host->beacon(host->context, beacon);
    } else {
        host->call(host->context, event->what, event->value);
    }
}

/* One journey with one frame pattern: a new run, then frames until the
 * journey's time is up. A trace line for every frame whose returned handles
 * or panel outputs differ from the frame before. */
static void mcRunJourney(const McHost* host, const McRoute* route, const McFramePattern* pattern, int32_t* panel,
    int32_t* sound, char* doneEvents, int32_t expandProbes)
{
    McLine line;
    McLine previous;
    int32_t i;
    int32_t frame;
    int32_t time = 0;
    const int32_t digestOnly = route->probeNeedles && !expandProbes;
    uint64_t digest = 14695981039346656037ull; /* FNV-1a */
    uint32_t probe = 2250; /* the host's voltages, from a linear congruential sequence */
    int32_t lines = 0;
    previous.length = 0;
    previous.text[0] = 0;

    host->writeIni(host->context, "MainCircuit.ini", route->trainIni);
    host->call(host->context, kMcSetVehicleSpec, 0);
    host->call(host->context, kMcInitialize, 0);
    for (i = 0; i < kMcPanelSize; ++i) {
        panel[i] = 0;
        sound[i] = 0;
    }
    for (i = 0; i < route->eventCount; ++i)
        doneEvents[i] = 0;

    line.length = 0;
    mcAppendText(&line, "# ");
    mcAppendText(&line, route->name);
    mcAppendText(&line, ", frames of ");
    mcAppendText(&line, pattern->name);
    mcAppendText(&line, "\n");
    host->writeTrace(host->context, line.text, line.length);

    for (frame = 0; time < route->durationMs; ++frame) {
        McTrainState state;
        McHandles handles;
        time += pattern->frameMs[frame % pattern->count];
        state.location = route->metresPerSecond * ((double)time / 1000.0);
        state.speed = (float)(route->metresPerSecond * 3.6);
        state.time = time;
        for (i = 0; i < 6; ++i)
            state.further[i] = 0.0f;
        if (route->probeNeedles) {
            McBeacon voltage = {702, 0, 0, 0};
            probe = probe * 1664525u + 1013904223u;
            voltage.payload = 1201 + (int32_t)((probe >> 8) % 30000u); /* above the DC relays' thresholds */
            panel[75] = 0;
            host->beacon(host->context, voltage);
        }
        for (i = 0; i < route->eventCount; ++i) {
            const McEvent* event = &route->events[i];
            const int due = event->atMs >= 0 ? time >= event->atMs : state.location >= event->atMetres;
            if (!doneEvents[i] && due) {
                doneEvents[i] = 1;
                mcApplyEvent(host, event, panel);
            }
        }
        handles = host->elapse(host->context, state, panel, sound);

        line.length = 0;
        mcAppendInt(&line, handles.brake);
        mcAppendText(&line, ",");
        mcAppendInt(&line, handles.power);
        mcAppendText(&line, ",");
        mcAppendInt(&line, handles.reverser);
        mcAppendText(&line, ",");
        mcAppendInt(&line, handles.extraValue);
        for (i = kMcFirstTracedPanel; i <= kMcLastTracedPanel; ++i) {
            mcAppendText(&line, ",");
            mcAppendInt(&line, panel[i]);
        }
        mcAppendText(&line, "\n");
        if (!mcSameLine(&line, &previous)) {
            McLine stamped;
            stamped.length = 0;
            mcAppendInt(&stamped, frame);
            mcAppendText(&stamped, ",");
            mcAppendInt(&stamped, time);
            mcAppendText(&stamped, ",");
            mcAppendText(&stamped, line.text);
            if (digestOnly) {
                for (i = 0; i < stamped.length; ++i)
                    digest = (digest ^ (uint8_t)stamped.text[i]) * 1099511628211ull;
                ++lines;
            } else {
                host->writeTrace(host->context, stamped.text, stamped.length);
            }
            previous = line;
        }
    }
    if (digestOnly) {
        static const char hex[] = "0123456789abcdef";
        line.length = 0;
        mcAppendText(&line, "# ");
        mcAppendInt(&line, lines);
        mcAppendText(&line, " lines of ");
        mcAppendInt(&line, frame);
        mcAppendText(&line, " frames, FNV-1a 0x");
        for (i = 60; i >= 0; i -= 4) {
            const char digit[2] = {hex[(digest >> i) & 15], 0};
            mcAppendText(&line, digit);
        }
        mcAppendText(&line, "\n");
        host->writeTrace(host->context, line.text, line.length);
    }
}

/* Everything: the cab options, the version, Load, each journey with each
 * frame pattern, Dispose. `expandProbes` writes the lines of the needle
 * probes too, to find where two traces part. */
static void mcRunAllJourneys(const McHost* host, int32_t* panel, int32_t* sound, int32_t expandProbes)
{
    char doneEvents[64];
    McLine line;
    int32_t p;
    int32_t r;
    host->writeIni(host->context, "OLM_CT.ini", kMcCabOptionsIni);
    line.length = 0;
    mcAppendText(&line, "# frame,time_ms,brake,power,reverser,extra,panel 60 to 83; plug-in version ");
    mcAppendInt(&line, host->call(host->context, kMcGetPluginVersion, 0));
    mcAppendText(&line, "\n");
    host->writeTrace(host->context, line.text, line.length);
    host->call(host->context, kMcLoad, 0);
    for (p = 0; p < MC_COUNT(kMcFramePatterns); ++p)
        for (r = 0; r < MC_COUNT(kMcRoutes); ++r)
            mcRunJourney(host, &kMcRoutes[r], &kMcFramePatterns[p], panel, sound, doneEvents, expandProbes);
    host->call(host->context, kMcDispose, 0);
}

#endif
