/* A host built as a program of Microsoft's toolchain would be: the MSVC ABI,
 * no C runtime, the x87 control word as such a program starts (0x27f, 53-bit
 * precision) or as given, and MainCircuit.dll bound through an import
 * library. Every export is called through mc_checked_call, which checks what
 * the Windows x64 convention asks of a callee; Elapse must also hand its
 * record's address back in RAX.
 *
 * Usage: msvc_host trace X87_CONTROL_WORD TRACE_FILE [MXCSR]
 *          runs the journeys of journeys.h on the MainCircuit.dll beside it
 *          and writes their trace (trace-full: with every line of the
 *          needle probes)
 *        msvc_host stub X87_CONTROL_WORD
 *          against the misbehaving stub DLL: every fault must be caught
 * Exit status: 0 fine, 2 usage or file error, 3 a broken calling convention,
 * 4 a stub fault not caught as it should be. */
#include <stddef.h>
#include <stdint.h>

#include "journeys.h"

#define KERNEL32 __declspec(dllimport)
KERNEL32 void* GetStdHandle(uint32_t which);
KERNEL32 int WriteFile(void* file, const void* bytes, uint32_t count, uint32_t* written, void* overlapped);
KERNEL32 void* CreateFileA(const char* name, uint32_t access, uint32_t share, void* security, uint32_t disposition,
    uint32_t attributes, void* templateFile);
KERNEL32 int CloseHandle(void* handle);
KERNEL32 void ExitProcess(uint32_t code);
KERNEL32 char* GetCommandLineA(void);
KERNEL32 uint32_t GetModuleFileNameA(void* module, char* name, uint32_t size);
KERNEL32 uint32_t SetErrorMode(uint32_t mode);

/* The module's sixteen exports, with this host's own records. */
#define MODULE_API __declspec(dllimport)
MODULE_API void Load(void);
MODULE_API void Dispose(void);
MODULE_API int32_t GetPluginVersion(void);
MODULE_API void SetVehicleSpec(void);
MODULE_API void Initialize(void);
MODULE_API McHandles Elapse(McTrainState state, int32_t* panel, int32_t* sound);
MODULE_API void SetPower(int32_t notch);
MODULE_API void SetBrake(int32_t notch);
MODULE_API void SetReverser(int32_t position);
MODULE_API void KeyDown(int32_t key);
MODULE_API void KeyUp(int32_t key);
MODULE_API void HornBlow(void);
MODULE_API void DoorOpen(void);
MODULE_API void DoorClose(void);
MODULE_API void SetSignal(void);
MODULE_API void SetBeaconData(McBeacon beacon);

_Static_assert(sizeof(McTrainState) == 40, "TrainState is 40 bytes");
_Static_assert(offsetof(McTrainState, time) == 12, "time at 12");
_Static_assert(sizeof(McHandles) == 16, "HandleSet is 16 bytes");
_Static_assert(sizeof(McBeacon) == 16, "BeaconReport is 16 bytes");

typedef struct {
    uint32_t violations;
    uint32_t unused;
    uint64_t rax;
} McCallCheck;

uint64_t mc_checked_call(uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4, const void* function, McCallCheck* check);

/* One name per bit of McCallCheck.violations; the last is checked here, not in the thunk. */
static const char* const kViolationNames[] = {"RBX", "RBP", "RSI", "RDI", "R12", "R13", "R14", "R15", "XMM6", "XMM7",
    "XMM8", "XMM9", "XMM10", "XMM11", "XMM12", "XMM13", "XMM14", "XMM15", "stack pointer", "direction flag",
    "MXCSR control bits", "x87 control word", "RAX (the record's address)"};
enum { kResultPointerViolation = 22, kViolationCount = 23 };

static const char* const kExportNames[kMcExportCount]
    = {"Load", "Dispose", "GetPluginVersion", "SetVehicleSpec", "Initialize", "Elapse", "SetPower", "SetBrake",
        "SetReverser", "KeyDown", "KeyUp", "HornBlow", "DoorOpen", "DoorClose", "SetSignal", "SetBeaconData"};

