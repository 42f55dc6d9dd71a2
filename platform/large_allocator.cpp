/*
 * Maps whole 2 MB pages straight from the system and unmaps them again. FreeLarge recomputes the
 * mapped length from the byte count, so it needs the count given to AllocateLarge.
 */
#include "platform/large_allocator.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

namespace {

constexpr std::size_t kPage = std::size_t{2} << 20;

std::size_t Rounded(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

}  // namespace

void* AllocateLarge(std::size_t bytes) {
    const std::size_t size = Rounded(bytes);
    // One spare page to align the start; the unused ends go back at once.
    void* raw = ::mmap(nullptr, size + kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kPage - 1) / kPage * kPage;
    // For 4 MB, 6 MB are mapped; a start 0.5 MB past a boundary loses 1.5 MB in front and 0.5 MB
    // behind.
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + size + kPage;
    if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* p, std::size_t bytes) {
    if (p != nullptr) ::munmap(p, Rounded(bytes));
}

}  // namespace platform
