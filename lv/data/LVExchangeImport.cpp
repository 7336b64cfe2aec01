// Exchange import into the LV: a whole LV from an exchange tree (kind 0) or one bidder's offer into the offer rows
// of the current bidder (kind 1), each in one transaction that a failure rolls back.
#include "lv/data/LVPersistanceManager.h"

#include <cmath>
#include <map>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoWorkspace.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/GaebKept.h"
#include "exchange/model/ItemExchange.h"
#include "exchange/model/LvProject.h"
#include "exchange/model/TreeWalker.h"
#include "exchange/model/ZanExchangeParams.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvBound.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"
#include "lv/data/PosReference.h"
#include "win32/PromptService.h"

namespace {

constexpr int kExec = dbFailOnError | dbSeeChanges;
const char16_t* const kAddressKeys[] = {u"PL", u"BH", u"AT", u"AN", u"FH"};

// Shows why an import is refused and gives the text back for the caller's log.
CString Refused(const CString& text)
{
    PromptMessageBox(text, MB_OK | MB_ICONERROR);
    return text;
}

// The refusal of a bid whose structure is not the LV's, with the first place where the two differ.
CString RefuseShape(const CString& where)
{
    CString text = LvTranslate(u"Das Angebot kann nicht importiert werden,\nda der Aufbau nicht mit dem LV "
                               u"übereinstimmt.");
    if (!where.IsEmpty())
        text += u"\n" + where;
    return Refused(text);
}

// A structure node as the refusal names it: its kind, number and name.
CString ShapeNodeText(const CString& type, const CString& number, const CString& name)
{
    const char16_t* word = type == u"L" ? u"Los" : type == u"G" ? u"Gewerk" : u"Titel";
    CString text = LvTranslate(word) + u" " + number;
    if (!name.IsEmpty())
        text += u" '" + name + u"'";
    return text;
}

// A node of the file as the LV names its own nodes (CPosReference): the order of each node from the top down, joined
// by "." (the node's number where the file gave it no order).
CString FileNodeReference(const CLvStructure* node)
{
    CString text;
    for (; node != nullptr && node->Level > 0; node = node->Parent) {
        const CString part = node->Order > 0 ? CString::Formatted(u"%ld", static_cast<long>(node->Order)) : node->Number;
        text = text.IsEmpty() ? part : part + u"." + text;
    }
    return text;
}

// A position named with its title's reference before its number ("Position 1.1.0020"); one without a number is
// named so, rather than by its title's reference and a dot that a sentence's full stop then doubles.
CString PositionReferenceText(const CString& title, const CString& number)
{
    CString text = LvTranslate(u"Position") + u" ";
    if (number.IsEmpty())
        return text + (title.IsEmpty() ? CString() : title + u" ") + LvTranslate(u"(ohne Positionsnummer)");
    return text + (title.IsEmpty() ? number : title + u"." + number);
}

// Position and node numbers as both sides write them: blanks and leading zeros of each part do not count.
CString NumberKey(const CString& number)
{
    CString key;
    CString part;
    const auto flush = [&] {
        part.TrimLeft(u'0');
        key += part;
        part.Empty();
    };
    for (int i = 0; i < number.GetLength(); ++i) {
        const char16_t c = number[i];
        if (c == u' ')
            continue;
        if (c == u'.') {
            flush();
            key += u'.';
        } else {
            part += c;
        }
    }
    flush();
    return key;
}

// The last part of a number path ("01.02.0010" gives "10").
CString LastPart(const CString& key)
{
    const int dot = key.ReverseFind(u'.');
    return dot < 0 ? key : key.Mid(dot + 1);
}

// Numbers are compared where both sides have one (an LV made by hand may have unnumbered nodes).
bool SameNumber(const CString& lv, const CString& file)
{
    const CString a = NumberKey(lv), b = NumberKey(file);
    if (a.IsEmpty() || b.IsEmpty())
        return true;
    return a == b || LastPart(a) == LastPart(b);
}

// The LV numbers its nodes by their order among the siblings: a file's own numbers (9 after 2) are kept as that
// order where every sibling has a whole number and they rise; otherwise the nodes are numbered 1, 2, 3, ...
void TakeOrderFromNumbers(CArrayEx<CLvStructure>& nodes)
{
    bool usable = true;
    long last = 0;
    for (INT_PTR i = 0; i < nodes.GetSize() && usable; ++i) {
        const CString part = LastPart(nodes[i].Number);
        const long value = LvTextToLong(part);
        CString digits = part;
        digits.Trim();
        usable = value > last && digits.SpanIncluding(u"0123456789") == digits;
        last = value;
    }
    for (INT_PTR i = 0; i < nodes.GetSize(); ++i) {
        nodes[i].Order = usable ? LvTextToLong(LastPart(nodes[i].Number)) : static_cast<LONG>(i + 1);
        TakeOrderFromNumbers(nodes[i].Children);
    }
}

// Sets a date column only from a valid date.
void SetDate(CDaoRecordset& rs, LPCTSTR column, const COleDateTime& date)
{
    if (date.GetStatus() == COleDateTime::valid)
        rs.SetFieldValue(column, COleVariant(date));
}

// What a bid's file says of a parent position and what its sub-descriptions make, both on the file's own
// quantities: the parent's price is made from the sub-descriptions, and a price of its own that disagrees is a slip.
struct FileParentPrice
{
    bool priced = false;
    double unitPrice = 0.0;
    double total = 0.0;
    double quantity = 0.0;
    double subs = 0.0;
};

// A sub-position of this kind is part of its parent's price (the kinds that count in sums).
bool SubPositionCounts(const CString& kind)
{
    if (kind.GetLength() != 1)
        return true;
    char16_t c = kind[0];
    if (c >= u'a' && c <= u'z')
        c = static_cast<char16_t>(c - u'a' + u'A');
    return CPMStructure::ExcludedKinds().Find(c) < 0;
}

} // namespace

