// Arena of a data set: memory for value arrays and structure records, released only when the data set is cleared.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

class CMatArena
{
public:
    static constexpr size_t BlockSize = 32768;
    // A block hands out memory while its used size plus the request stays below this mark.
    static constexpr size_t BlockLimit = 32764;

    CMatArena() = default;
    CMatArena(const CMatArena&) = delete;
    CMatArena& operator=(const CMatArena&) = delete;

    // Zero-filled memory of the size. A request beyond one block gets a block of its own, so a large structure
    // cell or value array is never refused. With alignment the memory starts on a 4-byte boundary.
    void* Alloc(size_t size, bool align);
    // Gives a record back; a later request of exactly that size reuses it.
    void Free(void* p, size_t size);
    void Clear();

    size_t BlockCount() const { return m_blocks.size(); }
    size_t LargeCount() const { return m_large.size(); }
    size_t FreeCount() const { return m_free.size(); }
    size_t BytesReserved() const;

private:
    struct Block
    {
        std::unique_ptr<char[]> mem;
        size_t used = 0;
    };
    std::vector<Block> m_blocks; // the newest block is tried first
    std::vector<std::unique_ptr<char[]>> m_large;
    std::multimap<size_t, void*> m_free;
};