/* Taken at run time: the address of an imported function is read from the import table. */
static const void* exports[kMcExportCount];

static void bindExports(void)
{
    exports[kMcLoad] = (const void*)&Load;
    exports[kMcDispose] = (const void*)&Dispose;
    exports[kMcGetPluginVersion] = (const void*)&GetPluginVersion;
    exports[kMcSetVehicleSpec] = (const void*)&SetVehicleSpec;
    exports[kMcInitialize] = (const void*)&Initialize;
    exports[kMcElapse] = (const void*)&Elapse;
    exports[kMcSetPower] = (const void*)&SetPower;
    exports[kMcSetBrake] = (const void*)&SetBrake;
    exports[kMcSetReverser] = (const void*)&SetReverser;
    exports[kMcKeyDown] = (const void*)&KeyDown;
    exports[kMcKeyUp] = (const void*)&KeyUp;
    exports[kMcHornBlow] = (const void*)&HornBlow;
    exports[kMcDoorOpen] = (const void*)&DoorOpen;
    exports[kMcDoorClose] = (const void*)&DoorClose;
    exports[kMcSetSignal] = (const void*)&SetSignal;
    exports[kMcSetBeaconData] = (const void*)&SetBeaconData;
}

/* Without a C runtime the compiler's own block copies land here. */
void* memcpy(void* to, const void* from, size_t count)
{
    unsigned char* out = (unsigned char*)to;
    const unsigned char* in = (const unsigned char*)from;
    while (count-- > 0)
        *out++ = *in++;
    return to;
}

void* memset(void* to, int value, size_t count)
{
    unsigned char* out = (unsigned char*)to;
    while (count-- > 0)
        *out++ = (unsigned char)value;
    return to;
}

/* Floating point without a C runtime: the linker asks for this symbol. */
int _fltused = 0;

static void writeText(uint32_t stream, const char* text)
{
    uint32_t length = 0;
    uint32_t written = 0;
    while (text[length] != 0)
        ++length;
    WriteFile(GetStdHandle(stream), text, length, &written, NULL);
}

#define kStdOut ((uint32_t)-11)
#define kStdErr ((uint32_t)-12)

static void fail(const char* first, const char* second, uint32_t code)
{
    writeText(kStdErr, "msvc_host: ");
    writeText(kStdErr, first);
    writeText(kStdErr, second);
    writeText(kStdErr, "\n");
    ExitProcess(code);
}

static void setX87ControlWord(uint16_t word)
{
    __asm__ volatile("fldcw %0" : : "m"(word));
}

static void setMxcsr(uint32_t value)
{
    __asm__ volatile("ldmxcsr %0" : : "m"(value));
}

/* Names the rules a call broke, e.g. "RBX XMM7". */
static void describeViolations(uint32_t violations, McLine* line)
{
    int32_t bit;
    line->length = 0;
    line->text[0] = 0;
    for (bit = 0; bit < kViolationCount; ++bit) {
        if (violations & (1u << bit)) {
            mcAppendText(line, line->length > 0 ? ", " : "");
            mcAppendText(line, kViolationNames[bit]);
        }
    }
}

static uint32_t callExport(int32_t which, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4, uint64_t* rax)
{
    McCallCheck check;
    *rax = mc_checked_call(a1, a2, a3, a4, exports[which], &check);
    return check.violations;
}

/* A call in a journey: any broken rule ends the run. */
static uint64_t journeyCall(int32_t which, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4)
{
    uint64_t rax = 0;
    uint32_t violations = callExport(which, a1, a2, a3, a4, &rax);
    if (which == kMcElapse && rax != a1)
        violations |= 1u << kResultPointerViolation;
    if (violations != 0) {
        McLine names;
        describeViolations(violations, &names);
        writeText(kStdErr, "msvc_host: ");
        writeText(kStdErr, kExportNames[which]);
        fail(" broke the Windows x64 calling convention: ", names.text, 3);
    }
    return rax;
}

