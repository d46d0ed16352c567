#pragma once

#include <algorithm>
#include <cmath>

/** Whether actual lies within tolerance, relative to expected, of expected. */
inline bool closeRelative (double actual, double expected, double tolerance)
{
    return std::abs (actual - expected) <= tolerance * std::max (std::abs (expected), 1e-300);
}
