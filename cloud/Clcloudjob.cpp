/*
 * Gives the base job an exact-name kind check and an Execute that only returns 1.
 */
#include "cloud/Clcloudjob.h"

#include <cstring>

// A null className matches nothing.
bool IsClassName(const char* className, const char* own) { return className && std::strcmp(className, own) == 0; }

bool clCloudJob::IsKindOf(const char* className) const { return IsClassName(className, "clCloudJob"); }

DWORD clCloudJob::Execute() { return 1; }
