// Arena of a data set: 32 KB blocks, exact-size reuse of given-back records, separate blocks for large requests.
#include "material/store/MatArena.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Blocks a request is tried in before a new one is taken, the newest first.
constexpr size_t kBlocksTried = 4;

} // namespace

// A zero-byte request is served as 4 bytes. Larger-than-block requests get a buffer of their own
// in m_large. Otherwise an exact-size record given back earlier is taken first, then room in the
// newest blocks, then a new block.
void* CMatArena::Alloc(size_t size, bool align)
{
    if (size == 0)
        size = 4;
    if (size > BlockSize) {
        m_large.emplace_back(new char[size]());
        return m_large.back().get();
    }
    // Only records of exactly this size qualify: lower_bound finds the first, and the loop stops
    // at the first larger key. With alignment, a record at an address that is not a multiple of 4
    // is passed over.
    for (auto it = m_free.lower_bound(size); it != m_free.end() && it->first == size; ++it) {
        if (align && (reinterpret_cast<std::uintptr_t>(it->second) & 3) != 0)
            continue;
        void* p = it->second;
        m_free.erase(it);
        // A reused record still holds its old contents, so it is zeroed to keep the zero-filled
        // promise.
        std::memset(p, 0, size);
        return p;
    }
    // The newest blocks only: what older ones have left is too little to look for at every request.
    size_t tried = 0;
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend() && tried++ < kBlocksTried; ++it) {
        // With alignment the start is rounded up, e.g. used 10 gives start 12.
        size_t start = align ? (it->used + 3) & ~size_t(3) : it->used;
        // The test is strict: used 32700 plus 64 bytes reaches 32764 and does not fit.
        if (start + size < BlockLimit) {
            it->used = start + size;
            return it->mem + start;
        }
    }
    // The new block counts the request as used, so the request starts at the block's first byte.
    NewBlock(size);
    return m_blocks.back().mem;
}

void CMatArena::NewBlock(size_t used)
{
    Block block;
    block.mem = static_cast<char*>(m_store.Take());
    std::memset(block.mem, 0, BlockSize);
    block.used = used;
    m_blocks.push_back(block);
}

void CMatArena::Free(void* p, size_t size)
{
    if (p && size > 0)
        m_free.emplace(size, p);
}

uint32_t CMatArena::AllocRef(size_t size)
{
    // Sizes are rounded up to whole words: 5 becomes 8, and 0 becomes 4.
    size = (size == 0 ? 4 : size + 3) & ~size_t(3);
    if (size > BlockSize) {
        // A large reference is the high bit plus the index in m_large, so the index must stay
        // below that bit.
        if (m_large.size() >= LargeRef)
            throw std::bad_alloc();
        m_large.emplace_back(new char[size]());
        return LargeRef | static_cast<uint32_t>(m_large.size() - 1);
    }
    auto it = m_freeRefs.find(size);
    if (it != m_freeRefs.end()) {
        const uint32_t ref = it->second;
        m_freeRefs.erase(it);
        std::memset(Words(ref), 0, size);
        return ref;
    }
    // Block index shifted by 13 bits, plus the word offset, plus 1 so that no reference is 0.
    // Block 2 at byte 40 gives (2<<13)+10+1 = 16395, which Words splits back after subtracting 1.
    auto refOf = [](size_t block, size_t start) {
        if (block >= (size_t(LargeRef) >> BlockWordBits) - 1)
            throw std::bad_alloc();
        return static_cast<uint32_t>((block << BlockWordBits) + start / 4 + 1);
    };
    const size_t oldest = m_blocks.size() > kBlocksTried ? m_blocks.size() - kBlocksTried : 0;
    for (size_t i = m_blocks.size(); i-- > oldest;) {
        Block& b = m_blocks[i];
        const size_t start = (b.used + 3) & ~size_t(3);
        if (start + size < BlockLimit) {
            b.used = start + size;
            return refOf(i, start);
        }
    }
    // The reference is formed before the block exists, so refOf can throw before a block is taken.
    const uint32_t ref = refOf(m_blocks.size(), 0);
    NewBlock(size);
    return ref;
}

void CMatArena::FreeRef(uint32_t ref, size_t size)
{
    // Rounded as AllocRef rounds, so a later request of the same byte count finds it by key.
    if (ref && size > 0)
        m_freeRefs.emplace((size + 3) & ~size_t(3), ref);
}

// Every address and reference handed out before becomes invalid.
void CMatArena::Clear()
{
    m_blocks.clear();
    m_store.Clear();
    m_large.clear();
    m_free.clear();
    m_freeRefs.clear();
}

size_t CMatArena::BytesReserved() const
{
    return m_blocks.size() * BlockSize;
}
