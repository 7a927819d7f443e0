// operator new through the test's hook, ahead of the library's.
#include "allocation_hook.h"

#include <cstdlib>
#include <new>

namespace allocation_hook {

// Constant-initialized, so allocations made by static constructors before main already find a null
// hook and pass straight through.
std::atomic<Hook> hook{nullptr};

namespace {

// An alignment of 0 stands for a plain malloc. The hook runs inside this call, so a hook that
// itself uses operator new comes back here and is called again, without end unless it guards
// against that.
void* allocate(std::size_t size, std::size_t alignment = 0) {
  // Loaded once, so the null test and the call use the same pointer even if another thread clears
  // the hook in between.
  const Hook watching = hook.load();
  // The hook gets the size as requested, before 0 becomes 1 and before rounding.
  if (watching != nullptr && !watching(size)) throw std::bad_alloc();
  // malloc(0) may return null, which would be taken for a failure below.
  if (size == 0) size = 1;
  // aligned_alloc wants a multiple of the alignment: 40 bytes at 32 become 71 / 32 * 32 = 64.
  void* memory = alignment == 0 ? std::malloc(size)
                                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

// Only std::bad_alloc becomes null; anything else a hook throws meets noexcept and ends the
// program.
void* allocateOrNull(std::size_t size, std::size_t alignment = 0) noexcept {
  try {
    return allocate(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace
}  // namespace allocation_hook

using allocation_hook::allocate;
using allocation_hook::allocateOrNull;

// Every form, so that each allocation and its release take the same pair.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, static_cast<std::size_t>(alignment));
}
// free takes memory from both malloc and aligned_alloc, and ignores null, so no form of delete
// needs the size or alignment.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
