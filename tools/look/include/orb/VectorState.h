// The processor's wide vector registers, as the looks' 128-bit loops need them.
//
// Code that uses AVX and returns without clearing the registers' upper halves
// (some of what Qt's painter runs does) leaves every later 128-bit SSE
// instruction waiting on those stale halves: a loop over a frame then runs
// several times slower, depending only on what painted before it. Each of the
// looks' SSE loops over a frame calls clearUpperVectorState() first.
#pragma once

namespace orb {

// Whether the processor and the system support AVX and AVX2 (the system
// saving the wide registers included). Checked once.
bool cpuHasAvx();
bool cpuHasAvx2();

// Clears the upper halves of the wide vector registers (vzeroupper) when the
// processor has them; nothing otherwise. Changes no value an SSE loop uses.
void clearUpperVectorState();

} // namespace orb
