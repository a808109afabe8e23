#pragma once
// Inside the platform only: buffers of a whole screen's pixels, asked of the
// kernel in 2 MB pages where it hands them out on request (transparent huge
// pages, madvise mode), so that filling one faults a few pages instead of
// thousands: a 1920 x 1080 buffer is 2,025 small pages, each a fault and a
// clear, the largest cost of the first frame after the libraries.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

inline constexpr std::size_t HugePageBytes = std::size_t{2} << 20;

template <typename T>
struct ScreenBufferAllocator {
    using value_type = T;

    ScreenBufferAllocator() = default;
    template <typename U>
    explicit ScreenBufferAllocator(const ScreenBufferAllocator<U>&)
    {
    }

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < HugePageBytes) return static_cast<T*>(::operator new(bytes));
        const std::size_t rounded = (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
        void* memory = std::aligned_alloc(HugePageBytes, rounded);
        if (memory == nullptr) throw std::bad_alloc();
        madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: without huge pages the buffer works the same
        return static_cast<T*>(memory);
    }

    void deallocate(T* memory, std::size_t count)
    {
        if (count * sizeof(T) < HugePageBytes) ::operator delete(memory);
        else std::free(memory);
    }

    // Grown without a value, a buffer of plain pixels is left unwritten, so
    // that its pages are first touched by what fills it.
    template <typename U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* at, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }

    template <typename U>
    bool operator==(const ScreenBufferAllocator<U>&) const
    {
        return true;
    }
};

template <typename T>
using ScreenBuffer = std::vector<T, ScreenBufferAllocator<T>>;
