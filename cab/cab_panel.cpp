#include "cab/cab_panel.h"

#include "cab/needle_pow.h"
#include "circuit/timers.h"

using namespace cab;

namespace {

struct MeterLayout {
    int32_t lamp;
    int32_t digitsOn;
    int32_t firstDigit; // most significant of three positions
    int32_t needle;
    int32_t lastDigitsModulus; // the last position shows D mod this
    int32_t refreshWithoutDelay; // refresh timer after a refresh with the needle easing off
};

constexpr MeterLayout kDcMeter{kDcMeterLamp, kDcDigitsOn, kDcDigitFirst, kDcNeedle, 10, 350};
constexpr MeterLayout kAcMeter{kAcMeterLamp, kAcDigitsOn, kAcDigitFirst, kAcNeedle, 100, 0};

void blankDigits(int32_t* panel, const MeterLayout& meter)
{
    for (int32_t position = 0; position < 3; ++position)
        panel[meter.firstDigit + position] = kBlank;
}

// The digits show the needle as it stood before the refresh; leading
// positions of small readings stay dark, the first position is not clipped.
void showDigits(int32_t* panel, const MeterLayout& meter, int32_t needle)
{
    const int32_t m = meter.lastDigitsModulus;
    panel[meter.firstDigit + 2] = needle % m;
    panel[meter.firstDigit + 1] = needle < m ? kBlank : (needle / m) % 10;
    panel[meter.firstDigit] = needle < 10 * m ? kBlank : needle / (10 * m);
}

// Moves the needle part of the way to the target: the step is the distance
// raised to 1 - ease/780, so a large ease creeps and an ease of 0 lands.
void easeNeedle(int32_t* panel, int32_t index, int32_t needle, int32_t target, int32_t ease)
{
    const int64_t diff = static_cast<int64_t>(needle) - target; // any panel value may come back
    if (diff == 0)
        return;
    const float exponent = -(static_cast<float>(ease) / 780.0f);
    const double base = static_cast<double>(diff < 0 ? -diff : diff);
    const double step = needlePow(base, static_cast<double>(exponent)) * base;
    const double moved = diff > 0 ? needle - step : step + needle;
    panel[index] = static_cast<int32_t>(moved);
}

void updateMeter(int32_t* panel, const MeterLayout& meter, bool meterDelay, bool indication, bool digitsOn,
    int32_t& refreshTimer, int32_t& easeTimer, int32_t target)
{
    if (!indication) {
        panel[meter.needle] = 0;
        panel[meter.lamp] = 0;
        panel[meter.digitsOn] = 0;
        blankDigits(panel, meter);
        return;
    }
    if (refreshTimer >= 0) {
        panel[meter.lamp] = 1;
        return;
    }
    const int32_t needle = panel[meter.needle];
    panel[meter.digitsOn] = digitsOn ? 1 : 0;
    if (digitsOn)
        showDigits(panel, meter, needle);
    else
        blankDigits(panel, meter);
    const int32_t ease = easeTimer < 0 ? 0 : easeTimer;
    if (meterDelay) {
        easeNeedle(panel, meter.needle, needle, target, ease);
        refreshTimer = 350;
        easeTimer = ease == 0 ? 2250 : ease;
    } else {
        panel[meter.needle] = target;
        easeTimer = 0;
        refreshTimer = meter.refreshWithoutDelay;
    }
    panel[meter.lamp] = 1;
}

} // namespace

void updateCabPanel(MainCircuit& circuit, const CabOptions& options, CabMeterTimers& timers, int32_t* panel)
{
    const int32_t frameDelta = *circuit.frameDeltaRef;

    // Lamps blink in the first half of every second of simulation time.
    const int32_t blinkPhase = circuit.trainStateRef->time % 1000 < 500 ? 2 : 0;

    // A lamp is lit steady once every selector stands in its system, and
    // blinks while the guidance value asks for the system that is selected.
    const int32_t guidance = readPanel(panel, options.changeoverGuidanceIndex);
    circuit.dcLampOut = (guidance == 1 && !circuit.acSelected ? blinkPhase : 0) + (circuit.allSelectorsDc ? 1 : 0);
    circuit.acLampOut = (guidance == 2 && circuit.acSelected ? blinkPhase : 0) + (circuit.allSelectorsAc ? 1 : 0);

    const bool acDigitsOn = circuit.acIndication && circuit.lineVoltmeter < 16000;
    const bool dcDigitsOn = circuit.dcIndication && circuit.lineVoltmeter < 800;

    const int32_t breakerStateCode = circuit.allBreakersClosedOut + 2 * circuit.allBreakersOpenOut;
    panel[kBreakerNotAllClosed] = breakerStateCode != 1 ? 1 : 0;
    panel[kBreakerState] = breakerStateCode;
    panel[kLineRelayDropped] = circuit.anyLineRelayOff ? 1 : 0;
    panel[kAcLamp] = circuit.acLampOut;
    panel[kDcLamp] = circuit.dcLampOut;

    countDown(timers.acMeterRefreshTimer, frameDelta);
    countDown(timers.acMeterEaseTimer, frameDelta);
    countDown(timers.dcMeterEaseTimer, frameDelta);
    countDown(timers.dcMeterRefreshTimer, frameDelta);

    if (options.acDcMeters) {
        updateMeter(panel, kDcMeter, options.meterDelay, circuit.dcIndication, dcDigitsOn, timers.dcMeterRefreshTimer,
            timers.dcMeterEaseTimer, circuit.lineVoltmeter);
        updateMeter(panel, kAcMeter, options.meterDelay, circuit.acIndication, acDigitsOn, timers.acMeterRefreshTimer,
            timers.acMeterEaseTimer, circuit.lineVoltmeter);
    } else {
        // One common reading on both needles, AC scaled down to the DC range.
        int32_t reading = 0;
        if (circuit.acIndication)
            reading = circuit.lineVoltmeter / 22000 * 1650;
        if (circuit.dcIndication)
            reading = circuit.lineVoltmeter;
        panel[kAcNeedle] = reading;
        panel[kDcNeedle] = reading;
    }

    // The code display shows 1 8 3 with its lamp at 83 while no unit's line relay is picked up.
    if (circuit.anyLineRelayOn) {
        panel[kCodeLamp] = 105;
        panel[kCodeFirst] = 0;
        panel[kCodeFirst + 1] = kBlank;
        panel[kCodeFirst + 2] = kBlank;
    } else {
        panel[kCodeLamp] = 83;
        panel[kCodeFirst] = 1;
        panel[kCodeFirst + 1] = 8;
        panel[kCodeFirst + 2] = 3;
    }
}