int CLVPersistanceManager::ImportTendererOffer(CzanExchangeParams* params, CLvProject& project)
{
    m_strImportRefusal.Empty();
    if (params == nullptr || m_pDatabase == nullptr)
        return 0;
    // The GAEB page keeps the file type in Choice and the target (new LV or bid) in Option, with the bidder
    // choice in its own radio group; other pages carry the kind in Choice and the new-bidder switch in Values[6].
    int kind = params->Choice;
    int newBidder = params->Values[6];
    if (params->IsKindOf(RUNTIME_CLASS(CGaebImportDlg))) {
        kind = params->Option;
        newBidder = kind == 1 && params->Values[VAL_NEW_BIDDER];
    }
    if (kind != 0 && kind != 1)
        return 0;
    project.Root.CheckStructure();
    if (project.Root.Children.GetSize() == 0) {
        m_strImportRefusal = Refused(LvTranslate(u"Die zu importierende Datei enthält keine Positionen."));
        return 0;
    }

    if (kind == 0) {
        // The LV comes into a new, unchanged LV only: an LV with content is never replaced.
        if (!IsTemporary() || IsModified() || !IsStructureEmpty()) {
            m_strImportRefusal = Refused(LvTranslate(u"Die Datei wird nur in ein neues, leeres LV importiert; das "
                                                     u"geöffnete LV bleibt, wie es ist."));
            return 0;
        }
        const int noted = m_nStructureOption;
        int levels = noted;
        switch (project.Root.Children[0].Level) {
        case 1:
            levels = 2;
            break;
        case 2:
            levels = 1;
            break;
        case 3:
            levels = 0;
            break;
        default:
            break;
        }
        // The new LV the file is taken into has the file's structure levels. The LV at hand, new and empty, is
        // taken with its levels set as a new LV with them would have them; it is made anew only when its project
        // row cannot be read.
        static const long kLevelFlags[] = {4, 6, 7};
        bool inPlace = false;
        if (levels >= 0 && levels <= 2) {
            const COleVariant stored = Lookup(u"PRJ_Flags", u"Project", CString());
            if (!LvVarIsNull(stored) && stored.vt != VT_EMPTY) {
                const long flags = (LvVarLong(stored) & ~7L) | kLevelFlags[levels];
                if ((LvVarLong(stored) & 7) != kLevelFlags[levels])
                    LvExecuteBound(m_pDatabase, u"PARAMETERS pFlags Long; UPDATE Project SET PRJ_Flags = pFlags",
                                   {COleVariant(flags)});
                m_lProjectFlags = flags;
                m_CtxNames.Build(CPMStructure::DepthFromFlags(m_lProjectFlags));
                inPlace = true;
            }
        }
        if (!inPlace) {
            WriteSettingsInt(u"Structure", levels);
            const int created = CloseWorkspace() && NewWorkspace(nullptr);
            WriteSettingsInt(u"Structure", noted);
            m_nStructureOption = noted;
            if (!created)
                return 0;
        }

        BeginTrans();
        const int done = LvReported(LV_SRC_PM, __LINE__, [&] {
            // The file's texts are bound to the statements, never pasted into them.
            const INT_PTR addresses = project.Addresses.GetSize();
            for (INT_PTR i = 0; i < addresses && i < 5; ++i) {
                const CAdressExchange& a = project.Addresses[i];
                CDaoQueryDef query(m_pDatabase);
                query.Create(nullptr, u"PARAMETERS pName Text, pName2 Text, pStreet Text, pZip Text, pPhone Text, "
                                      u"pFax Text, pCity Text, pState Text, pKey Text; UPDATE Address SET ADR_Name = "
                                      u"pName, ADR_Name2 = pName2, ADR_Street = pStreet, ADR_ZIP = pZip, ADR_Phone = "
                                      u"pPhone, ADR_Fax = pFax, ADR_City = pCity, ADR_State = pState WHERE ADR_ID = "
                                      u"pKey");
                const CString values[] = {a.Name, a.Name2, a.Street, a.Zip,          a.Phone,
                                          a.Fax,  a.City,  a.State,  kAddressKeys[i]};
                for (int k = 0; k < 9; ++k)
                    query.SetParamValue(k, COleVariant(values[k]));
                query.Execute(kExec);
                query.Close();
            }
            if (addresses > 5) {
                const CAdressExchange& a = project.Addresses[5];
                CDaoQueryDef query(m_pDatabase);
                query.Create(nullptr, u"PARAMETERS pStreet Text, pZip Text, pPhone Text, pFax Text, pCity Text, "
                                      u"pState Text; UPDATE Project SET PRJ_Street = pStreet, PRJ_ZIP = pZip, "
                                      u"PRJ_Phone = pPhone, PRJ_Fax = pFax, PRJ_City = pCity, PRJ_State = pState");
                const CString values[] = {a.Street, a.Zip, a.Phone, a.Fax, a.City, a.State};
                for (int k = 0; k < 6; ++k)
                    query.SetParamValue(k, COleVariant(values[k]));
                query.Execute(kExec);
                query.Close();
            }
            CDaoRecordset rs(m_pDatabase);
            rs.Open(dbOpenDynaset, u"SELECT * FROM Project", 0);
            rs.Edit();
            SetDate(rs, u"PRJ_Date", project.Date);
            rs.SetFieldValue(u"PRJ_Name", COleVariant(project.Name.Left(100)));
            rs.SetFieldValue(u"PRJ_ProjectNo", COleVariant(project.ProjectNo.Left(25)));
            rs.SetFieldValue(u"PRJ_BuildingProject", COleVariant(project.BuildingProject.Left(255)));
            SetDate(rs, u"PRJ_DeliveryDate", project.DeliveryDate);
            SetDate(rs, u"PRJ_DeliveryTime", project.DeliveryTime);
            rs.SetFieldValue(u"PRJ_Currency", COleVariant(project.Currency.Left(5)));
            rs.SetFieldValue(u"PRJ_Contract", COleVariant(project.Contract));
            rs.SetFieldValue(u"PRJ_PreText", COleVariant(project.PreText));
            rs.SetFieldValue(u"PRJ_PostText", COleVariant(project.PostText));
            rs.SetFieldValue(u"PRJ_VAT", COleVariant(project.Vat));
            rs.SetFieldValue(u"PRJ_POB", COleVariant(project.Pob.Left(100)));
            rs.SetFieldValue(u"PRJ_Mail", COleVariant(project.Mail.Left(100)));
            rs.SetFieldValue(kGaebProjectId, COleVariant(GaebKeptText(project, kGaebProjectId).Left(8)));
            rs.SetFieldValue(kGaebRecords06, COleVariant(GaebKeptText(project, kGaebRecords06)));
            if (IsVersion(u"TormakViaLV")) {
                CString prefix;
                ReadSettingsString(u"OfferNrPrefix", prefix);
                rs.SetFieldValue(u"PRJ_OfferNrPrefix", COleVariant(prefix.Left(16)));
                m_nOfferNumber += m_nOfferNumberStep;
                WriteSettingsInt(u"OfferNrStartWert", m_nOfferNumber);
                rs.SetFieldValue(u"PRJ_OfferNr", COleVariant(static_cast<long>(m_nOfferNumber)));
            } else {
                COleVariant trade;
                CString text;
                if (project.NamedValues.Lookup(u"PRJ_Trade", trade))
                    text = LvVarText(trade);
                rs.SetFieldValue(u"PRJ_Trade", COleVariant(text));
            }
            rs.Update();
            rs.Close();
            if (!project.Currency.IsEmpty())
                m_strCurrency = project.Currency.Left(5);
            m_dProjectVAT = project.Vat;

            if (!m_pStructure->BeginInsert(
                    m_pDatabase, project.Root.GetDataCount(), 1,
                    [this](CDaoRecordset& position) { OnExchangePositionInserted(position); },
                    [this](CDaoRecordset& position, long title, double total) {
                        OnExchangeOwnPositionInserted(position, title, total);
                    }))
                return 0;
            int whole = 1;
            TakeOrderFromNumbers(project.Root.Children);
            for (INT_PTR i = 0; i < project.Root.Children.GetSize() && whole; ++i) {
                const CLvStructure& node = project.Root.Children[i];
                const CzanTreeVar row = m_pStructure->InsertExchangeStructure(node, 0, 0);
                whole = row.m_nData[LV_TREE_DONE] == 1;
            }
            m_pStructure->EndInsert();
            if (!whole)
                return 0;
            CPMStructure::RecountChildren(m_pDatabase, -1);
            m_pCalculator->CalcStructureSums(m_pDatabase, 0, u"P", 1, 1);
            // The LV keeps the numbers of its file: the client's bids and references address them. Renumbering
            // would replace them with its own steps at the first change of a kind or an insertion.
            ExecuteSql(CString::Formatted(u"UPDATE Project SET PRJ_Flags = %ld", m_lProjectFlags & ~LV_PF_RENUMBER));
            m_lProjectFlags &= ~LV_PF_RENUMBER;
            return 1;
        });
        if (!done) {
            RollbackTrans();
            return 0;
        }
        if (!CommitTrans())
            return 0;
        ++m_nCommitted;
        SetModified(1);
        // Positions of a file without numbers (an order list's) are numbered as new positions are.
        NumberUnnumberedPositions();
        return 1;
    }

    // Kind 1: nothing is written before the file's shape matches the LV.
    if (CountProjectExchangeItems(project) != CountStructureItems()) {
        // The walk without writing finds the place where the two part.
        CString where;
        LvReported(LV_SRC_PM, __LINE__, [&] { return WalkOffer(project, 0, 0, where); });
        m_strImportRefusal = RefuseShape(where);
        return 0;
    }
    BeginTrans();
    if (newBidder) {
        long created = 0;
        if (project.Addresses.GetSize() >= 4 && !project.Addresses[3].Name.IsEmpty())
            created = AddOfferTenderer(project.Addresses[3].Name);
        else
            m_strImportRefusal = Refused(LvTranslate(u"Die Datei nennt keinen Auftragnehmer.\nEin neuer Bieter kann "
                                                     u"nicht angelegt werden."));
        // The offer goes to the new bidder or nowhere: never into the bidder that was current before.
        if (created <= 0 || !SetCurrentTenderer(created)) {
            RollbackTrans();
            return 0;
        }
    }
    const long tenderer = GetCurrentTendererID();
    CString where;
    const int done = LvReported(LV_SRC_PM, __LINE__, [&] { return WalkOffer(project, tenderer, 1, where); });
    if (!done) {
        RollbackTrans();
        if (!where.IsEmpty())
            m_strImportRefusal = RefuseShape(where);
        return 0;
    }
    // The bidder's parent offers, sums, flags and rank follow the offer at once.
    if (!m_pCalculator->CalcParentOffers(m_pDatabase, tenderer)) {
        RollbackTrans();
        return 0;
    }
    m_pCalculator->CalcTenderer(m_pDatabase, tenderer, 0, 1);
    m_pCalculator->CalcComparable(m_pDatabase, -1);
    m_pCalculator->RankTenderers(m_pDatabase, 0, 0);
    if (!CommitTrans())
        return 0;
    ++m_nCommitted;
    SetModified(1);
    return 1;
}

