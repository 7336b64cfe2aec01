// Project and position data read for the exchange writers and the print: the project record with its six
// addresses, the project's print fields, and the rows of the material list and assembly-time print.
#include "lv/data/LVPersistanceManager.h"

#include <map>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/AdressExchange.h"
#include "exchange/model/GaebKept.h"
#include "exchange/model/LvProject.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "win32/Registry.h"
#include "win32/RtfText.h"

namespace {

// The position in this table is the index into project.Addresses. Only the first five kinds are
// read from the Address table. The sixth slot, "PR", holds the project's own address built from
// its PRJ_ columns.
const char16_t* const kAddressKinds[] = {u"PL", u"BH", u"AT", u"AN", u"FH", u"PR"};
// The TormakViaLV edition copies all nine columns into NamedValues. The print turns the first two,
// number and prefix, into one offer number and passes indices 2 to 8 through unchanged.
const char16_t* const kClerkColumns[] = {u"PRJ_OfferNr",        u"PRJ_OfferNrPrefix",     u"PRJ_BearbeiterAbteilung",
                                         u"PRJ_BearbeiterName", u"PRJ_BearbeiterPhone",   u"PRJ_BearbeiterFax",
                                         u"PRJ_BearbeiterMail", u"PRJ_BearbeiterZeichen", u"PRJ_BearbeiterNachricht"};

// A VT_DATE is taken as it stands and a non-empty string is parsed. Anything else, and any parse
// that does not give a valid date, comes back with null status, so callers only need to test for
// valid.
COleDateTime VarDate(const COleVariant& v)
{
    COleDateTime date;
    if (v.vt == VT_DATE) {
        date = COleDateTime(v.date);
    } else if (v.vt == VT_BSTR && !v.GetString().IsEmpty()) {
        date.ParseDateTime(v.GetString());
    } else {
        date.SetStatus(COleDateTime::null);
        return date;
    }
    if (date.GetStatus() != COleDateTime::valid)
        date.SetStatus(COleDateTime::null);
    return date;
}

// The part of a text between <tag> and </tag> (case ignored); false when the tag is not there.
bool TaggedPart(const CString& text, const CString& tag, CString& part)
{
    // Only the text is upper-cased, so the tag must be passed in upper case. The offsets found in
    // the copy cut the original, which keeps its case; "<body>Hi</body>" with tag "BODY" gives
    // "Hi". A missing close tag yields everything after the open tag.
    CString upper = text;
    upper.MakeUpper();
    const CString open = u"<" + tag + u">", close = u"</" + tag + u">";
    const int start = upper.Find(open);
    if (start < 0)
        return false;
    const int from = start + open.GetLength();
    const int end = upper.Find(close, from);
    part = end < 0 ? text.Mid(from) : text.Mid(from, end - from);
    return true;
}

void ReadAddress(CDaoRecordset& rs, CAdressExchange& a)
{
    // A customer number of 0 or less, including a missing one read as the default 0, becomes an
    // empty text rather than "0".
    const long custNo = LvVarLong(rs.GetFieldValue(u"ADR_CustNo"), 0);
    a.CustNo = custNo > 0 ? CString::Formatted(u"%ld", custNo) : CString();
    a.Name = LvVarText(rs.GetFieldValue(u"ADR_Name"));
    a.Name2 = LvVarText(rs.GetFieldValue(u"ADR_Name2"));
    a.Address = LvVarText(rs.GetFieldValue(u"ADR_Address"));
    a.Salutation = LvVarText(rs.GetFieldValue(u"ADR_Salutation"));
    a.Street = LvVarText(rs.GetFieldValue(u"ADR_Street"));
    a.Pob = LvVarText(rs.GetFieldValue(u"ADR_POB"));
    a.Zip = LvVarText(rs.GetFieldValue(u"ADR_ZIP"));
    a.City = LvVarText(rs.GetFieldValue(u"ADR_City"));
    a.State = LvVarText(rs.GetFieldValue(u"ADR_State"));
    a.Phone = LvVarText(rs.GetFieldValue(u"ADR_Phone"));
    a.Fax = LvVarText(rs.GetFieldValue(u"ADR_Fax"));
    a.Mail = LvVarText(rs.GetFieldValue(u"ADR_Mail"));
    a.Http = LvVarText(rs.GetFieldValue(u"ADR_Http"));
    a.Category = LvVarText(rs.GetFieldValue(u"ADR_Category"));
    a.Addition = LvVarText(rs.GetFieldValue(u"ADR_Addition"));
    a.Branch = LvVarText(rs.GetFieldValue(u"ADR_Branche"));
}

} // namespace

