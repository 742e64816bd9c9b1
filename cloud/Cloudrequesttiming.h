// How long one cloud request may take. A service that answers slowly enough,
// or never finishes an answer, must not hold a run: each request has an
// overall deadline, and after the request is sent it must keep a minimum pace
// (so many bytes in each window of time) or it fails as timed out. The same
// window is given to WinHTTP as its own time-outs.
//
// The production values are compiled in; a test shortens them for its own
// scope with clScopedCloudRequestTiming.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <cstdint>

struct CLOUD_REQUEST_TIMING {
  // Overall bound of a request, to which the time its known bytes need at
  // the minimum pace is added (a large download gets the time it needs).
  DWORD DeadlineMs;
  // The slowest pace a request may keep, measured over windows of RateWindowMs:
  // a window that brings fewer than MinBytesPerSecond * RateWindowMs / 1000
  // bytes ends the request. A window of 0 sets no pace and no WinHTTP
  // time-outs.
  DWORD MinBytesPerSecond;
  DWORD RateWindowMs;
};

// The result of a request that ran out of time (its deadline or its pace).
constexpr DWORD kCloudRequestTimedOut = ERROR_WINHTTP_TIMEOUT;

CLOUD_REQUEST_TIMING GetCloudRequestTiming();
const CLOUD_REQUEST_TIMING& GetProductionCloudRequestTiming();

// Test hook: the timing of the requests started while it lives; the timing
// before it comes back when it ends.
class clScopedCloudRequestTiming {
 public:
  explicit clScopedCloudRequestTiming(const CLOUD_REQUEST_TIMING& timing);
  ~clScopedCloudRequestTiming();
  clScopedCloudRequestTiming(const clScopedCloudRequestTiming&) = delete;
  clScopedCloudRequestTiming& operator=(const clScopedCloudRequestTiming&) = delete;

 private:
  CLOUD_REQUEST_TIMING previous_;
};
