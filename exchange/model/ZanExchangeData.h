// Base of the exchange records that carry LVs, items, bidders, offers and addresses between the modules.
#pragma once

#include "exchange/model/TravexAfx.h"

// Record type codes written into the archive form.
inline constexpr int ZAN_RT_PLAIN = 0;
inline constexpr int ZAN_RT_ADDRESS = 1;
inline constexpr int ZAN_RT_EMPLOYEE = 2;
inline constexpr int ZAN_RT_PROJECT = 3;
inline constexpr int ZAN_RT_STRUCTURE = 4;
inline constexpr int ZAN_RT_ITEM = 5;
inline constexpr int ZAN_RT_TENDERER = 6;
inline constexpr int ZAN_RT_OFFER = 7;

// The archive form this code writes; newer stored versions are refused.
inline constexpr double ZAN_EXCHANGE_VERSION = 2.0;

// Archive form of the common part (little-endian):
//   offset  size  field
//   0       8     Version      IEEE double
//   8       4     PartialFlag  int32
//   12      2     RecordType   uint16
// NamedValues are not archived.
class CzanExchangeData : public CObject
{
    DECLARE_DYNAMIC(CzanExchangeData)

public:
    CzanExchangeData();
    explicit CzanExchangeData(int recordType);
    CzanExchangeData(const CzanExchangeData& other);
    CzanExchangeData(CzanExchangeData&& other) noexcept;
    ~CzanExchangeData() override;

    // Copies version, partial flag and record type, and merges the source's named values into ours.
    CzanExchangeData& operator=(const CzanExchangeData& other);
    // The same; the source's named values are taken over when we have none.
    CzanExchangeData& operator=(CzanExchangeData&& other);

    void Serialize(CArchive& ar) override;

    // Recalculation hook; nothing in the base.
    virtual void Calc();
    // full != 0: everything back to defaults (PartialFlag 0); full == 0: partial reset (PartialFlag 1).
    virtual void Reset(int full);
    // Number of data blocks the record stands for (nodes and items of a subtree); 1 in the base.
    virtual int GetDataCount() const;

    int RecordType;
    double Version;
    int PartialFlag;
    CMap<CString, LPCTSTR, COleVariant, const COleVariant&> NamedValues;
};

// Helpers shared by the derived archive forms. A loaded element count is only a promise: the loaders
// grow their arrays while elements actually arrive, so a crafted count ends in an archive exception
// at the end of the data instead of a huge allocation.
namespace travex_archive {
void WriteDate(CArchive& ar, const COleDateTime& date);
void ReadDate(CArchive& ar, COleDateTime& date);
void WriteCount(CArchive& ar, INT_PTR count);
DWORD_PTR ReadCount(CArchive& ar);

// Reads a count and then that many elements, each through its own Serialize. The array grows only as
// elements arrive, so a count larger than the data ends in the archive's end-of-data exception.
template <class TArray> void LoadArray(CArchive& ar, TArray& array)
{
    const DWORD_PTR count = ReadCount(ar);
    array.RemoveAll();
    for (DWORD_PTR i = 0; i < count; ++i) {
        const INT_PTR n = static_cast<INT_PTR>(i);
        array.SetSize(n + 1, n < 8 ? 8 : n);
        array[n].Serialize(ar);
    }
}

template <class TArray> void StoreArray(CArchive& ar, TArray& array)
{
    WriteCount(ar, array.GetSize());
    for (INT_PTR i = 0; i < array.GetSize(); ++i)
        array[i].Serialize(ar);
}
} // namespace travex_archive