int CLVPersistanceManager::WalkOffer(CLvProject& project, long tenderer, int write, CString& where)
{
    where.Empty();
    // Without a bidder to write to, the walk compares the shape over the LV's positions alone.
    if (write && tenderer <= 0)
        return 0;
    CTreeWalker walker;
    walker.Start(&project);
    walker.Next();
    auto fileText = [&]() -> CString {
        CzanExchangeData* data = walker.GetData();
        if (data == nullptr)
            return LvTranslate(u"nichts mehr");
        // Named in the form the LV's side is named in: a position with its title's reference before its number.
        if (data->IsKindOf(RUNTIME_CLASS(CItemExchange))) {
            const auto* item = static_cast<CItemExchange*>(data);
            return PositionReferenceText(FileNodeReference(item->Parent), item->Position);
        }
        const auto* node = static_cast<CLvStructure*>(data);
        return ShapeNodeText(CLvStructure::Level2Type(walker.GetLevel()), FileNodeReference(node), node->Name);
    };
    auto lvText = [&](CDaoRecordset* rs, const CString& type) -> CString {
        if (type == u"I") {
            const long title = LvVarLong(rs->GetFieldValue(u"POS_ST_ID"));
            return PositionReferenceText(CPosReference(u"T", title, m_pDatabase).GetText(),
                                         LvVarText(rs->GetFieldValue(u"POS_Position")));
        }
        return ShapeNodeText(type, CPosReference(type, LvVarLong(rs->GetFieldValue(u"ST_ID")), m_pDatabase).GetText(),
                             LvVarText(rs->GetFieldValue(u"ST_Name")));
    };
    auto differs = [&](const CString& lv) {
        where.Format(LvTranslate(u"Erste Abweichung: im LV %s, in der Datei %s."), lv, fileText());
    };
    std::map<long, FileParentPrice> parents;
    auto noteParent = [&](CDaoRecordset& rs, const CItemExchange& item) {
        const long over = LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID"));
        const double quantity = item.Quantity != 0.0 ? item.Quantity : LvVarDouble(rs.GetFieldValue(u"POS_Quantity"));
        if (over == -1) {
            FileParentPrice& parent = parents[LvVarLong(rs.GetFieldValue(u"POS_ID"))];
            parent.priced = item.Offered != 0;
            parent.unitPrice = item.EP;
            parent.total = item.GP;
            parent.quantity = quantity;
        } else if (over > 0 && item.Offered && SubPositionCounts(LvVarText(rs.GetFieldValue(u"POS_Action")).Trim())) {
            parents[over].subs += RoundMoney(item.EP * quantity);
        }
    };
    CDaoRecordset* walk = m_pStructure->BeginPsImport(m_pDatabase, CountStructureItems(), 1, write ? 0 : 1);
    while (walk != nullptr && m_pStructure->IsWalkFound() && where.IsEmpty()) {
        walk = m_pStructure->GetWalkRecordset();
        const CString type = LvVarText(walk->GetFieldValue(u"Type"));
        CzanExchangeData* data = walker.GetData();
        bool advance = true;
        if (type == u"I") {
            const CString lvKind = LvVarText(walk->GetFieldValue(u"POS_Action")).Left(1);
            auto* item = data != nullptr && data->IsKindOf(RUNTIME_CLASS(CItemExchange))
                             ? static_cast<CItemExchange*>(data)
                             : nullptr;
            if (item != nullptr) {
                if (lvKind == u"X" && item->Action.Left(1) != u"X") {
                    advance = false;
                } else if (!SameNumber(LvVarText(walk->GetFieldValue(u"POS_Position")), item->Position)) {
                    differs(lvText(walk, type));
                } else if (write) {
                    WriteOfferRow(*walk, *item);
                    noteParent(*walk, *item);
                }
            } else if (lvKind == u"X") {
                advance = false;
            } else {
                differs(lvText(walk, type));
            }
        } else {
            auto* node = data != nullptr && data->IsKindOf(RUNTIME_CLASS(CLvStructure))
                             ? static_cast<CLvStructure*>(data)
                             : nullptr;
            if (node == nullptr || CLvStructure::Level2Type(walker.GetLevel()) != type ||
                !SameNumber(LvVarText(walk->GetFieldValue(u"ST_Number")), node->Number))
                differs(lvText(walk, type));
        }
        if (!where.IsEmpty())
            break;
        if (advance)
            walker.Next();
        m_pStructure->AdvancePsImport();
    }
    m_pStructure->EndWalk();
    // What the file has beyond the end of the LV.
    if (where.IsEmpty() && walker.GetData() != nullptr)
        where.Format(LvTranslate(u"Erste Abweichung: im LV nichts mehr, in der Datei %s."), fileText());
    if (!where.IsEmpty())
        return 0;
    // A parent the file prices otherwise than its sub-descriptions make it is marked as a total that is not its
    // unit price times its quantity is; its offer is made from the sub-descriptions all the same (CalcParentOffers).
    for (const auto& [position, parent] : parents) {
        if (!write || !parent.priced)
            continue;
        const double subs = RoundMoney(parent.subs);
        const bool wrong =
            std::fabs(RoundMoney(parent.unitPrice) - subs) >= 0.01 ||
            (parent.total != 0.0 && std::fabs(RoundMoney(parent.total) - RoundMoney(subs * parent.quantity)) >= 0.01);
        if (wrong)
            m_pDatabase->Execute(CString::Formatted(u"UPDATE Offer SET OF_GpError = True, OF_Error = True, OF_FileError = True WHERE "
                                                    u"OF_TD_ID = %ld AND OF_POS_ID = %ld",
                                                    tenderer, position),
                                 kExec);
    }
    return 1;
}

