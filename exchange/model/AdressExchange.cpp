// Address and contact-person records.
#include "exchange/model/AdressExchange.h"

#include <type_traits>

IMPLEMENT_DYNAMIC(CEmployeeExchange, CzanExchangeData)
IMPLEMENT_DYNAMIC(CAdressExchange, CzanExchangeData)
IMPLEMENT_DYNAMIC(CAdressWork, CAdressExchange)

// ---------------------------------------------------------------------------------------------------------------
// CEmployeeExchange

CEmployeeExchange::CEmployeeExchange() : CzanExchangeData(ZAN_RT_EMPLOYEE)
{
    CEmployeeExchange::Reset(1);
}

// Writes the common part first, then the five texts; loading reads them in the same order, so the
// two lists must stay in step or a load misreads every later field.
void CEmployeeExchange::Serialize(CArchive& ar)
{
    CzanExchangeData::Serialize(ar);
    if (ar.IsStoring())
        ar << Name << Function << Phone << Mobile << Mail;
    else
        ar >> Name >> Function >> Phone >> Mobile >> Mail;
}

void CEmployeeExchange::Reset(int full)
{
    CzanExchangeData::Reset(full);
    // When the base's Reset leaves PartialFlag set, only the common part is reset and the contact
    // person's texts stay as they were.
    if (PartialFlag)
        return;
    Name.Empty();
    Function.Empty();
    Phone.Empty();
    Mobile.Empty();
    Mail.Empty();
}

// ---------------------------------------------------------------------------------------------------------------
// CAdressExchange

CAdressExchange::CAdressExchange() : CzanExchangeData(ZAN_RT_ADDRESS)
{
    CAdressExchange::Reset(1);
}

// Delegates to the default constructor so every member starts in its reset state; the assignment
// then copies all but Spare, so a copy's Spare is empty whatever the source held.
CAdressExchange::CAdressExchange(const CAdressExchange& other) : CAdressExchange()
{
    *this = other;
}

// Must stay noexcept: the static_assert at the end of this file needs it. Spare is not moved and
// starts empty.
CAdressExchange::CAdressExchange(CAdressExchange&& other) noexcept
    : CzanExchangeData(std::move(other)), CustNo(std::move(other.CustNo)), Addition(std::move(other.Addition)),
      Address(std::move(other.Address)), Branch(std::move(other.Branch)), Category(std::move(other.Category)),
      City(std::move(other.City)), Phone(std::move(other.Phone)), Fax(std::move(other.Fax)),
      Mobile(std::move(other.Mobile)), Mail(std::move(other.Mail)), Http(std::move(other.Http)),
      Name(std::move(other.Name)), Name2(std::move(other.Name2)), Remark(std::move(other.Remark)),
      Salutation(std::move(other.Salutation)), SearchTerm(std::move(other.SearchTerm)), State(std::move(other.State)),
      Street(std::move(other.Street)), Pob(std::move(other.Pob)), Zip(std::move(other.Zip)),
      Employees(std::move(other.Employees))
{
    // Spare is the receiver's own: a new record's is empty, as after a copy.
}

CAdressExchange::~CAdressExchange() = default;

// The self-check keeps a record moved onto itself from emptying its own texts and contact persons.
CAdressExchange& CAdressExchange::operator=(CAdressExchange&& other)
{
    if (this == &other)
        return *this;
    CzanExchangeData::operator=(std::move(other));
    CustNo = std::move(other.CustNo);
    Addition = std::move(other.Addition);
    Address = std::move(other.Address);
    Branch = std::move(other.Branch);
    Category = std::move(other.Category);
    City = std::move(other.City);
    Phone = std::move(other.Phone);
    Fax = std::move(other.Fax);
    Mobile = std::move(other.Mobile);
    Mail = std::move(other.Mail);
    Http = std::move(other.Http);
    Name = std::move(other.Name);
    Name2 = std::move(other.Name2);
    Remark = std::move(other.Remark);
    Salutation = std::move(other.Salutation);
    SearchTerm = std::move(other.SearchTerm);
    State = std::move(other.State);
    Street = std::move(other.Street);
    Pob = std::move(other.Pob);
    Zip = std::move(other.Zip);
    Employees = std::move(other.Employees);
    return *this;
}

