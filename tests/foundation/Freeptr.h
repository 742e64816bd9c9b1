#pragma once
// Owner for buffers that the foundation encoders return (freed with free()).
#include <cstdlib>
#include <memory>

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using FreePtr = std::unique_ptr<T, FreeDeleter>;
