// Plain table record: rows of variant cells instead of an LV tree (the plain table export).
#pragma once

#include "exchange/model/ZanExchangeData.h"

// One table row.
class CzanRowData : public CArray<COleVariant, const COleVariant&>
{
public:
    CzanRowData() = default;
    CzanRowData(const CzanRowData& other);
    CzanRowData& operator=(const CzanRowData& other);
    // A row moves its cells (the rows of a table move when their array grows).
    CzanRowData(CzanRowData&& other) noexcept = default;
    CzanRowData& operator=(CzanRowData&& other) noexcept = default;
};

// Archive form: the common part only.
class CzanExchangePlainData : public CzanExchangeData
{
    DECLARE_DYNAMIC(CzanExchangePlainData)

public:
    CzanExchangePlainData();
    CzanExchangePlainData(const CzanExchangePlainData& other);
    ~CzanExchangePlainData() override;
    // Copies the rows only; the common part stays.
    CzanExchangePlainData& operator=(const CzanExchangePlainData& other);

    CArrayEx<CzanRowData> Rows;
};
