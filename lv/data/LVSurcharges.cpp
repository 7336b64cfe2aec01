// Surcharges: the surcharge table's factors applied to the calculated positions it names, the re-check of one
// surcharge position (its Dependency rows, price and error mark), and the LV-wide check of every reference.
#include <set>
#include <vector>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "exchange/calc/Kalk.h"
#include "lv/data/LvKalk.h"
#include "framework/GuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvBound.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"
#include "lv/data/PosReference.h"
#include "lv/data/RabattString.h"
#include "win32/PromptService.h"
#include "win32/RtfText.h"

namespace {

// Refreshes only when the GUI manager reports itself active and has an instance; without a GUI the
// call does nothing.
void RefreshGui()
{
    if (CGuiManager::IsActiv() && CGuiManager::GetInstance())
        CGuiManager::GetInstance()->Refresh(nullptr, 0);
}

} // namespace

// Runs in one transaction that the lambda's result commits or rolls back. A result of 2 means the
// project is not calculated and only list prices were copied; the GUI is then refreshed even when
// refresh is 0. A result of 1 means the surcharge table was applied and every calculated position
// recalculated. The silent flag only suppresses the message boxes: the error mark of each row is
// written either way.
void CLVPersistanceManager::ApplyAdditionals(int silent, int refresh)
{
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        return;
    // One translated type text is bound in every statement below, so only positions whose
    // POS_CalcType equals it are touched.
    const CString calcType = LvTranslate(u"@K=Kalkulation@K");
    BeginTrans();
    const int done = LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        if (!m_bProjectCalculated) {
            // Only calculated positions take their list price; a price typed by hand stays.
            LvExecuteBound(m_pDatabase,
                           u"PARAMETERS pType Text; UPDATE Position SET POS_EP = POS_ListEP WHERE POS_CalcType = pType",
                           {COleVariant(calcType)});
            return 2;
        }
        CDaoRecordset project(m_pDatabase);
        project.Open(dbOpenSnapshot, u"SELECT * FROM Project", dbForwardOnly);
        // With no project row both factors are 1.0, and 1.0 is also the fallback handed to
        // LvVarDouble for each field.
        const double fee = project.IsEOF() ? 1.0 : LvVarDouble(project.GetFieldValue(u"PRJ_FeeAdditional"), 1.0);
        const double material =
            project.IsEOF() ? 1.0 : LvVarDouble(project.GetFieldValue(u"PRJ_MaterialAdditional"), 1.0);
        project.Close();
        LvKalkEnsure();
        // A failed reset ends the lambda with 0, which rolls back the whole transaction.
        if (!CzanKalk::resetAdditionals(m_pDatabase, material, fee))
            return 0;
        // The work set holds the surcharge table rows and is opened on demand so the loop below
        // can edit them in place.
        if (!m_pWorkSet->IsOpen())
            OpenAdditionalList();
        CDaoRecordset& list = *m_pWorkSet;
        // An empty set is both BOF and EOF; it skips the loop, because MoveFirst on an empty DAO
        // recordset raises an error.
        if (!(list.IsBOF() && list.IsEOF())) {
            for (list.MoveFirst(); !list.IsEOF(); list.MoveNext()) {
                bool error = false;
                const CString text = LvVarText(list.GetFieldValue(u"AD_Position"));
                // A row is marked as an error when its text is empty, fails to parse or yields no
                // reference. A row that parses with references gets 0, even if its references
                // resolve to no ids.
                if (text.IsEmpty()) {
                    error = true;
                } else {
                    CRabattString parser(text, CPosReference(), m_pDatabase);
                    if (!parser.Parse(0)) {
                        error = true;
                        if (!silent)
                            PromptMessageBox(parser.GetError(), MB_OK | MB_ICONSTOP);
                    } else if (parser.GetReferences().GetSize() == 0) {
                        error = true;
                        if (!silent)
                            PromptMessageBox(LvTranslate(u"Zuschläge müssen auf Positionen verweisen."),
                                             MB_OK | MB_ICONSTOP);
                    } else {
                        CArray<long> ids;
                        for (INT_PTR i = 0; i < parser.GetReferences().GetSize(); ++i) {
                            const CPosReference& ref = *parser.GetReferences()[i];
                            if (ref.GetKind() == u"I")
                                ids.Add(ref.GetId());
                            else
                                CPMStructure::CollectPositionIDs(m_pDatabase, ref.GetId(), ref.GetKind(), ids);
                        }
                        if (ids.GetSize() > 0) {
                            CString idList;
                            // The ids are inlined as a comma list, so ids 4, 9 and 12 give
                            // "4,9,12". The factors and the type go in as bound parameters.
                            for (INT_PTR i = 0; i < ids.GetSize(); ++i)
                                idList.AppendFormat(i ? u",%ld" : u"%ld", ids[i]);
                            // Rows are applied in list order, so a later row overwrites the
                            // factors an earlier row set for a position both name.
                            LvExecuteBound(m_pDatabase,
                                           u"PARAMETERS pMat IEEEDouble, pFee IEEEDouble, pType Text; UPDATE Position "
                                           u"SET POS_MaterialAdditional = pMat, POS_FeeAdditional = pFee WHERE "
                                           u"POS_CalcType = pType AND POS_ID IN  (" +
                                               idList + u")",
                                           {list.GetFieldValue(u"AD_MaterialAdditional"),
                                            list.GetFieldValue(u"AD_FeeAdditional"), COleVariant(calcType)});
                        }
                    }
                }
                list.Edit();
                list.SetFieldValue(u"AD_Error", COleVariant(static_cast<short>(error ? -1 : 0), VT_BOOL));
                list.Update();
            }
        }
        {
            // The run object is held for the whole loop, in which calcItem recalculates every
            // calculated position with the new factors.
            CzanKalkRun run;
            CDaoQueryDef qd(m_pDatabase);
            qd.Create(nullptr, u"PARAMETERS pType Text; SELECT * FROM Position WHERE POS_CalcType = pType");
            qd.SetParamValue(u"pType", COleVariant(calcType));
            CDaoRecordset rs(m_pDatabase);
            rs.Open(&qd, dbOpenDynaset);
            for (; !rs.IsEOF(); rs.MoveNext()) {
                CString text;
                CzanKalk::calcItem(0, &rs, m_bProjectCalculated, text, m_strCurrency);
            }
        }
        // Every structure node is marked for a new sum; CalcStructureSums after the commit works
        // on these marks.
        ExecuteSql(u"UPDATE Structure SET ST_MustCalcSum = true");
        return 1;
    });
    // A result of 0 undoes everything since BeginTrans, including the copied prices and the edited
    // error marks.
    if (!done) {
        RollbackTrans();
        return;
    }
    CommitTrans();
    CalcStructureSums(0);
    if (refresh || done == 2)
        RefreshGui();
    NotifyViews(m_PositionCtx, 0);
}

