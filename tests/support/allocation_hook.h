#pragma once

#include <atomic>
#include <cstddef>

// Every form of operator new of a test program that links these objects goes
// through one function, which a test may watch or make fail.
namespace allocation_hook {

// Sees each allocation's size before it is made; false makes it fail
// (std::bad_alloc, or nullptr for the nothrow forms). None: every allocation
// is made.
using Hook = bool (*)(std::size_t size);
extern std::atomic<Hook> hook;

// Sets the hook while it lives, then none.
class Watch {
 public:
  explicit Watch(Hook watching) { hook = watching; }
  ~Watch() { hook = nullptr; }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
};

}  // namespace allocation_hook