// One offer row from the file's item. The bid is priced on the LV as it stands: its total is the unit price
// times the LV's quantity, whatever quantity the bid was written for (a quantity changed since then is the one the
// comparison compares). A total of the file that is not its unit price times the file's own quantity is a slip of
// the bidder's and marks the row. A parent's offer is made from its sub-positions' offers after the walk.
void CLVPersistanceManager::WriteOfferRow(CDaoRecordset& rs, const CItemExchange& item)
{
    const CString kind = LvVarText(rs.GetFieldValue(u"POS_Action")).Left(1);
    rs.Edit();
    double quantity = LvVarDouble(rs.GetFieldValue(u"OF_Quantity"));
    if (item.Action.Left(1) == u"%") {
        rs.SetFieldValue(u"OF_Quantity", COleVariant(item.Quantity));
        quantity = item.Quantity;
    } else if (kind != u"%") {
        quantity = LvVarDouble(rs.GetFieldValue(u"POS_Quantity"));
        rs.SetFieldValue(u"OF_Quantity", COleVariant(quantity));
    }
    rs.SetFieldValue(u"OF_Offered", COleVariant(static_cast<long>(item.Offered)));
    rs.SetFieldValue(u"OF_EP", COleVariant(item.EP));
    double total = item.GP;
    bool wrong = false;
    // Surcharges and text positions get their totals from the evaluation.
    if (kind != u"%" && kind != u"X" && item.Offered) {
        const double fileQuantity = item.Quantity != 0.0 ? item.Quantity : quantity;
        if (total != 0.0 && LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID")) >= 0)
            wrong = std::fabs(RoundMoney(total) - RoundMoney(item.EP * fileQuantity)) >= 0.01;
        total = RoundMoney(item.EP * quantity);
    }
    rs.SetFieldValue(u"OF_GP", COleVariant(total));
    rs.SetFieldValue(u"OF_GpError", COleVariant(static_cast<short>(wrong ? -1 : 0), VT_BOOL));
    // What the file said is kept apart: a recalculation of the bid marks the row again from it.
    rs.SetFieldValue(u"OF_FileError", COleVariant(static_cast<short>(wrong ? -1 : 0), VT_BOOL));
    rs.SetFieldValue(u"OF_Error",
                     COleVariant(static_cast<short>(wrong || LvVarBool(rs.GetFieldValue(u"OF_EpError")) ? -1 : 0),
                                 VT_BOOL));
    rs.Update();
}

long CLVPersistanceManager::AddOfferTenderer(const CString& name)
{
    return AddTenderer(name);
}
