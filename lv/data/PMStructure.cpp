// The structure member of the LV persistence manager: level and kind rules, tenderer deletion, trailing empty
// positions.
#include "lv/data/PMStructure.h"

#include "afx/COleVariant.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"

namespace {

constexpr int kExec = dbFailOnError | dbSeeChanges;

bool IsZeroOrNull(const COleVariant& v)
{
    if (v.vt == VT_EMPTY || v.vt == VT_NULL)
        return true;
    double d = 0;
    return AfxVariantToDouble(v, d) && d == 0.0;
}

bool IsEmptyText(const COleVariant& v)
{
    if (v.vt == VT_EMPTY || v.vt == VT_NULL)
        return true;
    return v.vt == VT_BSTR && v.GetString().IsEmpty();
}

} // namespace

CPMStructure::CPMStructure() = default;
CPMStructure::~CPMStructure() = default;

int CPMStructure::LevelFromCtxName(const CString& name)
{
    if (name == u"P" || name == u"O")
        return 0;
    if (name == u"L" || name == u"adr")
        return 1;
    if (name == u"G")
        return 2;
    if (name == u"T")
        return 3;
    if (name == u"I")
        return 4;
    return -1;
}

int CPMStructure::DepthFromFlags(long flags)
{
    if (flags & LV_PF_LOS_GEWERK)
        return 2;
    if (flags & LV_PF_GEWERK)
        return 1;
    return 0;
}

int CPMStructure::IsValidPositionAction(char16_t action)
{
    switch (action) {
    case u'%':
    case u'A':
    case u'B':
    case u'C':
    case u'D':
    case u'E':
    case u'F':
    case u'H':
    case u'M':
    case u'U':
    case u'X':
        return 1;
    default:
        return 0;
    }
}

int CPMStructure::TakesCataloguePrice(char16_t action)
{
    switch (action) {
    case u'X':
    case u'%':
    case u'H':
    case u'M':
    case u'F':
        return 0;
    default:
        return 1;
    }
}

long CPMStructure::DeleteTenderer(CDaoDatabase* db, long tendererId)
{
    return LvReported(LV_SRC_STRUCTURE, __LINE__, [&]() -> long {
        long next = -1;
        {
            CDaoRecordset rs(db);
            rs.Open(dbOpenSnapshot, u"SELECT * FROM Tenderer ORDER BY TD_Name", 0);
            CString find;
            find.Format(u"TD_ID = %ld", tendererId);
            if (rs.IsEOF() || !rs.FindFirst(find)) {
                rs.Close();
                return -1;
            }
            rs.MoveNext();
            if (!rs.IsEOF()) {
                next = LvVarLong(rs.GetFieldValue(u"TD_ID"), -1);
            } else {
                rs.MovePrev(); // back on the deleted one
                rs.MovePrev();
                if (!rs.IsBOF())
                    next = LvVarLong(rs.GetFieldValue(u"TD_ID"), -1);
            }
            rs.Close();
        }
        CString sql;
        for (const char16_t* stmt :
             {u"DELETE FROM Tenderer WHERE TD_ID = %ld", u"DELETE FROM Rebate WHERE RB_TD_ID = %ld",
              u"DELETE FROM TendererStructure WHERE TS_TD_ID = %ld", u"DELETE FROM Offer WHERE OF_TD_ID = %ld"}) {
            sql.Format(stmt, tendererId);
            db->Execute(sql, kExec);
        }
        return next;
    });
}

void CPMStructure::DeleteTrailingEmptyPositions(CDaoDatabase* db, CDaoRecordset* list)
{
    LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        if (!list || !list->IsOpen() || (list->IsBOF() && list->IsEOF()))
            return;
        list->MoveLast();
        while (!list->IsBOF()) {
            for (const char16_t* name : {u"POS_Quantity", u"POS_EP", u"POS_GP"})
                if (!IsZeroOrNull(list->GetFieldValue(name)))
                    return;
            for (const char16_t* name : {u"POS_Action", u"POS_Unit", u"POS_Description", u"POS_CostType"})
                if (!IsEmptyText(list->GetFieldValue(name)))
                    return;
            const long id = LvVarLong(list->GetFieldValue(u"POS_ID"));
            list->Delete();
            CString sql;
            sql.Format(u"DELETE FROM Offer WHERE OF_POS_ID = %ld", id);
            db->Execute(sql, kExec);
            list->MovePrev();
        }
    });
}

int CPMStructure::BeginLvExport(CDaoDatabase*, int)
{
    return 0;
}

int CPMStructure::BeginPsExport(CDaoDatabase*, int, int)
{
    return 0;
}

int CPMStructure::NextLvPrintRow(CStringArray& names, CArray<COleVariant>& values)
{
    names.RemoveAll();
    values.RemoveAll();
    return -1;
}

int CPMStructure::NextPriceMirrorRow(CStringArray& names, CArray<COleVariant>& values)
{
    names.RemoveAll();
    values.RemoveAll();
    return -1;
}
