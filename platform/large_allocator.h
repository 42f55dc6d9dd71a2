#pragma once
// Memory for large arrays that are filled once and read many times (the
// columns of a loaded data file). Above kLargeBytes the memory comes straight
// from the system, aligned to and advised as 2 MB pages where the system
// offers them: filling tens of megabytes then costs a few dozen page faults
// instead of thousands, which on a virtual machine is most of a file's load
// time. Smaller arrays use the ordinary heap.
#include <cstddef>
#include <new>

namespace platform {

inline constexpr std::size_t kLargeBytes = std::size_t{1} << 20;

// Never null: throws std::bad_alloc like operator new.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* p, std::size_t bytes);

template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBytes) return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(AllocateLarge(bytes));
    }
    void deallocate(T* p, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBytes)
            ::operator delete(p);
        else
            FreeLarge(p, bytes);
    }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const {
        return true;
    }
};

}  // namespace platform
