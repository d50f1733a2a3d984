// What a frame's panel and handles say about the train, as the summary and
// the timeline show it. A larger value is the more notable state.
#pragma once

#include <cstdint>

#include "tools/plugin-host/replay/replay.h"

enum : int32_t { kTractionAvailable, kTractionNeutral, kTractionCut };
enum : int32_t { kBreakersClosed, kBreakersMixed, kBreakersOpen };
enum : int32_t { kLineRelayPickedUp, kLineRelayDropped };
enum : int32_t { kSelectorsDc, kSelectorsMixed, kSelectorsAc };
enum : int32_t { kSupplyNone, kSupplyDc, kSupplyAc };

template <int32_t index> int32_t panelValue(const FrameRecord& frame)
{
    constexpr int32_t slot = panelSlot(index);
    static_assert(slot >= 0, "not a panel index the module writes");
    return frame.panel[static_cast<size_t>(slot)];
}

// Cut when the driver's reverser is out of neutral and comes back as 0.
inline int32_t tractionState(const FrameRecord& frame)
{
    if (frame.handlesIn.reverser == 0)
        return kTractionNeutral;
    return frame.handlesOut.reverser == frame.handlesIn.reverser ? kTractionAvailable : kTractionCut;
}

inline int32_t breakerState(const FrameRecord& frame)
{
    const int32_t code = panelValue<cab::kBreakerState>(frame);
    return code == 1 ? kBreakersClosed : code == 2 ? kBreakersOpen : kBreakersMixed;
}

inline int32_t lineRelayState(const FrameRecord& frame)
{
    return panelValue<cab::kLineRelayDropped>(frame) != 0 ? kLineRelayDropped : kLineRelayPickedUp;
}

// The steady part of each changeover lamp says that every selector stands in its system.
inline int32_t selectorState(const FrameRecord& frame)
{
    if (panelValue<cab::kAcLamp>(frame) & 1)
        return kSelectorsAc;
    if (panelValue<cab::kDcLamp>(frame) & 1)
        return kSelectorsDc;
    return kSelectorsMixed;
}

// The supply the cab meters show: the lit meter, and its needle as the voltage.
inline int32_t supplyShown(const FrameRecord& frame)
{
    if (panelValue<cab::kAcMeterLamp>(frame) != 0 && panelValue<cab::kAcNeedle>(frame) > 0)
        return kSupplyAc;
    if (panelValue<cab::kDcMeterLamp>(frame) != 0 && panelValue<cab::kDcNeedle>(frame) > 0)
        return kSupplyDc;
    return kSupplyNone;
}

inline int32_t lineVoltageShown(const FrameRecord& frame)
{
    const int32_t supply = supplyShown(frame);
    return supply == kSupplyAc ? panelValue<cab::kAcNeedle>(frame)
        : supply == kSupplyDc  ? panelValue<cab::kDcNeedle>(frame)
                               : 0;
}

// A unit's state as its lanes show it, from the frame's units; -1 for a unit
// that the frame's run does not have.
enum : int32_t { kUnitBreakerClosed, kUnitBreakerOpen };
enum : int32_t { kUnitSelectorDc, kUnitSelectorAc };
enum : int32_t { kUnitTwoReady, kUnitOneReady, kUnitNoneReady };

inline int32_t unitBreakerState(const FrameRecord& frame, size_t unit)
{
    if (unit >= frame.unitCount)
        return -1;
    return frame.units[unit].breakerClosed ? kUnitBreakerClosed : kUnitBreakerOpen;
}

inline int32_t unitSelectorState(const FrameRecord& frame, size_t unit)
{
    if (unit >= frame.unitCount)
        return -1;
    return frame.units[unit].selectorDc ? kUnitSelectorDc : kUnitSelectorAc;
}

inline int32_t unitReadyState(const FrameRecord& frame, size_t unit)
{
    if (unit >= frame.unitCount)
        return -1;
    const int32_t ready = frame.units[unit].readyCircuits;
    return ready >= 2 ? kUnitTwoReady : ready == 1 ? kUnitOneReady : kUnitNoneReady;
}

// The supply the route gives a unit's pantograph: none while it carries no voltage.
inline int32_t unitSupply(const FrameRecord& frame, size_t unit)
{
    if (unit >= frame.unitCount)
        return -1;
    const UnitState& state = frame.units[unit];
    return state.lineVoltage <= 0 ? kSupplyNone : state.sectionAc == 0 ? kSupplyDc : kSupplyAc;
}

inline int32_t unitVoltage(const FrameRecord& frame, size_t unit)
{
    return unit < frame.unitCount ? frame.units[unit].lineVoltage : 0;
}
