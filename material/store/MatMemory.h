// Large arrays of a data set (its tables' pairs and indexes, the names' slots): where a whole large page lies in
// one, the kernel is asked to back it so, because an import of many articles otherwise takes a fault for every
// small page it writes first, and its reads at random places miss the address cache.
#pragma once

#include <cstddef>
#include <vector>

// Asks for large pages within [p, p + bytes); nothing for small arrays.
void MatAdviseLargePages(const void* p, size_t bytes);

// Memory of a large array: from a mapping of its own that starts on a large page, so that the whole large pages of
// an array reserved or filled at once (below) can be advised; small arrays come from the heap. Given back with the
// same size.
void* MatLargeAlloc(size_t bytes);
void MatLargeFree(void* p, size_t bytes);

template <class T>
struct CMatLargeAllocator
{
    using value_type = T;
    CMatLargeAllocator() = default;
    template <class U>
    CMatLargeAllocator(const CMatLargeAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(MatLargeAlloc(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { MatLargeFree(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const CMatLargeAllocator<U>&) const noexcept
    {
        return true;
    }
};

// The arrays of a data set that grow with its keys and names.
template <class T>
using MatLargeVector = std::vector<T, CMatLargeAllocator<T>>;

// std::vector::assign and reserve, the new memory advised before it is written. Only these advise: an array that
// grows an element at a time may leave much of its last large page unused.
template <class T, class A>
void MatAssignLarge(std::vector<T, A>& v, size_t n, const T& value)
{
    if (n > v.capacity()) {
        std::vector<T, A> fresh;
        fresh.reserve(n);
        MatAdviseLargePages(fresh.data(), n * sizeof(T));
        v.swap(fresh);
    }
    v.assign(n, value);
}

template <class T, class A>
void MatReserveLarge(std::vector<T, A>& v, size_t n)
{
    if (n <= v.capacity())
        return;
    std::vector<T, A> fresh;
    fresh.reserve(n);
    MatAdviseLargePages(fresh.data(), n * sizeof(T));
    fresh.insert(fresh.end(), v.begin(), v.end());
    v.swap(fresh);
}

// Blocks of one size for a data set's texts and records. While the data set is small they come from the heap one by
// one; once it has grown large, from runs of large pages, so that a large import faults far fewer pages in. The
// blocks stay where they are until Clear.
class CMatBlocks
{
public:
    explicit CMatBlocks(size_t blockBytes) : m_nBlock(blockBytes) {}
    ~CMatBlocks() { Clear(); }
    CMatBlocks(const CMatBlocks&) = delete;
    CMatBlocks& operator=(const CMatBlocks&) = delete;

    // A new block; its bytes are undefined.
    void* Take();
    // A writer is about to add that many bytes (a large import): when they will take the blocks to the size from
    // which runs are taken, runs are taken from now on, so that the first blocks are not taken one by one in small
    // pages. ReleaseSpare ends it and gives back what the writer left of the current run.
    void Expect(size_t bytes);
    // The memory of the blocks of the current run not handed out yet goes back to the system (a block taken later
    // is faulted in anew), so that a data set keeps no more than it uses once an import is done.
    void ReleaseSpare();
    void Clear();

private:
    size_t m_nBlock;
    size_t m_nTaken = 0;
    bool m_bRunsNow = false;
    std::vector<void*> m_heap; // blocks of their own
    std::vector<void*> m_runs;
    char* m_pNext = nullptr; // the rest of the current run
    char* m_pEnd = nullptr;
};