typedef struct {
    char folder[1024]; /* the program's folder, with its separator */
    void* trace;
    char buffer[65536];
    uint32_t buffered;
} Host;

static int32_t hostCall(void* context, int32_t exportIndex, int32_t value)
{
    const uint64_t rax = journeyCall(exportIndex, (uint64_t)(uint32_t)value, 0, 0, 0);
    (void)context;
    return exportIndex == kMcGetPluginVersion ? (int32_t)(uint32_t)rax : 0;
}

/* A record larger than 8 bytes goes by the address of a copy the caller made. */
static void hostBeacon(void* context, McBeacon beacon)
{
    McBeacon copy = beacon;
    (void)context;
    journeyCall(kMcSetBeaconData, (uint64_t)(uintptr_t)&copy, 0, 0, 0);
}

/* The returned record too: its address goes first, in RCX, and comes back in RAX. */
static McHandles hostElapse(void* context, McTrainState state, int32_t* panel, int32_t* sound)
{
    McTrainState copy = state;
    McHandles result = {-1, -1, -1, -1};
    (void)context;
    journeyCall(kMcElapse, (uint64_t)(uintptr_t)&result, (uint64_t)(uintptr_t)&copy, (uint64_t)(uintptr_t)panel,
        (uint64_t)(uintptr_t)sound);
    return result;
}

static void hostWriteIni(void* context, const char* fileName, const char* text)
{
    Host* host = (Host*)context;
    McLine path;
    void* file;
    uint32_t length = 0;
    uint32_t written = 0;
    path.length = 0;
    mcAppendText(&path, host->folder);
    mcAppendText(&path, fileName);
    file = CreateFileA(path.text, 0x40000000 /* GENERIC_WRITE */, 0, NULL, 2 /* CREATE_ALWAYS */, 0x80, NULL);
    if (file == (void*)(intptr_t)-1)
        fail("cannot write ", path.text, 2);
    while (text[length] != 0)
        ++length;
    WriteFile(file, text, length, &written, NULL);
    CloseHandle(file);
}

static void flushTrace(Host* host)
{
    uint32_t written = 0;
    if (host->buffered > 0
        && (!WriteFile(host->trace, host->buffer, host->buffered, &written, NULL) || written != host->buffered))
        fail("cannot write the trace", "", 2);
    host->buffered = 0;
}

static void hostWriteTrace(void* context, const char* text, int32_t length)
{
    Host* host = (Host*)context;
    int32_t i;
    if (host->buffered + (uint32_t)length > sizeof host->buffer)
        flushTrace(host);
    for (i = 0; i < length; ++i)
        host->buffer[host->buffered++] = text[i];
}

/* The command line's words after the program's name, split at blanks; a word may be quoted. */
static int32_t splitArguments(char* line, char** words, int32_t most)
{
    int32_t count = -1; /* the program's own name comes first */
    while (*line != 0 && count < most) {
        char* word;
        while (*line == ' ' || *line == '\t')
            ++line;
        if (*line == 0)
            break;
        if (*line == '"') {
            word = ++line;
            while (*line != 0 && *line != '"')
                ++line;
        } else {
            word = line;
            while (*line != 0 && *line != ' ' && *line != '\t')
                ++line;
        }
        if (*line != 0)
            *line++ = 0;
        if (count >= 0)
            words[count] = word;
        ++count;
    }
    return count < 0 ? 0 : count;
}

static uint32_t parseHex(const char* text)
{
    uint32_t value = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    if (*text == 0)
        fail("not a hexadecimal number: ", text, 2);
    for (; *text != 0; ++text) {
        const char c = *text;
        const uint32_t digit = c >= '0' && c <= '9' ? (uint32_t)(c - '0')
            : c >= 'a' && c <= 'f'                  ? (uint32_t)(c - 'a' + 10)
            : c >= 'A' && c <= 'F'                  ? (uint32_t)(c - 'A' + 10)
                                                    : 16u;
        if (digit > 15)
            fail("not a hexadecimal number: ", text, 2);
        value = value * 16 + digit;
    }
    return value;
}

