// Base of the exchange records: common fields, common archive part and the shared archive encodings.
#include "exchange/model/ZanExchangeData.h"

IMPLEMENT_DYNAMIC(CzanExchangeData, CObject)

CzanExchangeData::CzanExchangeData() : CzanExchangeData(ZAN_RT_PLAIN) {}

// Delegates no further: the record type is stored as given, and the type a loaded archive must
// carry (see Serialize) is fixed here for the object's lifetime.
CzanExchangeData::CzanExchangeData(int recordType)
    : RecordType(recordType), Version(ZAN_EXCHANGE_VERSION), PartialFlag(0)
{
    // The table itself comes with the first value: most records never get one.
    NamedValues.InitHashTable(10, FALSE);
    // The call is qualified, so it is the base Reset that runs even inside a derived constructor:
    // Version becomes ZAN_EXCHANGE_VERSION, PartialFlag 0 and NamedValues empty.
    CzanExchangeData::Reset(1);
}

// Builds a default record with an empty table first, so the merging copy assignment below ends up
// copying every named value of the source.
CzanExchangeData::CzanExchangeData(const CzanExchangeData& other) : CzanExchangeData()
{
    *this = other;
}

CzanExchangeData::CzanExchangeData(CzanExchangeData&& other) noexcept
    : CObject(), RecordType(other.RecordType), Version(other.Version), PartialFlag(other.PartialFlag),
      NamedValues(std::move(other.NamedValues))
{
}

CzanExchangeData::~CzanExchangeData() = default;

CzanExchangeData& CzanExchangeData::operator=(CzanExchangeData&& other)
{
    if (this == &other)
        return *this;
    // A plain move would throw away the values we already hold, so a record with values falls back
    // to the merging copy: ours {A} and source {B} give {A, B}.
    if (!NamedValues.IsEmpty())
        return *this = static_cast<const CzanExchangeData&>(other);
    Version = other.Version;
    PartialFlag = other.PartialFlag;
    RecordType = other.RecordType;
    NamedValues = std::move(other.NamedValues);
    return *this;
}

CzanExchangeData& CzanExchangeData::operator=(const CzanExchangeData& other)
{
    if (this == &other)
        return *this;
    Version = other.Version;
    PartialFlag = other.PartialFlag;
    RecordType = other.RecordType;
    // A merge, not a replacement: a key in both tables takes the source's value, and a key only we
    // have stays.
    POSITION pos = other.NamedValues.GetStartPosition();
    while (pos) {
        CString key;
        COleVariant value;
        other.NamedValues.GetNextAssoc(pos, key, value);
        NamedValues.SetAt(key, value);
    }
    return *this;
}

void CzanExchangeData::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << Version;
        ar << static_cast<LONG>(PartialFlag);
        ar << static_cast<WORD>(RecordType);
        return;
    }
    // The virtual Reset lets derived records clear their own fields too, so nothing from an
    // earlier load survives a failed read.
    Reset(1); // virtual: the whole record is cleared before it is read
    double version = 0;
    ar >> version;
    // The negated comparison also refuses NaN, since every comparison with NaN is false: 2.0 is
    // read, 2.5 throws.
    if (!(version <= ZAN_EXCHANGE_VERSION)) // newer, or no number at all
        AfxThrowNotSupportedException();
    Version = version;
    LONG partial = 0;
    ar >> partial;
    PartialFlag = partial;
    WORD type = 0;
    ar >> type;
    // The stored type must equal this object's type, so for example an item archive is never read
    // into a structure record.
    if (type != static_cast<WORD>(RecordType))
        AfxThrowNotSupportedException();
}

void CzanExchangeData::Calc() {}

void CzanExchangeData::Reset(int full)
{
    Version = ZAN_EXCHANGE_VERSION;
    PartialFlag = full ? 0 : 1;
    NamedValues.RemoveAll();
}

int CzanExchangeData::GetDataCount() const
{
    return 1;
}

namespace travex_archive {

void WriteDate(CArchive& ar, const COleDateTime& date)
{
    // The status goes first (4 bytes), then the raw date value (8 bytes); ReadDate reads them back
    // in the same order.
    ar << static_cast<LONG>(date.m_status);
    ar << static_cast<double>(date.m_dt);
}

void ReadDate(CArchive& ar, COleDateTime& date)
{
    LONG status = 0;
    double value = 0;
    ar >> status;
    ar >> value;
    // The raw value is taken even when the status is unknown; only the status is replaced.
    date.m_dt = value;
    switch (status) {
    case COleDateTime::valid:
    case COleDateTime::invalid:
    case COleDateTime::null:
    case COleDateTime::error:
        date.m_status = static_cast<COleDateTime::DateTimeStatus>(status);
        break;
    default:
        date.m_status = COleDateTime::invalid; // a status this code does not know cannot be trusted
        break;
    }
}

void WriteCount(CArchive& ar, INT_PTR count)
{
    // Counts use the archive's own count encoding, so WriteCount and ReadCount must always be
    // paired.
    ar.WriteCount(static_cast<DWORD_PTR>(count));
}

DWORD_PTR ReadCount(CArchive& ar)
{
    return ar.ReadCount();
}

} // namespace travex_archive
