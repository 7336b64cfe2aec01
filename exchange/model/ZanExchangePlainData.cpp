// Plain table record.
#include "exchange/model/ZanExchangePlainData.h"

#include <type_traits>

IMPLEMENT_DYNAMIC(CzanExchangePlainData, CzanExchangeData)

CzanRowData::CzanRowData(const CzanRowData& other) : CArray<COleVariant, const COleVariant&>()
{
    *this = other;
}

// Rebuilt cell by cell: the old cells are removed first, so the result holds exactly the source's
// cells.
CzanRowData& CzanRowData::operator=(const CzanRowData& other)
{
    if (this == &other)
        return *this;
    RemoveAll();
    for (INT_PTR i = 0; i < other.GetSize(); ++i)
        Add(other[i]);
    return *this;
}

CzanExchangePlainData::CzanExchangePlainData() : CzanExchangeData(ZAN_RT_PLAIN) {}

// Starts from a default plain record, so the copy's common part keeps the defaults (Version
// ZAN_EXCHANGE_VERSION, PartialFlag 0) and not the source's.
CzanExchangePlainData::CzanExchangePlainData(const CzanExchangePlainData& other) : CzanExchangePlainData()
{
    *this = other;
}

CzanExchangePlainData::~CzanExchangePlainData() = default;

CzanExchangePlainData& CzanExchangePlainData::operator=(const CzanExchangePlainData& other)
{
    if (this == &other)
        return *this;
    // Old rows go first, so afterwards the rows equal the source's and nothing is appended to what
    // was there.
    Rows.RemoveAll();
    for (INT_PTR i = 0; i < other.Rows.GetSize(); ++i)
        Rows.Add(other.Rows[i]);
    return *this;
}

// Records move when their arrays grow (see ItemExchange.cpp).
static_assert(std::is_nothrow_move_constructible_v<CzanRowData>);
