// One mapping from the Effects tab's stored colour fields to filter values,
// for the conversion chain, the preview and the effect pass alike. Each is
// monotonic over the slider's travel and gives exactly 1 at the neutral
// position; a field still 0 means the slider was never moved.
//   contrast:   stored slider/100 (0..1, 0.5 neutral)  -> 2·stored   (0..2)
//   saturation: stored slider/100 (0..3, 1.5 neutral)  -> stored/1.5 (0..2)
//   gamma:      stored slider/10  (0..10, 5 neutral)   -> 10^((stored-5)/5) (0.1..10)
#pragma once

#include <cmath>

namespace orv::colour_map {

inline double contrast_value(double stored) { return stored == 0.0 ? 1.0 : 2.0 * stored; }
inline double saturation_value(double stored) { return stored == 0.0 ? 1.0 : stored / 1.5; }
inline double gamma_value(double stored) { return stored == 0.0 ? 1.0 : std::pow(10.0, (stored - 5.0) / 5.0); }
// The neutral positions, where each value is exactly 1.
inline bool contrast_neutral(double stored) { return stored == 0.0 || stored == 0.5; }
inline bool saturation_neutral(double stored) { return stored == 0.0 || stored == 1.5; }
inline bool gamma_neutral(double stored) { return stored == 0.0 || stored == 5.0; }

}  // namespace orv::colour_map
