// Cell values of the component-state matrix and its solo backup.
//
// The tables store plain int32_t cells (they are saved as digits and may hold
// any value a restored state carries), so the enumerators are compared and
// stored through cellValue().
#pragma once

#include <cstdint>

enum class CellState : int32_t
{
    On = 1,         // component is active
    Off = -1,       // component is muted
    LockedOn = 2,   // active and locked
    LockedOff = -2  // muted and locked
};

constexpr int32_t cellValue (CellState s) noexcept { return static_cast<int32_t> (s); }

// A component takes part in the remix when its diagonal cell is On or LockedOn.
constexpr bool cellIsActive (int32_t cell) noexcept { return cell > 0; }

constexpr bool cellIsLocked (int32_t cell) noexcept
{
    return cell == cellValue (CellState::LockedOn) || cell == cellValue (CellState::LockedOff);
}

// A cell brought back from the solo backup. The backup remembers whether the
// component was on or off; whether it is locked is what its lock control says
// now. A component locked or unlocked while soloing keeps that lock, and
// takes only the on/off of the saved cell. Cells whose lock did not change
// come back exactly as saved.
constexpr int32_t cellFromBackup (int32_t current, int32_t saved) noexcept
{
    const bool lockedNow = cellIsLocked (current);
    if (lockedNow == cellIsLocked (saved))
        return saved;
    if (lockedNow)
        return cellValue (cellIsActive (saved) ? CellState::LockedOn : CellState::LockedOff);
    return cellValue (cellIsActive (saved) ? CellState::On : CellState::Off);
}