int CLVPersistanceManager::GetProjectExchange(CLvProject& project)
{
    if (m_pDatabase == nullptr)
        return 0;
    // The project is cleared before the read and again on failure at the end, so a caller never
    // sees a half-filled project.
    project.Reset(1);
    const int done = LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, u"SELECT * FROM Project", dbForwardOnly);
        // With no project row the lambda returns 0. That makes done 0, and the whole method
        // returns 0.
        if (rs.IsEOF()) {
            rs.Close();
            return 0;
        }
        project.Date = VarDate(rs.GetFieldValue(u"PRJ_Date"));
        project.ProjectNo = LvVarText(rs.GetFieldValue(u"PRJ_ProjectNo"));
        project.Name = LvVarText(rs.GetFieldValue(u"PRJ_Name"));
        project.BuildingProject = LvVarText(rs.GetFieldValue(u"PRJ_BuildingProject"));
        // With "Abgabe bis" unticked the project has no delivery date, whatever the picker still holds: no file
        // or sheet that goes out names a deadline the print does not show.
        if ((GetProjectFlags() & 0x80000) == 0) {
            project.DeliveryDate = VarDate(rs.GetFieldValue(u"PRJ_DeliveryDate"));
            project.DeliveryTime = VarDate(rs.GetFieldValue(u"PRJ_DeliveryTime"));
        } else {
            project.DeliveryDate.SetStatus(COleDateTime::null);
            project.DeliveryTime.SetStatus(COleDateTime::null);
        }
        project.DeliveryPlace = LvVarText(rs.GetFieldValue(u"PRJ_DeliveryPlace"));
        project.Currency = LvVarText(rs.GetFieldValue(u"PRJ_Currency"));
        project.Cover = LvVarText(rs.GetFieldValue(u"PRJ_Cover"));
        project.Contract = LvVarText(rs.GetFieldValue(u"PRJ_Contract"));
        project.PreText = LvVarText(rs.GetFieldValue(u"PRJ_PreText"));
        project.PostText = LvVarText(rs.GetFieldValue(u"PRJ_PostText"));
        project.Vat = LvVarDouble(rs.GetFieldValue(u"PRJ_VAT"));
        project.Net = LvVarDouble(rs.GetFieldValue(u"PRJ_Net"));
        project.Referee = LvVarText(rs.GetFieldValue(u"PRJ_Referee"));
        project.Pob = LvVarText(rs.GetFieldValue(u"PRJ_POB"));
        project.Mail = LvVarText(rs.GetFieldValue(u"PRJ_Mail"));
        // Which extra project columns go into NamedValues depends on the edition. The print fields
        // read the same names back from there.
        if (IsVersion(u"TormakViaLV")) {
            for (const char16_t* column : kClerkColumns)
                project.NamedValues.SetAt(column, rs.GetFieldValue(column));
        } else {
            project.NamedValues.SetAt(u"PRJ_Trade", rs.GetFieldValue(u"PRJ_Trade"));
        }
        // What a GAEB file the LV came from carried beyond the LV's fields, for the file written again.
        for (const char16_t* column : {kGaebProjectId, kGaebRecords06})
            SetGaebKeptText(project, column, LvVarText(rs.GetFieldValue(column)));
        // The contract text may be stored as a tagged document; only its BODY part is kept.
        // Without a BODY tag the text stays as it is.
        CString body;
        if (TaggedPart(project.Contract, u"BODY", body))
            project.Contract = body;
        // The project's own contact data forms the sixth address. It reuses Name, Pob and Mail
        // already read into the project.
        CAdressExchange own;
        own.Name = project.Name;
        own.Street = LvVarText(rs.GetFieldValue(u"PRJ_Street"));
        own.Pob = project.Pob;
        own.Zip = LvVarText(rs.GetFieldValue(u"PRJ_ZIP"));
        own.City = LvVarText(rs.GetFieldValue(u"PRJ_City"));
        own.State = LvVarText(rs.GetFieldValue(u"PRJ_State"));
        own.Phone = LvVarText(rs.GetFieldValue(u"PRJ_Phone"));
        own.Fax = LvVarText(rs.GetFieldValue(u"PRJ_Fax"));
        own.Mail = project.Mail;
        // This is called once Vat and Net are set. The print later reads VatPercent, VatAmount and
        // Gross from the project rather than Vat.
        project.Calc();
        rs.Close();

        project.Addresses.RemoveAll();
        // Each of the first five kinds must exist. A single missing one, for example "AT", is
        // reported and aborts the whole read, so the print fields fail as well.
        for (int i = 0; i < 5; ++i) {
            CDaoRecordset adr(m_pDatabase);
            adr.Open(dbOpenSnapshot,
                     CString(u"SELECT * FROM Address") + CString::Formatted(u" WHERE ADR_ID='%s'", kAddressKinds[i]),
                     dbForwardOnly);
            CAdressExchange a;
            if (adr.IsEOF()) {
                adr.Close();
                CString text;
                text.Format(LvTranslate(u"Die Adresse '%s' fehlt in der Datei."), kAddressKinds[i]);
                LvReportText(LV_SRC_PM, __LINE__, text);
                return 0;
            }
            ReadAddress(adr, a);
            adr.Close();
            project.Addresses.Add(a);
        }
        // On success Addresses holds exactly six entries, in the order of kAddressKinds.
        project.Addresses.Add(own);
        return 1;
    });
    if (!done)
        project.Reset(1);
    return done;
}

