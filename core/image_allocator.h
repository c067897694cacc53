#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace tarvek {

// Maps the big images with their pages populated in one go: the blank fill of the 4 MB main-flash
// image otherwise takes a thousand separate page faults, which dominates a one-shot conversion.
template <class T>
struct ImageAllocator {
  using value_type = T;
  static constexpr size_t kMapThreshold = size_t{1} << 20;

  ImageAllocator() = default;
  template <class U>
  ImageAllocator(const ImageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kMapThreshold) return static_cast<T*>(::operator new(bytes));
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }

  void deallocate(T* p, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (bytes < kMapThreshold) {
      ::operator delete(p);
    } else {
      ::munmap(p, bytes);
    }
  }

  template <class U>
  bool operator==(const ImageAllocator<U>&) const noexcept {
    return true;
  }
};

using ImageBytes = std::vector<uint8_t, ImageAllocator<uint8_t>>;

}  // namespace tarvek