void CLVPersistanceManager::SetAdditionalFieldValue(const COleVariant& value, long row, const CString& field)
{
    if (!m_pWorkSet || !m_pWorkSet->IsOpen())
        return;
    const int written = LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        // A row outside 0 to count-1 writes nothing, and the re-apply below is then skipped.
        if (row < 0 || row >= m_pWorkSet->GetRecordCount())
            return 0;
        m_pWorkSet->SetAbsolutePosition(row);
        m_pWorkSet->Edit();
        m_pWorkSet->SetFieldValue(field, value);
        m_pWorkSet->Update();
        return 1;
    });
    if (!written)
        return;
    // The re-apply runs with messages shown, so a faulty text that was just typed reports its
    // error.
    ApplyAdditionals(0, 0);
    ++m_nCommitted;
    SetModified(1);
}

// Deletes up to count rows starting at row; the loop stops at the end of the set. A count of zero
// or less deletes nothing but still reopens the list and re-applies it.
void CLVPersistanceManager::DeleteAdditional(long row, long count)
{
    if (!m_pWorkSet || !m_pWorkSet->IsOpen())
        return;
    const int deleted = LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        if (row < 0 || row >= m_pWorkSet->GetRecordCount())
            return 0;
        m_pWorkSet->SetAbsolutePosition(row);
        for (long i = 0; i < count && !m_pWorkSet->IsEOF(); ++i) {
            m_pWorkSet->Delete();
            m_pWorkSet->MoveNext();
        }
        return 1;
    });
    if (!deleted)
        return;
    // The list is reopened so the work set no longer holds the deleted rows before the silent
    // re-apply walks it.
    OpenAdditionalList();
    ApplyAdditionals(1, 0);
    ++m_nCommitted;
    SetModified(1);
}

// Needs a recordset positioned on one position; otherwise it returns 0 and touches nothing. A
// result of 2 from UpdateDependencies recomputes the surcharge base, the position sums and each
// offer of the position. A result of 0 sets POS_DepError, and any other result clears it. The
// result is returned unchanged.
int CLVPersistanceManager::CheckSurchargePosition(CDaoRecordset* rs, int silent)
{
    if (!rs || !rs->IsOpen() || rs->IsEOF() || rs->IsBOF())
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        const int result = m_pStructure->UpdateDependencies(m_pDatabase, *rs, silent);
        if (result == 2) {
            m_pCalculator->CalcSurchargeBase(rs, 1);
            // CalcPositionSums takes this by reference; whatever value it leaves is not used here.
            int zero = 0;
            m_pCalculator->CalcPositionSums(rs, zero, 0);
            CDaoRecordset offers(m_pDatabase);
            // Each offer is joined with its position, so CalcOfferSurcharge sees both in one row.
            offers.Open(dbOpenDynaset,
                        CString::Formatted(u"SELECT Offer.*, Position.* FROM Offer INNER JOIN Position ON "
                                           u"Offer.OF_POS_ID = Position.POS_ID WHERE OF_POS_ID = %ld",
                                           LvVarLong(rs->GetFieldValue(u"POS_ID"))),
                        0);
            for (; !offers.IsEOF(); offers.MoveNext())
                m_pCalculator->CalcOfferSurcharge(&offers);
        }
        rs->Edit();
        rs->SetFieldValue(u"POS_DepError", COleVariant(static_cast<short>(result == 0 ? -1 : 0), VT_BOOL));
        rs->Update();
        return result;
    });
}

