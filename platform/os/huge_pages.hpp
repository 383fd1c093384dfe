#pragma once
// Asks the kernel to back a large buffer that is about to be written with
// transparent huge pages. Each first touch of a 4 KiB page costs a page
// fault, and in a virtual machine a fault costs more than writing the page:
// a 50 MB directory text paid about 12,500 of them on every load. A 2 MiB
// page takes one. Only the whole 2 MiB pages inside the range are advised,
// so nothing outside it becomes resident; where huge pages are off, or the
// advice is refused, nothing changes but the speed.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace morvane::os {

inline void advise_huge_pages(void* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto from = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (from + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (from + size) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace morvane::os
