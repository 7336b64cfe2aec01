// The free numbers of main positions without one, for one row and for a whole title in one pass.
#include "lv/data/LvPositionNumbers.h"

#include <algorithm>

namespace lvnumbers {

long long DigitsValue(const CString& number)
{
    CString text = number;
    text.Trim();
    long long value = -1;
    for (int i = 0; i < text.GetLength() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min((value < 0 ? 0 : value) * 10 + (text[i] - u'0'), 999999999999LL);
    return value;
}

CString NumberText(long long value, const CString& before)
{
    int width = 0;
    if (before.GetLength() > 1 && before[0] == u'0')
        while (width < before.GetLength() && before[width] >= u'0' && before[width] <= u'9')
            ++width;
    CString number = CString::Formatted(u"%lld", value);
    while (number.GetLength() < width)
        number.Insert(0, u'0');
    return number;
}

std::vector<CString> NumberTitle(const std::vector<Row>& rows, long long step)
{
    step = std::max(1LL, step);
    const size_t n = rows.size();
    std::vector<CString> out(n);
    // The position digits the title's positions hold (only those a new number could be are looked at).
    std::vector<char> taken(static_cast<size_t>(kLastPositionNumber) + 2, 0);
    const auto isTaken = [&taken](long long v) { return v >= 0 && v <= kLastPositionNumber && taken[v] != 0; };
    std::vector<CString> own(n);
    std::vector<long long> value(n, -1);
    std::vector<char> wanting(n, 0); // a main position without a number
    for (size_t i = 0; i < n; ++i) {
        if (rows[i].text)
            continue;
        own[i] = rows[i].number;
        own[i].Trim();
        value[i] = DigitsValue(own[i]);
        if (value[i] >= 0 && value[i] <= kLastPositionNumber)
            taken[static_cast<size_t>(value[i])] = 1;
        wanting[i] = !rows[i].sub && own[i].IsEmpty();
    }
    // A numbered neighbour: a main position whose number has digits.
    const auto isNeighbour = [&](size_t i) { return !rows[i].text && !rows[i].sub && value[i] >= 0; };
    // The value of the first numbered main position after each row (-1: none), as the file had them.
    std::vector<long long> after(n, -1);
    for (size_t i = n; i-- > 1;)
        after[i - 1] = isNeighbour(i) ? value[i] : after[i];
    const auto bounds = [&](const CString& before, long long afterValue, long long& low, long long& high) {
        low = std::max(0LL, DigitsValue(before));
        high = afterValue > low ? std::min(afterValue, kLastPositionNumber + 1) : kLastPositionNumber + 1;
        return !(afterValue >= 0 && afterValue <= low); // false: the neighbours are out of order themselves
    };

    CString before; // the number of the last numbered main position so far
    size_t i = 0;
    while (i < n) {
        if (!wanting[i]) {
            if (isNeighbour(i))
                before = own[i];
            ++i;
            continue;
        }
        // A run: the rows up to the next numbered main position, which share their neighbours.
        size_t end = i;
        while (end < n && !isNeighbour(end))
            ++end;
        const CString runBefore = before;
        std::vector<std::pair<size_t, long long>> given;
        size_t wanted = 0;
        CString last = before;
        for (size_t j = i; j < end; ++j) {
            if (!wanting[j])
                continue;
            ++wanted;
            long long low = 0, high = 0;
            if (!bounds(last, after[j], low, high))
                continue;
            const long long v = NumberBetween(low, high, step, isTaken);
            if (v < 0)
                continue;
            taken[static_cast<size_t>(v)] = 1;
            last = NumberText(v, last);
            out[j] = last;
            given.emplace_back(j, v);
        }
        long long low = 0, high = 0;
        if (given.size() < wanted && bounds(runBefore, after[i], low, high)) {
            // Not every one of them numbered: the free numbers of the room, spread.
            for (const auto& [j, v] : given) {
                taken[static_cast<size_t>(v)] = 0;
                out[j].Empty();
            }
            std::vector<long long> free;
            for (long long v = low + 1; v < high; ++v)
                if (!isTaken(v))
                    free.push_back(v);
            const size_t count = std::min(wanted, free.size());
            const size_t spread =
                count == 0 ? 1 : std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(step), free.size() / count));
            last = runBefore;
            size_t k = 0;
            for (size_t j = i; j < end && k < count; ++j) {
                if (!wanting[j])
                    continue;
                const long long v = free[(k + 1) * spread - 1];
                taken[static_cast<size_t>(v)] = 1;
                last = NumberText(v, last);
                out[j] = last;
                ++k;
            }
        }
        before = last;
        i = end;
    }
    return out;
}

} // namespace lvnumbers
