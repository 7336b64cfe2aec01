// The texts of a data set kept compactly: handle names and the string pool live in blocks that never move,
// addressed by 32-bit references, so that a delivery of half a million articles costs little beyond its text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "afx/CString.h"
#include "material/store/MatMemory.h"

// Memory in 4-byte words from 64 KB blocks; a reference (never 0) stays valid until Clear.
class CMatWords
{
public:
    static constexpr uint32_t BlockWords = 16384;
    static constexpr int OffsetBits = 14;

    uint32_t Alloc(size_t words);
    uint32_t* At(uint32_t ref) const
    {
        return m_blocks[ref >> OffsetBits] + (ref & (BlockWords - 1));
    }
    void Clear();
    // See CMatBlocks::ReleaseSpare and Expect.
    void ReleaseSpare() { m_store.ReleaseSpare(); }
    void Expect(size_t bytes) { m_store.Expect(bytes); }

private:
    std::vector<uint32_t*> m_blocks;
    CMatBlocks m_store{BlockWords * sizeof(uint32_t)}; // the blocks of BlockWords
    std::vector<std::unique_ptr<uint32_t[]>> m_long;   // the blocks of single long texts
    size_t m_current = 0; // the block small requests are taken from
    size_t m_used = BlockWords;
};

// A text as the pool keeps it: one byte per character when every character fits, else UTF-16. Null for "no text".
class CMatText
{
public:
    CMatText() = default;
    CMatText(const void* data, uint32_t length, bool wide) : m_p(data), m_len(length), m_wide(wide) {}
    explicit operator bool() const { return m_p != nullptr; }
    size_t size() const { return m_len; }
    bool empty() const { return m_len == 0; }
    char16_t operator[](size_t i) const
    {
        return m_wide ? static_cast<const char16_t*>(m_p)[i] : static_cast<const unsigned char*>(m_p)[i];
    }
    std::u16string str() const;
    // Into a buffer that the caller reuses; the view is valid while the buffer is.
    std::u16string_view View(std::u16string& buffer) const;
    CString String() const { return CString(str()); }
    bool operator==(std::u16string_view text) const;

private:
    const void* m_p = nullptr;
    uint32_t m_len = 0;
    bool m_wide = false;
};

// The string pool: texts by index (from 1), each rewritable in place by a text no longer than it.
class CMatStringPool
{
public:
    CMatStringPool() { m_refs.push_back(0); }
    uint32_t Add(std::u16string_view text);
    CMatText Text(uintptr_t index) const;
    // Writes a text over the index's text when it is no longer; false (nothing written) otherwise or when the
    // index names no text.
    bool Rewrite(uintptr_t index, std::u16string_view text);
    // The text as UTF-16 with a closing zero, kept so from now on; null when the index names no text.
    const char16_t* Wide(uintptr_t index);
    size_t Size() const { return m_refs.size() - 1; }
    void Reserve(size_t count) { MatReserveLarge(m_refs, m_refs.size() + count); }
    void Clear();
    void ReleaseSpare() { m_words.ReleaseSpare(); }
    void Expect(size_t bytes) { m_words.Expect(bytes); }

private:
    static constexpr uint32_t WideFlag = 0x80000000u;
    uint32_t Store(std::u16string_view text, bool wide);
    MatLargeVector<uint32_t> m_refs; // [0] is "no text"
    CMatWords m_words;
};

// Handle names by serial and by text. A text finds the handle it was given to last; a handle keeps the name it
// was given last, so that a renamed or dropped handle leaves the other's lookups as they were.
class CMatNameIndex
{
public:
    // The name of a serial, zero-terminated, or null.
    const char16_t* Name(uint32_t serial) const;
    bool Find(std::u16string_view text, uint32_t& serial) const;
    // The serial takes the name, and the name finds the serial.
    void Set(uint32_t serial, std::u16string_view text);
    // The serial the text finds; a text that finds none is given to the serial (added tells).
    uint32_t FindOrSet(std::u16string_view text, uint32_t serial, bool& added)
    {
        return FindOrSet(text, HashOf(text), serial, added);
    }
    // The same for a caller that has the text's hash (HashOf) from before.
    uint32_t FindOrSet(std::u16string_view text, uint32_t hash, uint32_t serial, bool& added);
    // Starts reading the slot where the search of the text of that hash begins, for a caller that looks it up after
    // other work; the hash is given back, so that the text is hashed once.
    uint32_t Prefetch(std::u16string_view text) const;
    static uint32_t HashOf(std::u16string_view text);
    // The name no longer finds the serial when it found it.
    void Unfind(std::u16string_view text, uint32_t serial);
    void Drop(uint32_t serial);
    size_t Count() const { return m_nCount; }
    void Reserve(size_t names);
    void Clear();
    void ReleaseSpare() { m_words.ReleaseSpare(); }
    void Expect(size_t bytes) { m_words.Expect(bytes); }
    // Every named serial in rising order with its name.
    template <class F>
    void ForEach(F f) const
    {
        for (uint32_t s = 0; s < m_bySerial.size(); ++s)
            if (m_bySerial[s])
                f(s, TextOf(m_bySerial[s]));
    }

private:
    struct Slot
    {
        uint32_t text = 0; // reference of the text, 0 for an empty slot
        uint32_t serial = 0;
    };
    std::u16string_view TextOf(uint32_t ref) const;
    size_t SlotOf(std::u16string_view text) const; // the slot holding the text, or the empty one it would take
    void Grow(size_t capacity);
    uint32_t StoreText(uint32_t serial, std::u16string_view text); // the text kept under the serial; its ref
    MatLargeVector<uint32_t> m_bySerial;
    MatLargeVector<Slot> m_slots;
    size_t m_nUsed = 0;  // slots in use
    size_t m_nCount = 0; // serials with a name
    CMatWords m_words;
};
