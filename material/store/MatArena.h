// Arena of a data set: memory for value arrays and structure records, released only when the data set is cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "afx/AfxTypes.h"
#include "material/store/MatMemory.h"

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
    // The same for records named by a 32-bit reference (never 0) instead of an address, aligned to 4 bytes, so
    // that a table can keep them in a word beside each key.
    uint32_t AllocRef(size_t size);
    DWORD* Words(uint32_t ref) const
    {
        if (ref & LargeRef)
            return reinterpret_cast<DWORD*>(m_large[ref & ~LargeRef].get());
        const uint32_t r = ref - 1;
        return reinterpret_cast<DWORD*>(m_blocks[r >> BlockWordBits].mem) + (r & (BlockSize / 4 - 1));
    }
    void FreeRef(uint32_t ref, size_t size);
    void Clear();

    size_t BlockCount() const { return m_blocks.size(); }
    size_t LargeCount() const { return m_large.size(); }
    size_t FreeCount() const { return m_free.size() + m_freeRefs.size(); }
    size_t BytesReserved() const;
    // See CMatBlocks::ReleaseSpare.
    void ReleaseSpare() { m_store.ReleaseSpare(); }
    void Expect(size_t bytes) { m_store.Expect(bytes); }

private:
    static constexpr uint32_t LargeRef = 0x80000000u;
    static constexpr int BlockWordBits = 13; // 32 KB of 4-byte words
    struct Block
    {
        char* mem = nullptr; // of m_store
        size_t used = 0;
    };
    // A new block of zeros, appended.
    void NewBlock(size_t used);
    std::vector<Block> m_blocks; // the newest block is tried first
    CMatBlocks m_store{BlockSize};
    std::vector<std::unique_ptr<char[]>> m_large;
    std::multimap<size_t, void*> m_free;
    std::multimap<size_t, uint32_t> m_freeRefs;
};