CAdressExchange& CAdressExchange::operator=(const CAdressExchange& other)
{
    if (this == &other)
        return *this;
    CzanExchangeData::operator=(other);
    CustNo = other.CustNo;
    Addition = other.Addition;
    Address = other.Address;
    Branch = other.Branch;
    Category = other.Category;
    City = other.City;
    Phone = other.Phone;
    Fax = other.Fax;
    Mobile = other.Mobile;
    Mail = other.Mail;
    Http = other.Http;
    Name = other.Name;
    Name2 = other.Name2;
    Remark = other.Remark;
    Salutation = other.Salutation;
    SearchTerm = other.SearchTerm;
    State = other.State;
    Street = other.Street;
    Pob = other.Pob;
    Zip = other.Zip;
    // Spare is the receiver's own.
    Employees.RemoveAll();
    // Rebuilt element by element: for a source with three contact persons, three default records
    // are made and each is then assigned from the source's record at the same index.
    Employees.SetSize(other.Employees.GetSize());
    for (INT_PTR i = 0; i < other.Employees.GetSize(); ++i)
        Employees[i] = other.Employees[i];
    return *this;
}

// Pob is neither written nor read, so a load leaves the receiver's Pob as it was; Zip and Spare
// follow Street out of member order.
void CAdressExchange::Serialize(CArchive& ar)
{
    CzanExchangeData::Serialize(ar);
    if (ar.IsStoring()) {
        ar << CustNo << Addition << Address << Branch << Category << City << Phone << Fax << Mobile << Mail << Http
           << Name << Name2 << Remark << Salutation << SearchTerm << State << Street;
        ar << Zip << Spare;
        // Contact persons go last, after Spare, and loading takes them back at the same place.
        travex_archive::StoreArray(ar, Employees);
    } else {
        ar >> CustNo >> Addition >> Address >> Branch >> Category >> City >> Phone >> Fax >> Mobile >> Mail >> Http >>
            Name >> Name2 >> Remark >> Salutation >> SearchTerm >> State >> Street;
        ar >> Zip >> Spare;
        travex_archive::LoadArray(ar, Employees);
    }
}

void CAdressExchange::Reset(int full)
{
    CzanExchangeData::Reset(full);
    // A partial reset keeps every address text and resets each contact person with full = 0, so
    // their own PartialFlag check decides what they keep.
    if (PartialFlag) {
        for (INT_PTR i = 0; i < Employees.GetSize(); ++i)
            Employees[i].Reset(0);
        return;
    }
    // Pob and Spare keep their values.
    CustNo.Empty();
    Addition.Empty();
    Address.Empty();
    Branch.Empty();
    Category.Empty();
    City.Empty();
    Phone.Empty();
    Fax.Empty();
    Mobile.Empty();
    Mail.Empty();
    Http.Empty();
    Name.Empty();
    Name2.Empty();
    Remark.Empty();
    Salutation.Empty();
    SearchTerm.Empty();
    State.Empty();
    Street.Empty();
    Zip.Empty();
    Employees.RemoveAll();
    // Calc runs only on a full reset, after all texts and contact persons are cleared.
    Calc();
}

// ---------------------------------------------------------------------------------------------------------------
// CAdressWork

CAdressWork::CAdressWork() : AddressId(0), BranchId(0)
{
    // The base constructor has already reset the address part; this call runs CAdressWork's Reset,
    // which resets it again and zeroes both identifiers.
    CAdressWork::Reset(1);
}

CAdressWork::CAdressWork(const CAdressWork& other) : CAdressWork()
{
    *this = other;
}

CAdressWork::~CAdressWork() = default;

CAdressWork& CAdressWork::operator=(const CAdressWork& other)
{
    if (this == &other)
        return *this;
    // Copies the address part, including contact persons but not Spare, and then the two database
    // identifiers.
    CAdressExchange::operator=(other);
    AddressId = other.AddressId;
    BranchId = other.BranchId;
    return *this;
}

// Assigning a plain address keeps the receiver's AddressId and BranchId, so a record taken from an
// exchange still points at its own database row.
CAdressWork& CAdressWork::operator=(const CAdressExchange& other)
{
    CAdressExchange::operator=(other);
    return *this;
}

void CAdressWork::Reset(int full)
{
    CAdressExchange::Reset(full);
    // A partial reset keeps both identifiers; only a full one sets them to 0.
    if (PartialFlag)
        return;
    AddressId = 0;
    BranchId = 0;
}

// Records move when their arrays grow (see ItemExchange.cpp).
static_assert(std::is_nothrow_move_constructible_v<CAdressExchange>);
// CEmployeeExchange declares no move constructor of its own; this fails the build if a member or
// its base makes the implicit one able to throw.
static_assert(std::is_nothrow_move_constructible_v<CEmployeeExchange>);
