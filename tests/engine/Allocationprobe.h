// The largest single allocation made through operator new while a probe is
// armed: a test's check that a reader holds a bounded buffer, not a file.
#pragma once
#include <cstddef>

void ArmAllocationProbe();
// The largest size asked for since the probe was armed; disarms it.
size_t DisarmAllocationProbe();
