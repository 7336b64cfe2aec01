// Address and contact-person records: what the address book, the main program and the formats hand over.
#pragma once

#include "exchange/model/ZanExchangeData.h"

// One contact person of an address. Archive form after the common part: Name, Function, Phone, Mobile,
// Mail, each a text.
class CEmployeeExchange : public CzanExchangeData
{
    DECLARE_DYNAMIC(CEmployeeExchange)

public:
    CEmployeeExchange();

    void Serialize(CArchive& ar) override;
    void Reset(int full) override;

    CString Name;
    CString Function;
    CString Phone;
    CString Mobile;
    CString Mail;
};

// One address with its contact persons.
// Archive form after the common part: CustNo ... Street (18 texts in member order), Zip, Spare,
// count of Employees, each employee. Pob is not archived.
class CAdressExchange : public CzanExchangeData
{
    DECLARE_DYNAMIC(CAdressExchange)

public:
    CAdressExchange();
    CAdressExchange(const CAdressExchange& other);
    CAdressExchange(CAdressExchange&& other) noexcept;
    ~CAdressExchange() override;
    // Copies (or moves) the base part, texts CustNo..Zip (not Spare) and the contact persons.
    CAdressExchange& operator=(const CAdressExchange& other);
    CAdressExchange& operator=(CAdressExchange&& other);

    void Serialize(CArchive& ar) override;
    void Reset(int full) override;

    CString CustNo;
    CString Addition;
    CString Address;
    CString Branch;
    CString Category;
    CString City;
    CString Phone;
    CString Fax;
    CString Mobile;
    CString Mail;
    CString Http;
    CString Name;
    CString Name2;
    CString Remark;
    CString Salutation;
    CString SearchTerm;
    CString State;
    CString Street;
    CString Pob;
    CString Zip;
    CString Spare;
    CArrayEx<CEmployeeExchange> Employees;
};

// The address book's working form: an address with its database identifiers (not archived).
class CAdressWork : public CAdressExchange
{
    DECLARE_DYNAMIC(CAdressWork)

public:
    CAdressWork();
    CAdressWork(const CAdressWork& other);
    ~CAdressWork() override;
    CAdressWork& operator=(const CAdressWork& other);
    CAdressWork& operator=(const CAdressExchange& other);

    void Reset(int full) override;

    LONG AddressId;
    LONG BranchId;
};
