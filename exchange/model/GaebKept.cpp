// The GAEB file's own values kept with the exchange records.
#include "exchange/model/GaebKept.h"

#include "comm/Utils/ValueUtils.h"

CString GaebKeptText(const CzanExchangeData& record, const char16_t* name)
{
    // Records that never kept a GAEB value return here, before the name is hashed and looked up.
    if (record.NamedValues.IsEmpty())
        return CString();
    const auto* pair = record.NamedValues.PLookup(name);
    return pair == nullptr ? CString() : VariantToString(pair->value);
}

void SetGaebKeptText(CzanExchangeData& record, const char16_t* name, const CString& text)
{
    // An empty text removes the name instead of storing it, so a missing name and an empty one
    // read back the same.
    if (text.IsEmpty())
        record.NamedValues.RemoveKey(name);
    else
        record.NamedValues.SetAt(name, COleVariant(text));
}
