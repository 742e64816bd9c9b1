#include "cloud/Cloudrequesttiming.h"

#include <mutex>

namespace {

// Ten minutes for a reply of unknown length; 1 KiB a second over each minute.
constexpr CLOUD_REQUEST_TIMING kProduction = {10 * 60 * 1000, 1024, 60 * 1000};

std::mutex g_lock;  // requests start on several drives' workers
CLOUD_REQUEST_TIMING g_timing = kProduction;

}  // namespace

CLOUD_REQUEST_TIMING GetCloudRequestTiming() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_timing;
}

const CLOUD_REQUEST_TIMING& GetProductionCloudRequestTiming() { return kProduction; }

clScopedCloudRequestTiming::clScopedCloudRequestTiming(const CLOUD_REQUEST_TIMING& timing) {
  std::lock_guard<std::mutex> hold(g_lock);
  previous_ = g_timing;
  g_timing = timing;
}

clScopedCloudRequestTiming::~clScopedCloudRequestTiming() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_timing = previous_;
}
