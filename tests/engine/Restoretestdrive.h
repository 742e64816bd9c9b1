// The restore and snapshot tests' temporary drive: a TempDrive whose letters
// (G to O) stay clear of the other fixtures' drives and of the engine
// fixture's K:.
#pragma once

#include "tests/support/Tempdrive.h"

class RestoreTestDrive : public TempDrive {
 public:
  RestoreTestDrive() : TempDrive(L'G', L'O', L'K') {}
};
