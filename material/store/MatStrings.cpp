// Compact texts of a data set: word blocks, the string pool and the handle names.
#include "material/store/MatStrings.h"

#include <cstring>
#include <functional>
#include <new>

#include "material/store/MatMemory.h"
#include "material/store/MatScan.h"

namespace {

bool FitsOneByte(std::u16string_view text)
{
    if (MatOrChars(text.data(), text.size()) <= 0xFF) // all characters at once first: mostly they fit
        return true;
    for (char16_t c : text)
        if (c > 0xFF)
            return false;
    return true;
}

} // namespace

uint32_t CMatNameIndex::HashOf(std::u16string_view text)
{
    const size_t h = std::hash<std::u16string_view>{}(text);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// --- Word blocks

uint32_t CMatWords::Alloc(size_t words)
{
    // A request for zero words still takes one, so that every call gets a reference of its own and
    // moves the fill mark.
    if (words == 0)
        words = 1;
    // A reference keeps the block number above the 14 offset bits, so only 2^18 = 262144 blocks
    // can be numbered; one block more throws bad_alloc.
    constexpr size_t maxBlocks = size_t(1) << (32 - OffsetBits);
    auto add = [this](size_t size) {
        if (m_blocks.size() >= maxBlocks)
            throw std::bad_alloc();
        // Blocks of the standard size come from m_store; a longer request gets a block of exactly
        // its size, owned by m_long.
        if (size == BlockWords) {
            m_blocks.push_back(static_cast<uint32_t*>(m_store.Take()));
        } else {
            m_long.emplace_back(new uint32_t[size]);
            m_blocks.push_back(m_long.back().get());
        }
        return m_blocks.size() - 1;
    };
    // Word 0 of block 0 is used up here, so Alloc never returns reference 0.
    if (m_blocks.empty()) {
        // Reference 0 means "none": the first word of the first block is never handed out.
        m_current = add(BlockWords);
        m_used = 1;
    }
    // Above 4096 words the text gets its own block at offset 0. For example, 5000 words in block 7
    // give 7 << 14 = 114688. m_current stays where it was, so later small requests go on filling
    // it.
    if (words > BlockWords / 4) {
        // A long text gets a block of its own, so that no block is left mostly empty behind it.
        return static_cast<uint32_t>(add(words) << OffsetBits);
    }
    // The rest of the current block is left unused. With 16000 words used, a request of 500 starts
    // a new block and 384 words stay empty.
    if (m_used + words > BlockWords) {
        m_current = add(BlockWords);
        m_used = 0;
    }
    // Block number above, offset below: block 2 at offset 100 gives (2 << 14) | 100 = 32868.
    const uint32_t ref = static_cast<uint32_t>((m_current << OffsetBits) | m_used);
    m_used += words;
    return ref;
}

void CMatWords::Clear()
{
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_long.clear();
    m_long.shrink_to_fit();
    m_store.Clear();
    m_current = 0;
    // With no blocks and m_used full, the next Alloc starts block 0 again and reserves its word 0.
    m_used = BlockWords;
}

// --- Texts

std::u16string CMatText::str() const
{
    if (!m_p)
        return {};
    if (m_wide)
        return std::u16string(static_cast<const char16_t*>(m_p), m_len);
    // Narrow texts keep one byte per character, and each byte is widened to the character of the
    // same code.
    std::u16string out(m_len, u'\0');
    const auto* b = static_cast<const unsigned char*>(m_p);
    for (uint32_t i = 0; i < m_len; ++i)
        out[i] = b[i];
    return out;
}

std::u16string_view CMatText::View(std::u16string& buffer) const
{
    // A wide text is viewed in the pool's own memory, so the buffer is left alone.
    if (m_wide)
        return std::u16string_view(static_cast<const char16_t*>(m_p), m_len);
    buffer.resize(m_len);
    const auto* b = static_cast<const unsigned char*>(m_p);
    for (uint32_t i = 0; i < m_len; ++i)
        buffer[i] = b[i];
    return buffer;
}

bool CMatText::operator==(std::u16string_view text) const
{
    // A null text equals nothing, not even an empty view.
    if (!m_p || text.size() != m_len)
        return false;
    if (m_wide)
        return std::memcmp(m_p, text.data(), m_len * sizeof(char16_t)) == 0;
    const auto* b = static_cast<const unsigned char*>(m_p);
    for (uint32_t i = 0; i < m_len; ++i)
        if (text[i] != b[i])
            return false;
    return true;
}

// --- String pool

uint32_t CMatStringPool::Store(std::u16string_view text, bool wide)
{
    const size_t len = text.size();
    // A wide text keeps a closing zero, which Wide hands out; a narrow one does not. One header
    // word comes before the bytes, rounded up to whole words: 5 narrow characters take 1 + 2
    // words, and 5 wide ones take 1 + 3 words.
    const size_t bytes = wide ? (len + 1) * sizeof(char16_t) : len;
    const uint32_t ref = m_words.Alloc(1 + (bytes + 3) / 4);
    uint32_t* p = m_words.At(ref);
    // The header word holds the length in its low 31 bits and the wide flag in the top bit.
    p[0] = static_cast<uint32_t>(len) | (wide ? WideFlag : 0);
    if (wide) {
        auto* d = reinterpret_cast<char16_t*>(p + 1);
        std::memcpy(d, text.data(), len * sizeof(char16_t));
        d[len] = 0;
    } else {
        MatNarrow(text.data(), len, reinterpret_cast<unsigned char*>(p + 1));
    }
    return ref;
}

uint32_t CMatStringPool::Add(std::u16string_view text)
{
    // The constructor holds index 0, so the first text added gets index 1.
    m_refs.push_back(Store(text, !FitsOneByte(text)));
    return static_cast<uint32_t>(m_refs.size() - 1);
}

CMatText CMatStringPool::Text(uintptr_t index) const
{
    if (index == 0 || index >= m_refs.size())
        return {};
    const uint32_t* p = m_words.At(m_refs[index]);
    return CMatText(p + 1, p[0] & ~WideFlag, (p[0] & WideFlag) != 0);
}

bool CMatStringPool::Rewrite(uintptr_t index, std::u16string_view text)
{
    if (index == 0 || index >= m_refs.size())
        return false;
    uint32_t* p = m_words.At(m_refs[index]);
    const bool wide = (p[0] & WideFlag) != 0;
    // The length in the header shrinks with each shorter rewrite. Later rewrites are measured
    // against that shorter length, so a text cannot grow back in place.
    if (text.size() > (p[0] & ~WideFlag))
        return false;
    const size_t len = text.size();
    if (wide) {
        auto* d = reinterpret_cast<char16_t*>(p + 1);
        // memmove rather than memcpy, so a view into the stored text itself may be written back.
        std::memmove(d, text.data(), len * sizeof(char16_t));
        d[len] = 0;
        p[0] = static_cast<uint32_t>(len) | WideFlag;
    } else if (FitsOneByte(text)) {
        auto* d = reinterpret_cast<unsigned char*>(p + 1);
        for (size_t i = 0; i < len; ++i)
            d[i] = static_cast<unsigned char>(text[i]);
        p[0] = static_cast<uint32_t>(len);
    } else {
        // One byte per character cannot hold it: the index keeps its number and gets room elsewhere.
        m_refs[index] = Store(text, true);
    }
    return true;
}

const char16_t* CMatStringPool::Wide(uintptr_t index)
{
    CMatText t = Text(index);
    if (!t)
        return nullptr;
    uint32_t* p = m_words.At(m_refs[index]);
    // A narrow text is copied once into wide storage, and m_refs points there from then on. Later
    // calls return the same pointer without copying again.
    if (!(p[0] & WideFlag)) {
        m_refs[index] = Store(t.str(), true);
        p = m_words.At(m_refs[index]);
    }
    return reinterpret_cast<const char16_t*>(p + 1);
}

void CMatStringPool::Clear()
{
    // Keeps entry 0 as "no text", so Text and Rewrite still refuse index 0.
    m_refs.assign(1, 0);
    m_refs.shrink_to_fit();
    m_words.Clear();
}

// --- Names

namespace {

// A slot's serial word keeps the 24-bit serial and 8 bits of the text's hash, so that most slots of other texts
// are passed over without reading their text.
constexpr uint32_t kSerialMask = 0x00FFFFFF;

uint32_t Tag(uint32_t hash)
{
    return (hash & 0xFF) << 24; // the low bits: the home slot comes from the high ones
}

size_t Home(uint32_t hash, size_t capacity)
{
    // Multiply and shift map the hash onto 0..capacity-1 by its high bits. Hash 0x80000000 with
    // 100 slots gives slot 50.
    return static_cast<size_t>((uint64_t(hash) * capacity) >> 32);
}

} // namespace

std::u16string_view CMatNameIndex::TextOf(uint32_t ref) const
{
    const uint32_t* p = m_words.At(ref);
    // Name texts are always stored as UTF-16 (StoreText), with the length in characters in the
    // header word.
    return std::u16string_view(reinterpret_cast<const char16_t*>(p + 1), p[0]);
}

const char16_t* CMatNameIndex::Name(uint32_t serial) const
{
    if (serial >= m_bySerial.size() || !m_bySerial[serial])
        return nullptr;
    return reinterpret_cast<const char16_t*>(m_words.At(m_bySerial[serial]) + 1);
}

size_t CMatNameIndex::SlotOf(std::u16string_view text) const
{
    const uint32_t hash = HashOf(text);
    const size_t cap = m_slots.size();
    size_t i = Home(hash, cap);
    // Linear probing. The loop ends because the slots are kept at most four fifths full, so an
    // empty slot always exists. m_slots must not be empty here.
    for (;;) {
        const Slot& s = m_slots[i];
        // The 8-bit tag is compared first, and the text is read only when the tags match.
        if (!s.text || ((s.serial & ~kSerialMask) == Tag(hash) && TextOf(s.text) == text))
            return i;
        if (++i == cap)
            i = 0;
    }
}

uint32_t CMatNameIndex::FindOrSet(std::u16string_view text, uint32_t hash, uint32_t serial, bool& added)
{
    // One search: a text not there yet takes the empty slot where the search for it ended.
    added = false;
    // Without slots, or when one more name would pass four fifths, this goes through Find and Set,
    // which grow first. With 32 slots and 25 used, 26 * 5 = 130 > 128.
    if (m_slots.empty() || (m_nUsed + 1) * 5 > m_slots.size() * 4) {
        uint32_t found = 0;
        if (Find(text, found))
            return found;
        Set(serial, text);
        added = true;
        return serial & kSerialMask;
    }
    const size_t cap = m_slots.size();
    size_t i = Home(hash, cap);
    for (;;) {
        const Slot& s = m_slots[i];
        if (!s.text)
            break;
        if ((s.serial & ~kSerialMask) == Tag(hash) && TextOf(s.text) == text)
            return s.serial & kSerialMask;
        if (++i == cap)
            i = 0;
    }
    // The serial is cut to 24 bits so that it cannot spill into the tag.
    serial &= kSerialMask;
    const uint32_t ref = StoreText(serial, text);
    m_slots[i] = Slot{ref, Tag(hash) | serial};
    ++m_nUsed;
    added = true;
    return serial;
}

uint32_t CMatNameIndex::StoreText(uint32_t serial, std::u16string_view text)
{
    // Room for the text and its zero: 3 characters plus the zero are 8 bytes, which is (3 + 2) / 2
    // = 2 words after the header.
    const uint32_t ref = m_words.Alloc(1 + (text.size() + 2) / 2);
    uint32_t* p = m_words.At(ref);
    p[0] = static_cast<uint32_t>(text.size());
    auto* d = reinterpret_cast<char16_t*>(p + 1);
    std::memcpy(d, text.data(), text.size() * sizeof(char16_t));
    d[text.size()] = 0;
    if (serial >= m_bySerial.size())
        m_bySerial.resize(serial + 1, 0);
    // A serial that already had a name is not counted again; its old text stays in the words until
    // Clear.
    if (!m_bySerial[serial])
        ++m_nCount;
    m_bySerial[serial] = ref;
    return ref;
}

uint32_t CMatNameIndex::Prefetch(std::u16string_view text) const
{
    const uint32_t hash = HashOf(text);
    if (!m_slots.empty())
        __builtin_prefetch(&m_slots[Home(hash, m_slots.size())]);
    return hash;
}

bool CMatNameIndex::Find(std::u16string_view text, uint32_t& serial) const
{
    if (m_slots.empty())
        return false;
    const Slot& s = m_slots[SlotOf(text)];
    if (!s.text)
        return false;
    serial = s.serial & kSerialMask;
    return true;
}

void CMatNameIndex::Grow(size_t capacity)
{
    MatLargeVector<Slot> old;
    old.swap(m_slots);
    MatAssignLarge(m_slots, capacity, Slot{});
    for (const Slot& s : old) {
        if (!s.text)
            continue;
        // The hash is computed again from the stored text, and each slot is copied whole, so its
        // tag is unchanged.
        size_t i = Home(HashOf(TextOf(s.text)), capacity);
        while (m_slots[i].text)
            if (++i == capacity)
                i = 0;
        m_slots[i] = s;
    }
}

void CMatNameIndex::Reserve(size_t names)
{
    // Slots stay at most four fifths full; a little more room, so that the few names an import adds beyond its
    // count (units, groups) do not make the slots grow at its very end.
    names += names / 32 + 64;
    // For 1000 names: 1000 + 31 + 64 = 1095 names, and 1095 + 273 + 1 = 1369 slots. Since 1095 * 5
    // ≤ 1369 * 4, the slots stay within four fifths.
    const size_t wanted = names + names / 4 + 1;
    if (wanted > m_slots.size())
        Grow(wanted);
    if (names > m_nCount)
        MatReserveLarge(m_bySerial, m_bySerial.size() + (names - m_nCount)); // filled as serials come
}

void CMatNameIndex::Set(uint32_t serial, std::u16string_view text)
{
    serial &= kSerialMask;
    // The name is stored under the serial before any growth, so it is kept even when the slot
    // already holds this text.
    const uint32_t ref = StoreText(serial, text);
    if ((m_nUsed + 1) * 5 > m_slots.size() * 4)
        Grow(m_slots.size() < 16 ? 32 : m_slots.size() + m_slots.size() / 2);
    Slot& s = m_slots[SlotOf(text)];
    // A text that some other serial had now finds this serial, but keeps its slot and stored text.
    // The other serial keeps its own name through m_bySerial.
    if (!s.text) {
        s.text = ref;
        ++m_nUsed;
    }
    s.serial = Tag(HashOf(text)) | serial;
}

void CMatNameIndex::Unfind(std::u16string_view text, uint32_t serial)
{
    if (m_slots.empty())
        return;
    size_t i = SlotOf(text);
    // Only a slot that still finds this serial is emptied, so a text that was given to another
    // serial since then stays findable.
    if (!m_slots[i].text || (m_slots[i].serial & kSerialMask) != (serial & kSerialMask))
        return;
    // Backward shift: a later slot moves into the gap unless its home lies between the gap and itself.
    const size_t cap = m_slots.size();
    size_t j = i;
    for (;;) {
        if (++j == cap)
            j = 0;
        if (!m_slots[j].text)
            break;
        const size_t k = Home(HashOf(TextOf(m_slots[j].text)), cap);
        // An entry stays when its home lies cyclically in (i, j], since it is still reached from
        // there. With 8 slots, gap 6 and entry at 1: home 7 stays, while home 5 moves into slot 6.
        const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
        if (!stays) {
            m_slots[i] = m_slots[j];
            i = j;
        }
    }
    m_slots[i] = Slot{};
    --m_nUsed;
}

void CMatNameIndex::Drop(uint32_t serial)
{
    serial &= kSerialMask;
    if (serial >= m_bySerial.size() || !m_bySerial[serial])
        return;
    // The text is taken from m_bySerial before that entry is cleared, because Unfind needs it to
    // locate the slot.
    Unfind(TextOf(m_bySerial[serial]), serial);
    m_bySerial[serial] = 0;
    --m_nCount;
}

void CMatNameIndex::Clear()
{
    m_bySerial.clear();
    m_bySerial.shrink_to_fit();
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_nUsed = 0;
    m_nCount = 0;
    m_words.Clear();
}