int CLVPersistanceManager::UpdatePositionDependencies(CDaoRecordset& position, int silent)
{
    return CheckSurchargePosition(&position, silent);
}

// Marks invalid surcharge positions and lists them in one message. The first pass marks outright
// every position with a Dependency row whose source type is not I. The second pass parses each
// position of action % and marks it when its text yields no reference or when the stored source
// type differs from the kind of its last reference.
void CLVPersistanceManager::CheckDependencies()
{
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        return;
    LvReported(LV_SRC_PM, __LINE__, [&] {
        std::set<long> flagged;
        CStringArray texts;
        // Each mark writes the flag at once, records the id and adds the position's path text for
        // the message.
        auto flag = [&](long id) {
            ExecuteSql(CString::Formatted(u"UPDATE Position SET POS_DepError = True WHERE POS_ID = %ld", id));
            flagged.insert(id);
            texts.Add(CPMStructure::GetPositionPathText(m_pDatabase, id));
        };
        std::vector<long> nodeRefs;
        {
            CDaoRecordset rs(m_pDatabase);
            rs.Open(dbOpenSnapshot,
                    CString::Formatted(u"SELECT POS_ID, POS_DepError FROM [Position] INNER JOIN Dependency ON "
                                       u"Position.POS_ID = Dependency.DP_POS_ID WHERE Dependency.DP_SRC_TYPE <> '%s'",
                                       u"I"),
                    dbForwardOnly);
            for (; !rs.IsEOF(); rs.MoveNext())
                nodeRefs.push_back(LvVarLong(rs.GetFieldValue(u"POS_ID")));
        }
        // A position with several such Dependency rows appears several times in the list; the set
        // ensures it is flagged and listed once.
        for (long id : nodeRefs)
            if (!flagged.count(id))
                flag(id);
        struct Surcharge
        {
            long id;
            CString text;
        };
        std::vector<Surcharge> surcharges;
        {
            CDaoRecordset rs(m_pDatabase);
            rs.Open(dbOpenSnapshot,
                    CString::Formatted(u"SELECT POS_ID, POS_Description, POS_DepError FROM [Position] WHERE "
                                       u"(POS_Action = '%c')",
                                       u'%'),
                    dbForwardOnly);
            for (; !rs.IsEOF(); rs.MoveNext())
                surcharges.push_back(
                    {LvVarLong(rs.GetFieldValue(u"POS_ID")), RtfPlainText(LvVarText(rs.GetFieldValue(u"POS_Description")))});
        }
        for (const Surcharge& s : surcharges) {
            // Empty texts are neither parsed nor marked, and positions marked in the first pass
            // are not parsed again.
            if (s.text.IsEmpty() || flagged.count(s.id))
                continue;
            const CPosReference base(u"I", s.id, m_pDatabase);
            CRabattString parser(s.text, base, m_pDatabase);
            // Parse gets 1 when ExtractReferenceText finds a reference part in the description,
            // else 0.
            const int prefixed = parser.ExtractReferenceText(s.text, 1).IsEmpty() ? 0 : 1;
            bool ok = parser.Parse(prefixed) && parser.GetReferences().GetSize() > 0;
            if (ok) {
                // Lookup reads the source type of one Dependency row of this position. A stored
                // kind that differs from the kind of the last parsed reference marks the position.
                const CString stored =
                    LvVarText(Lookup(u"DP_SRC_TYPE", u"Dependency", CString::Formatted(u"DP_POS_ID = %ld", s.id)));
                const CPosReference& last = *parser.GetReferences()[parser.GetReferences().GetSize() - 1];
                ok = stored == last.GetKind();
            }
            if (!ok)
                flag(s.id);
        }
        // The message holds one path per line in marking order: first-pass positions first, then
        // surcharge positions.
        if (texts.GetSize() > 0) {
            CString joined;
            for (INT_PTR i = 0; i < texts.GetSize(); ++i)
                joined += (i ? u"\n" : u"") + texts[i];
            CString text;
            text.Format(LvTranslate(u"Die Verweise in folgenden Zuschlagspositionen sind nicht mehr gültig.\nDiese "
                                    u"Zuschlagspositionen werden rot markiert.\n\n%s"),
                        joined.GetString());
            PromptMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        }
    });
}