// names and values are parallel arrays. The add lambda appends to both together, which keeps index
// i of one matching index i of the other.
int CLVPersistanceManager::GetProjectPrintFields(CStringArray& names, CArray<COleVariant>& values)
{
    CLvProject project;
    if (!GetProjectExchange(project))
        return 0;
    names.RemoveAll();
    values.RemoveAll();
    const auto add = [&](const CString& name, const COleVariant& value) {
        names.Add(name);
        values.Add(value);
    };
    const auto text = [&](const CString& name, const CString& value) { add(name, COleVariant(value)); };
    // An invalid or null date leaves the field out entirely rather than adding an empty text.
    // Dates print as day.month.year.
    if (project.Date.GetStatus() == COleDateTime::valid)
        text(u"PRJ_Date", project.Date.Format(u"%d.%m.%Y"));
    text(u"PRJ_Name", project.Name);
    text(u"PRJ_ProjectNo", project.ProjectNo);
    text(u"PRJ_BuildingProject", project.BuildingProject);
    // The delivery time is printed as hours:minutes only beside a valid delivery date. With a
    // valid date but no valid time it becomes an empty text.
    if ((GetProjectFlags() & 0x80000) == 0 && project.DeliveryDate.GetStatus() == COleDateTime::valid) {
        text(u"PRJ_DeliveryDate", project.DeliveryDate.Format(u"%d.%m.%Y"));
        text(u"PRJ_DeliveryTime", project.DeliveryTime.GetStatus() == COleDateTime::valid
                                      ? project.DeliveryTime.Format(u"%H:%M")
                                      : CString());
    }
    text(u"PRJ_DeliveryPlace", project.DeliveryPlace);
    text(u"PRJ_Currency", project.Currency);
    text(u"PRJ_Cover", project.Cover);
    text(u"PRJ_Contract", project.Contract);
    text(u"PRJ_PreText", project.PreText);
    text(u"PRJ_PostText", project.PostText);
    add(u"PRJ_VAT", COleVariant(project.VatPercent));
    add(u"PRJ_NET", COleVariant(project.Net));
    text(u"PRJ_Referee", project.Referee);
    text(u"PRJ_POB", project.Pob);
    text(u"PRJ_Mail", project.Mail);
    add(u"PRJ_VATAMOUNT", COleVariant(project.VatAmount));
    add(u"PRJ_GROSS", COleVariant(project.Gross));
    const auto named = [&](const char16_t* name) {
        COleVariant v;
        return project.NamedValues.Lookup(name, v) ? v : COleVariant();
    };
    if (IsVersion(u"TormakViaLV")) {
        // The offer number is the prefix followed by the number as an integer, or the prefix alone
        // when the number is null. For example, prefix "A-" and number 123 give "A-123"; with
        // project number "P7" the receipt field reads "A-123, Projekt Nr. P7".
        CString offer = LvVarText(named(u"PRJ_OfferNrPrefix"));
        const COleVariant number = named(u"PRJ_OfferNr");
        if (!LvVarIsNull(number))
            offer += CString::Formatted(u"%d", static_cast<int>(LvVarLong(number)));
        text(u"PRJ_OfferNr", offer);
        text(u"ANGEBOTSNUMMER_BELEGNR",
             project.ProjectNo.IsEmpty() ? offer : offer + CString::Formatted(u", Projekt Nr. %s", project.ProjectNo));
        // These are indices 2 to 8 of kClerkColumns. A column absent from NamedValues yields an
        // empty variant rather than being skipped, so the field names stay the same from print to
        // print.
        for (int i = 2; i < 9; ++i)
            add(kClerkColumns[i], named(kClerkColumns[i]));
    } else {
        add(u"PRJ_Trade", named(u"PRJ_Trade"));
    }
    text(u"HEADLOGO", LvShell().GetHeadLogoFile());

    // The address printed as the letter's address block, when the print dialog chose one.
    DWORD blockIndex = 0;
    // hasBlock is false when the print dialog has stored no index. A stored 3, for example,
    // chooses the "AN" address as the block.
    const bool hasBlock =
        CRegistry::ReadDword(HKEY_CURRENT_USER, LvShell().GetRegistryKey() + u"\\PrintDlg", u"AddressIdx", blockIndex);
    // Every field name gets the kind as its suffix, such as "ADR_Name_BH". The bound of 6 matches
    // the length of kAddressKinds.
    for (INT_PTR i = 0; i < project.Addresses.GetSize() && i < 6; ++i) {
        const CAdressExchange& a = project.Addresses[i];
        const CString kind = kAddressKinds[i];
        const std::pair<const char16_t*, CString> fields[] = {
            {u"ADR_Name", a.Name},
            {u"ADR_Name2", a.Name2},
            {u"ADR_Street", a.Street},
            {u"ADR_ZIP", a.Zip},
            {u"ADR_City", a.City},
            {u"ADR_Phone", a.Phone},
            {u"ADR_Fax", a.Fax},
            {u"ADR_Address", a.Address},
            {u"ADR_Salutation", a.Salutation},
            {u"ADR_LPO", CString::Formatted(u"%s-%s %s", a.State, a.Zip, a.City)},
            {u"ADR_POB", a.Pob},
            {u"ADR_Mail", a.Mail},
            {u"ADR_Http", a.Http},
            {u"ADR_Addition", a.Addition},
            {u"ADR_CustNo", a.CustNo}};
        for (const auto& [name, value] : fields)
            text(CString::Formatted(u"%s_%s", name, kind), value);
        // The block's lines are Address, Name, Name2 and Street, followed by Zip and City
        // separated by two spaces. The Name2 line disappears when Name2 is empty.
        if (hasBlock && static_cast<INT_PTR>(blockIndex) == i)
            text(u"AN_ADDRESS_BLOCK", CString::Formatted(u"%s\n%s\n%s%s\n%s  %s", a.Address, a.Name, a.Name2,
                                                         a.Name2.IsEmpty() ? u"" : u"\n", a.Street, a.Zip, a.City));
    }
    return 1;
}

