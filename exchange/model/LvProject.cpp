// Project record: project data, addresses, structure tree and bidders.
#include "exchange/model/LvProject.h"

#include <utility>

#include "exchange/model/ExchangeUtils.h"

IMPLEMENT_DYNAMIC(CLvProject, CzanExchangeData)

CLvProject::CLvProject() : CzanExchangeData(ZAN_RT_PROJECT), Vat(0), Net(0), VatPercent(0), VatAmount(0), Gross(0)
{
    // The dates start null, not set, rather than at a zero date.
    Date.SetStatus(COleDateTime::null);
    DeliveryDate.SetStatus(COleDateTime::null);
    DeliveryTime.SetStatus(COleDateTime::null);
    CLvProject::Reset(1);
    // A full Reset removes all addresses, so the DefaultAddressCount slots must be created after
    // it; swapping these two lines would leave none.
    Addresses.SetSize(DefaultAddressCount);
}

// Builds a default project first, then assigns, so the copy ends with other's address and bidder
// counts, not the defaults.
CLvProject::CLvProject(const CLvProject& other) : CLvProject()
{
    *this = other;
}

// Moving the base first leaves other's own members intact, so the later initializers can still
// read them; dates and numbers are copied, texts, arrays, Root and bidders moved.
CLvProject::CLvProject(CLvProject&& other) noexcept
    : CzanExchangeData(std::move(other)), Date(other.Date), Name(std::move(other.Name)),
      ProjectNo(std::move(other.ProjectNo)), BuildingProject(std::move(other.BuildingProject)),
      DeliveryDate(other.DeliveryDate), DeliveryTime(other.DeliveryTime), DeliveryPlace(std::move(other.DeliveryPlace)),
      Currency(std::move(other.Currency)), Cover(std::move(other.Cover)), Contract(std::move(other.Contract)),
      PreText(std::move(other.PreText)), PostText(std::move(other.PostText)), Vat(other.Vat), Net(other.Net),
      Referee(std::move(other.Referee)), Pob(std::move(other.Pob)), Mail(std::move(other.Mail)),
      Addresses(std::move(other.Addresses)), Root(std::move(other.Root)), VatPercent(other.VatPercent),
      VatAmount(other.VatAmount), Gross(other.Gross), Tenderers(std::move(other.Tenderers))
{
}

CLvProject::~CLvProject() = default;

CLvProject& CLvProject::operator=(const CLvProject& other)
{
    if (this == &other)
        return *this;
    CzanExchangeData::operator=(other);
    Date = other.Date;
    Name = other.Name;
    ProjectNo = other.ProjectNo;
    BuildingProject = other.BuildingProject;
    DeliveryDate = other.DeliveryDate;
    DeliveryTime = other.DeliveryTime;
    DeliveryPlace = other.DeliveryPlace;
    Currency = other.Currency;
    Cover = other.Cover;
    Contract = other.Contract;
    PreText = other.PreText;
    PostText = other.PostText;
    Vat = other.Vat;
    Net = other.Net;
    Referee = other.Referee;
    Pob = other.Pob;
    Mail = other.Mail;
    Addresses.RemoveAll();
    // Clearing, resizing to other's size and assigning each element makes the count match other
    // whether this had more or fewer.
    Addresses.SetSize(other.Addresses.GetSize());
    for (INT_PTR i = 0; i < other.Addresses.GetSize(); ++i)
        Addresses[i] = other.Addresses[i];
    Root = other.Root;
    VatPercent = other.VatPercent;
    VatAmount = other.VatAmount;
    Gross = other.Gross;
    // Bidders are copied the same way as the addresses.
    Tenderers.RemoveAll();
    Tenderers.SetSize(other.Tenderers.GetSize());
    for (INT_PTR i = 0; i < other.Tenderers.GetSize(); ++i)
        Tenderers[i] = other.Tenderers[i];
    return *this;
}

void CLvProject::Serialize(CArchive& ar)
{
    CzanExchangeData::Serialize(ar);
    if (ar.IsStoring()) {
        travex_archive::WriteDate(ar, Date);
        // Name, Cover, Pob, Mail, Root, the bidders and the totals are not archived; VatPercent,
        // VatAmount and Gross are not recomputed here, so Calc refreshes them after loading.
        ar << ProjectNo << BuildingProject;
        travex_archive::WriteDate(ar, DeliveryDate);
        travex_archive::WriteDate(ar, DeliveryTime);
        ar << DeliveryPlace << Currency << Contract << PreText << PostText << Vat << Net << Referee;
        travex_archive::StoreArray(ar, Addresses);
    } else {
        travex_archive::ReadDate(ar, Date);
        ar >> ProjectNo >> BuildingProject;
        travex_archive::ReadDate(ar, DeliveryDate);
        travex_archive::ReadDate(ar, DeliveryTime);
        ar >> DeliveryPlace >> Currency >> Contract >> PreText >> PostText >> Vat >> Net >> Referee;
        travex_archive::LoadArray(ar, Addresses);
    }
}

void CLvProject::Calc()
{
    // Vat is a fraction: Vat 0.19 on Net 1000 gives VatPercent 19, VatAmount 190 and Gross 1190.
    VatPercent = Vat * 100;
    VatAmount = RoundToCents(Net * Vat);
    // Gross adds the rounded VatAmount, so it stays consistent with the amount shown.
    Gross = VatAmount + Net;
    // Each address then recomputes its own values.
    for (INT_PTR i = 0; i < Addresses.GetSize(); ++i)
        Addresses[i].Calc();
}

void CLvProject::Reset(int full)
{
    CzanExchangeData::Reset(full);
    Root.Reset(full);
    // A partial reset marks the three dates valid instead of null, resets addresses and bidders
    // with Reset(0) and leaves every other project field as it is.
    if (PartialFlag) {
        Date.SetStatus(COleDateTime::valid);
        DeliveryDate.SetStatus(COleDateTime::valid);
        DeliveryTime.SetStatus(COleDateTime::valid);
        for (INT_PTR i = 0; i < Addresses.GetSize(); ++i)
            Addresses[i].Reset(0);
        for (INT_PTR i = 0; i < Tenderers.GetSize(); ++i)
            Tenderers[i].Reset(0);
        return;
    }
    // Name, Cover, Pob, Mail and the bidders stay.
    Date.SetStatus(COleDateTime::null);
    DeliveryDate.SetStatus(COleDateTime::null);
    DeliveryTime.SetStatus(COleDateTime::null);
    ProjectNo.Empty();
    BuildingProject.Empty();
    DeliveryPlace.Empty();
    Currency.Empty();
    Contract.Empty();
    PreText.Empty();
    PostText.Empty();
    Referee.Empty();
    Vat = 0;
    Net = 0;
    Addresses.RemoveAll();
    // With Vat and Net at 0 and no addresses left, Calc sets VatPercent, VatAmount and Gross to 0.
    Calc();
}
