// Arena of a data set: 32 KB blocks, exact-size reuse of given-back records, separate blocks for large requests.
#include "material/store/MatArena.h"

#include <cstdint>
#include <cstring>

void* CMatArena::Alloc(size_t size, bool align)
{
    if (size == 0)
        size = 4;
    if (size > BlockSize) {
        m_large.emplace_back(new char[size]());
        return m_large.back().get();
    }
    for (auto it = m_free.lower_bound(size); it != m_free.end() && it->first == size; ++it) {
        if (align && (reinterpret_cast<std::uintptr_t>(it->second) & 3) != 0)
            continue;
        void* p = it->second;
        m_free.erase(it);
        std::memset(p, 0, size);
        return p;
    }
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it) {
        size_t start = align ? (it->used + 3) & ~size_t(3) : it->used;
        if (start + size < BlockLimit) {
            it->used = start + size;
            return it->mem.get() + start;
        }
    }
    Block block;
    block.mem.reset(new char[BlockSize]());
    block.used = size;
    m_blocks.push_back(std::move(block));
    return m_blocks.back().mem.get();
}

void CMatArena::Free(void* p, size_t size)
{
    if (p && size > 0)
        m_free.emplace(size, p);
}

void CMatArena::Clear()
{
    m_blocks.clear();
    m_large.clear();
    m_free.clear();
}

size_t CMatArena::BytesReserved() const
{
    return m_blocks.size() * BlockSize;
}