// Two passes are made over the positions. The first sums quantities, times and totals per article
// key. The second emits one row per key at the first position carrying it. withoutTime non-zero
// keeps positions that have no assembly time.
int CLVPersistanceManager::GetPositionPrintRows(CStringArray& columns, CArray<CzanRowData>& rows, int withoutTime,
                                                CString& titles)
{
    columns.RemoveAll();
    rows.RemoveAll();
    titles.Empty();
    // The total is reset before any early return, so a failed call never leaves the previous run's
    // time behind.
    m_dTotalAssemblyTime = 0.0;
    if (m_pDatabase == nullptr)
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        // A position's effective quantity counts its parent's quantity in.
        struct Sums
        {
            double quantity = 0.0, time = 0.0, total = 0.0;
            bool priced = false; // some position of the row has a total (kinds B, D and E have none)
        };
        std::map<CString, Sums> sums;
        std::map<long, double> parentQuantity;
        std::vector<long> titleOrder;
        std::map<long, bool> titleSeen;
        CDaoRecordset rs(m_pDatabase);
        // The snapshot is opened without dbForwardOnly because the second pass has to go back with
        // MoveFirst.
        rs.Open(dbOpenSnapshot, u"SELECT * FROM [Position]", 0);
        if (rs.IsEOF()) {
            rs.Close();
            return 0;
        }
        // Articles are told apart by producer and item number; a position without an item number is an article
        // of its own (its id keeps it apart), never one sum with other unnumbered positions.
        const auto keyOf = [](CDaoRecordset& r) {
            const CString itemNo = LvVarText(r.GetFieldValue(u"POS_ItemNo"));
            const CString time = CString::Formatted(u"%.2f", LvVarDouble(r.GetFieldValue(u"POS_Time")));
            if (itemNo.IsEmpty())
                return CString::Formatted(u"#%ld_%s", LvVarLong(r.GetFieldValue(u"POS_ID")), time);
            return LvVarText(r.GetFieldValue(u"POS_Producer")) + u"\x1f" + itemNo + u"_" + time;
        };
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // Positions whose action begins with X, in either case, are left out of both passes.
            if (LvVarText(rs.GetFieldValue(u"POS_Action")).Left(1).CompareNoCase(u"X") == 0)
                continue;
            const long id = LvVarLong(rs.GetFieldValue(u"POS_ID"));
            const long over = LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID"));
            double q = LvVarDouble(rs.GetFieldValue(u"POS_Quantity"));
            const long title = LvVarLong(rs.GetFieldValue(u"POS_ST_ID"));
            // operator[] inserts false for a title not seen yet. titleOrder thus keeps the titles
            // in the order their first position appears.
            if (!titleSeen[title]) {
                titleSeen[title] = true;
                titleOrder.push_back(title);
            }
            // A negative over-position id marks a parent position. Its quantity is recorded for
            // its sub-positions, but it adds nothing itself and gets no row.
            if (over < 0) {
                parentQuantity[id] = q;
                continue;
            }
            // A sub-position's effective quantity is its own times its parent's; for example, own
            // 2 and parent 3 give 6. A parent not met yet in this pass is read from the table.
            if (over > 0) {
                auto it = parentQuantity.find(over);
                q *= it != parentQuantity.end()
                         ? it->second
                         : LvVarDouble(Lookup(u"POS_Quantity", u"Position", CString::Formatted(u"POS_ID=%ld", over)));
            }
            const double t = LvVarDouble(rs.GetFieldValue(u"POS_Time")) * q;
            // Unless withoutTime is set, only positions with positive assembly time are summed.
            if (withoutTime || t > 0.0) {
                Sums& s = sums[keyOf(rs)];
                s.quantity += q;
                s.time += t;
                // A sub-position's total in the list is that of its effective quantity, as the list shows it.
                const double own = LvVarDouble(rs.GetFieldValue(u"POS_GP"));
                // For a priced sub-position the total is EP times the effective quantity, rounded
                // as money; EP 2.50 and quantity 6 give 15.00. Otherwise the stored GP is used.
                s.total += over > 0 && own != 0.0 ? RoundMoney(LvVarDouble(rs.GetFieldValue(u"POS_EP")) * q) : own;
                const CString kind = LvVarText(rs.GetFieldValue(u"POS_Action")).Left(1);
                // A row counts as priced once any of its positions has a non-zero GP or an action
                // other than B, D or E. The comparison is case-sensitive, and an empty action
                // counts as priced.
                s.priced = s.priced || own != 0.0 || kind.IsEmpty() || CString(u"BDE").Find(kind) < 0;
            }
        }
        // Each title becomes one line, its number and name, or the name alone when it has no
        // number.
        for (long title : titleOrder) {
            CDaoRecordset st(m_pDatabase);
            st.Open(dbOpenSnapshot,
                    CString::Formatted(u"SELECT ST_Number, ST_Name FROM Structure WHERE ST_ID=%ld", title),
                    dbForwardOnly);
            if (!st.IsEOF()) {
                const CString number = LvVarText(st.GetFieldValue(u"ST_Number"));
                const CString name = LvVarText(st.GetFieldValue(u"ST_Name"));
                titles += (number.IsEmpty() ? name : number + u" " + name) + u"\n";
            }
            st.Close();
        }
        // This column order must match the order of the row.Add calls below.
        for (const char16_t* c : {u"POS_Producer", u"POS_ItemNo", u"POS_Description", u"POS_Unit", u"POS_Quantity",
                                  u"POS_Time", u"GESMZEIT", u"POS_EP", u"POS_GP", u"NR"})
            columns.Add(c);
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            if (LvVarText(rs.GetFieldValue(u"POS_Action")).Left(1).CompareNoCase(u"X") == 0 ||
                LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID")) < 0)
                continue;
            // Erasing the key after use lets only the first position of an article produce a row.
            // Later positions with the same key find nothing and are skipped.
            auto it = sums.find(keyOf(rs));
            if (it == sums.end())
                continue;
            const Sums s = it->second;
            sums.erase(it);
            CzanRowData row;
            row.Add(COleVariant(LvVarText(rs.GetFieldValue(u"POS_Producer"))));
            row.Add(COleVariant(LvVarText(rs.GetFieldValue(u"POS_ItemNo"))));
            row.Add(COleVariant(RtfPlainText(LvVarText(rs.GetFieldValue(u"POS_Description"))))); // by its words
            row.Add(COleVariant(LvVarText(rs.GetFieldValue(u"POS_Unit"))));
            row.Add(COleVariant(s.quantity));
            // Both time columns stay empty when the summed time is 0, which only happens with
            // withoutTime set.
            row.Add(s.time > 0.0 ? COleVariant(LvVarDouble(rs.GetFieldValue(u"POS_Time"))) : COleVariant());
            row.Add(s.time > 0.0 ? COleVariant(s.time) : COleVariant());
            // EP is taken from the first position of the key, not averaged over the positions
            // summed.
            row.Add(rs.GetFieldValue(u"POS_EP"));
            row.Add(s.priced ? COleVariant(s.total) : COleVariant());
            // NR is a running number starting at 1, in the order rows are added.
            row.Add(COleVariant(static_cast<long>(rows.GetSize() + 1)));
            rows.Add(row);
            m_dTotalAssemblyTime += s.time;
        }
        rs.Close();
        return 1;
    });
}
