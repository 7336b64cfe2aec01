// Project record: a whole LV with its addresses, structure tree and bidders.
#pragma once

#include "exchange/model/LvStructure.h"
#include "exchange/model/PsTenderer.h"

// Archive form after the common part (Name, Cover, Pob, Mail, Root, the computed values and Tenderers are
// not archived):
//   1   Date                  date (int32 status, double value)
//   2   ProjectNo             text
//   3   BuildingProject       text
//   4   DeliveryDate          date
//   5   DeliveryTime          date
//   6   DeliveryPlace         text
//   7   Currency              text
//   8   Contract              text
//   9   PreText               text
//   10  PostText              text
//   11  Vat                   double
//   12  Net                   double
//   13  Referee               text
//   14  count of Addresses    count
//   15  each address          address form
class CLvProject : public CzanExchangeData
{
    DECLARE_DYNAMIC(CLvProject)

public:
    // A new project has this many (empty) addresses.
    static constexpr int DefaultAddressCount = 5;

    CLvProject();
    CLvProject(const CLvProject& other);
    // Takes the other's texts, addresses, tree and bidders over (arrays of records grow without copying them).
    CLvProject(CLvProject&& other) noexcept;
    ~CLvProject() override;
    CLvProject& operator=(const CLvProject& other);

    void Serialize(CArchive& ar) override;
    // VatPercent, VatAmount (rounded to cents) and Gross from Vat and Net.
    void Calc() override;
    void Reset(int full) override;

    COleDateTime Date;
    CString Name;
    CString ProjectNo;
    CString BuildingProject;
    COleDateTime DeliveryDate;
    COleDateTime DeliveryTime;
    CString DeliveryPlace;
    CString Currency;
    CString Cover;
    CString Contract;
    CString PreText;
    CString PostText;
    double Vat; // fraction: 0.19 is 19 %
    double Net;
    CString Referee;
    CString Pob;
    CString Mail;
    CArrayEx<CAdressExchange> Addresses;
    CLvStructure Root;
    double VatPercent;
    double VatAmount;
    double Gross;
    CArrayEx<CPsTenderer> Tenderers;
};