static int sameText(const char* a, const char* b)
{
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

static Host host;
static int32_t panel[kMcPanelSize];
static int32_t sound[kMcPanelSize];

static void runJourneys(const char* traceFile, int32_t expandProbes)
{
    McHost calls;
    uint32_t length = GetModuleFileNameA(NULL, host.folder, sizeof host.folder);
    while (length > 0 && host.folder[length - 1] != '\\' && host.folder[length - 1] != '/')
        --length;
    host.folder[length] = 0;
    host.trace = CreateFileA(traceFile, 0x40000000, 0, NULL, 2, 0x80, NULL);
    if (host.trace == (void*)(intptr_t)-1)
        fail("cannot create ", traceFile, 2);
    calls.context = &host;
    calls.call = hostCall;
    calls.beacon = hostBeacon;
    calls.elapse = hostElapse;
    calls.writeIni = hostWriteIni;
    calls.writeTrace = hostWriteTrace;
    mcRunAllJourneys(&calls, panel, sound, expandProbes);
    flushTrace(&host);
    CloseHandle(host.trace);
}

/* Against the stub: each fault, chosen through SetPower, must show as
 * exactly its own violation, and the well-behaved call as none. */
static void checkStub(void)
{
    int32_t fault;
    int32_t missed = 0;
    for (fault = 0; fault <= kViolationCount; ++fault) {
        McTrainState state = {0.0, 0.0f, 0, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
        McHandles result;
        uint64_t rax = 0;
        uint32_t violations;
        const uint32_t expected = fault == 0 ? 0u : 1u << (fault - 1);
        McLine line;
        journeyCall(kMcSetPower, (uint64_t)fault, 0, 0, 0);
        violations = callExport(kMcElapse, (uint64_t)(uintptr_t)&result, (uint64_t)(uintptr_t)&state,
            (uint64_t)(uintptr_t)panel, (uint64_t)(uintptr_t)sound, &rax);
        if (rax != (uint64_t)(uintptr_t)&result)
            violations |= 1u << kResultPointerViolation;
        line.length = 0;
        mcAppendText(&line, "fault ");
        mcAppendInt(&line, fault);
        mcAppendText(&line, fault == 0 ? " (none)" : " (");
        mcAppendText(&line, fault == 0 ? "" : kViolationNames[fault - 1]);
        mcAppendText(&line, fault == 0 ? "" : ")");
        if (violations == expected) {
            mcAppendText(&line, fault == 0 ? ": no violation reported\n" : ": caught\n");
            writeText(kStdOut, line.text);
        } else {
            McLine names;
            describeViolations(violations, &names);
            mcAppendText(&line, ": reported as [");
            mcAppendText(&line, names.text);
            mcAppendText(&line, "]\n");
            writeText(kStdErr, line.text);
            ++missed;
        }
    }
    if (missed != 0)
        fail("the call check missed stub faults", "", 4);
    writeText(kStdOut, "every fault of the stub caught\n");
}

void hostMain(void)
{
    char* words[4];
    const int32_t count = splitArguments(GetCommandLineA(), words, 4);
    SetErrorMode(0x0001 | 0x0002 | 0x8000); /* no error dialogs under Wine */
    bindExports();
    if (count == 2 && sameText(words[0], "stub")) {
        setX87ControlWord((uint16_t)parseHex(words[1]));
        checkStub();
    } else if ((count == 3 || count == 4) && (sameText(words[0], "trace") || sameText(words[0], "trace-full"))) {
        setX87ControlWord((uint16_t)parseHex(words[1]));
        if (count >= 4)
            setMxcsr(parseHex(words[3]));
        runJourneys(words[2], sameText(words[0], "trace-full"));
    } else {
        fail("usage: msvc_host trace|trace-full X87_CONTROL_WORD TRACE_FILE [MXCSR] | msvc_host stub X87_CONTROL_WORD",
            "", 2);
    }
    ExitProcess(0);
}
