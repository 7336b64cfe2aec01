// Large pages for the large arrays of a data set.
#include "material/store/MatMemory.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

void MatAdviseLargePages(const void* p, size_t bytes)
{
    constexpr uintptr_t kLarge = uintptr_t(2) << 20;
    if (!p || bytes < kLarge)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kLarge - 1);
    // Only whole large pages inside the array: the memory around it may be another's. A kernel that does not
    // offer them leaves the advice unheard, which costs nothing but the speed.
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

namespace {

constexpr size_t kRun = size_t(2) << 20;

size_t SmallPageSize()
{
    static const size_t page = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<size_t>(p) : size_t(4096);
    }();
    return page;
}

// The mapping of a large array: its bytes rounded up to small pages.
size_t MappedBytes(size_t bytes)
{
    const size_t page = SmallPageSize();
    return (bytes + page - 1) & ~(page - 1);
}

// Runs are taken once a data set holds that much in blocks of one kind: below it, the memory of a run not filled
// yet would be much against what the data set holds.
constexpr size_t kRunsFrom = size_t(16) << 20;

// A run of memory on a large page boundary, or null.
void* MapRun()
{
    void* p = ::mmap(nullptr, 2 * kRun, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t begin = (at + kRun - 1) & ~(kRun - 1);
    if (begin > at)
        ::munmap(p, begin - at);
    if (begin + kRun < at + 2 * kRun)
        ::munmap(reinterpret_cast<void*>(begin + kRun), at + 2 * kRun - (begin + kRun));
    ::madvise(reinterpret_cast<void*>(begin), kRun, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(begin);
}

} // namespace

void* MatLargeAlloc(size_t bytes)
{
    if (bytes < kRun)
        return ::operator new(bytes);
    const size_t mapped = MappedBytes(bytes);
    void* p = ::mmap(nullptr, mapped + kRun, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t begin = (at + kRun - 1) & ~(kRun - 1);
    if (begin > at)
        ::munmap(p, begin - at);
    const uintptr_t end = at + mapped + kRun;
    if (begin + mapped < end)
        ::munmap(reinterpret_cast<void*>(begin + mapped), end - (begin + mapped));
    return reinterpret_cast<void*>(begin);
}

void MatLargeFree(void* p, size_t bytes)
{
    if (!p)
        return;
    if (bytes < kRun)
        ::operator delete(p);
    else
        ::munmap(p, MappedBytes(bytes));
}

void* CMatBlocks::Take()
{
    if (m_pNext && m_pNext + m_nBlock <= m_pEnd) {
        void* p = m_pNext;
        m_pNext += m_nBlock;
        ++m_nTaken;
        return p;
    }
    if ((m_bRunsNow || m_nTaken * m_nBlock >= kRunsFrom) && m_nBlock <= kRun / 8) {
        if (void* run = MapRun()) {
            m_runs.push_back(run);
            m_pNext = static_cast<char*>(run) + m_nBlock;
            m_pEnd = static_cast<char*>(run) + kRun;
            ++m_nTaken;
            return run;
        }
    }
    void* p = ::operator new(m_nBlock);
    m_heap.push_back(p);
    ++m_nTaken;
    return p;
}

void CMatBlocks::Expect(size_t bytes)
{
    if (m_nTaken * m_nBlock + bytes >= kRunsFrom)
        m_bRunsNow = true;
}

void CMatBlocks::ReleaseSpare()
{
    m_bRunsNow = false;
    if (!m_pNext || m_pNext >= m_pEnd)
        return;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (page == 0)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(m_pNext) + page - 1) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_pEnd);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

void CMatBlocks::Clear()
{
    for (void* p : m_heap)
        ::operator delete(p);
    for (void* r : m_runs)
        ::munmap(r, kRun);
    m_heap.clear();
    m_heap.shrink_to_fit();
    m_runs.clear();
    m_runs.shrink_to_fit();
    m_pNext = m_pEnd = nullptr;
    m_nTaken = 0;
    m_bRunsNow = false;
}
