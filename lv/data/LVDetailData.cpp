// The LV forms' record access: the values of a form's bound fields in one read, one edited field written back
// with the clash checks of structure names and numbers, and the one fixed combo list of the LV forms.
#include "lv/data/LVPersistanceManager.h"

#include <cstring>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/calc/Kalk.h"
#include "framework/GpGuiObject.h"
#include "framework/GuiManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "win32/PromptService.h"

namespace {

// Field names of forms become column names in the statements: only plain names get that far.
bool IsPlainName(const CString& name)
{
    if (name.IsEmpty() || name.GetLength() > 64)
        return false;
    for (int i = 0; i < name.GetLength(); ++i) {
        const char16_t c = name[i];
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    }
    return true;
}

bool IsFactorColumn(const CString& column)
{
    return column == u"PRJ_FeeAdditional" || column == u"PRJ_MaterialAdditional";
}

long IdOf(const CString& text)
{
    return LvTextToLong(text);
}

// The row a form's fields belong to below the project or tenderer level: the structure node, the project's
// address or the tenderer's address columns.
CString RowSource(const CGpContext& ctx)
{
    const int top = static_cast<int>(ctx.m_Names.GetSize()) - 1;
    CString source;
    if (ctx.m_Names.GetSize() < 2 || ctx.m_Names[1] != u"adr")
        source.Format(u"Structure WHERE ST_ID = %ld", IdOf(ctx.m_IDs[top]));
    else if (ctx.m_Names[0] == u"P")
        source.Format(u"Address WHERE ADR_ID = '%s'", LvSqlText(ctx.m_IDs[top]));
    else
        source.Format(u"Tenderer WHERE TD_ID = %ld", IdOf(ctx.m_IDs[0]));
    return source;
}

} // namespace

int CLVPersistanceManager::DetailDataGet(CArray<COleVariant>& values, const CStringArray& fields)
{
    if (m_pDatabase == nullptr)
        return 0;
    values.RemoveAll();
    values.SetSize(fields.GetSize());
    const CGpContext& ctx = GetCtx();
    const int depth = ctx.GetDepth(0);
    CString columns;
    for (INT_PTR i = 0; i < fields.GetSize(); ++i) {
        // Path fields are the names of the nodes on the current path, known without a read.
        if (depth > 1 && m_CtxNames.Contains(fields[i])) {
            for (int level = 0; level < m_CtxNames.GetCount(); ++level)
                if (m_CtxNames.GetName(level) == fields[i])
                    values[i] = COleVariant(m_CtxNames.GetValue(level));
            continue;
        }
        if (!IsPlainName(fields[i]))
            continue;
        if (!columns.IsEmpty())
            columns += u",";
        columns += fields[i];
    }
    if (columns.IsEmpty())
        return 1;
    const int top = static_cast<int>(ctx.m_Names.GetSize()) - 1;
    // A node without a number of its own is numbered by its place, as the tree, the prints and the exports number
    // it: its number field shows that number rather than standing empty.
    auto placeNumber = [&]() {
        const CString name = ctx.m_Names[top];
        if (depth <= 1 || (name != u"L" && name != u"G" && name != u"T"))
            return;
        for (INT_PTR i = 0; i < fields.GetSize(); ++i)
            if (fields[i] == u"ST_Number" && LvVarText(values[i]).IsEmpty()) {
                const long order = LvVarLong(DaoLookup(m_pDatabase, u"ST_Order", u"Structure",
                                                       CString::Formatted(u"ST_ID = %ld", IdOf(ctx.m_IDs[top]))));
                if (order > 0)
                    values[i] = COleVariant(CString::Formatted(u"%ld", order));
            }
    };
    // A structure node's fields come from its row as kept for the views of the selected node.
    if (depth > 1 && (ctx.m_Names.GetSize() < 2 || ctx.m_Names[1] != u"adr")) {
        CArray<COleVariant> kept;
        kept.SetSize(fields.GetSize());
        bool all = true;
        for (INT_PTR i = 0; i < fields.GetSize() && all; ++i)
            if (!m_CtxNames.Contains(fields[i]) && IsPlainName(fields[i]))
                all = StructureRowValue(IdOf(ctx.m_IDs[top]), fields[i], kept[i]);
        if (all) {
            for (INT_PTR i = 0; i < fields.GetSize(); ++i)
                if (!m_CtxNames.Contains(fields[i]) && IsPlainName(fields[i]))
                    values[i] = kept[i];
            placeNumber();
            return 1;
        }
    }
    const CString source = depth > 1 ? RowSource(ctx) : CString(u"Project");
    LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, u"SELECT " + columns + u" FROM " + source, dbForwardOnly);
        if (!rs.IsEOF()) {
            for (INT_PTR i = 0; i < fields.GetSize(); ++i) {
                if ((depth > 1 && m_CtxNames.Contains(fields[i])) || !IsPlainName(fields[i]))
                    continue;
                COleVariant value = rs.GetFieldValue(fields[i]);
                if (IsFactorColumn(fields[i]))
                    value = COleVariant(CzanKalk::multiToAdditional(LvVarDouble(value)));
                values[i] = value;
            }
        }
        rs.Close();
    });
    placeNumber();
    return 1;
}

int CLVPersistanceManager::TinyCommit(CObject* object)
{
    if (object == nullptr || !object->IsKindOf(RUNTIME_CLASS(CGpContext)))
        return 1;
    CGpContext& ctx = *static_cast<CGpContext*>(object);
    if (ctx.m_Names.GetSize() == 0 || (ctx.m_Names[0] != u"P" && ctx.m_Names[0] != u"O"))
        return 1;
    if (ctx.m_nChangeType != CGpContext::ctCommit)
        return 1;
    // Edits in the positions grid go through the list interface.
    if (ctx.m_pSender != nullptr && std::strcmp(ctx.m_pSender->GetRuntimeClass()->m_lpszClassName, "CLVGridList") == 0)
        return 1;
    if (m_pDatabase == nullptr)
        return 0;
    const CString column = m_CtxNames.ToColumn(ctx.m_strFieldName);
    if (!IsPlainName(column))
        return 0;

    const int depth = ctx.GetDepth(0);
    const int top = static_cast<int>(ctx.m_Names.GetSize()) - 1;
    const long nodeId = IdOf(ctx.m_IDs[top]);
    const bool isStructureRow = depth > 1 && ctx.m_Names[1] != u"adr";
    long parentId = 0;
    if (top >= 1 && ctx.m_Names[top - 1] != u"P" && ctx.m_Names[top - 1] != u"O")
        parentId = IdOf(ctx.m_IDs[top - 1]);

    COleVariant value = ctx.m_varValue;
    // Clash checks among the siblings of the node, compared in code as the database compares texts.
    if (isStructureRow && (column == u"ST_Name" || column == u"ST_Number")) {
        CString text = LvVarText(value);
        if (column == u"ST_Name" && text.IsEmpty())
            return 0;
        if (column == u"ST_Number") {
            text.Trim();
            value = COleVariant(text);
        }
        int refused = 0;
        const int checked = LvReported(LV_SRC_PM, __LINE__, [&] {
            if (column == u"ST_Number" && text.IsEmpty())
                return 1;
            CString sql;
            sql.Format(u"SELECT ST_ID, ST_Name, ST_Number, ST_Order FROM Structure WHERE ST_Parent = %ld AND "
                       u"ST_ID <> %ld",
                       parentId, nodeId);
            CString stripped = text;
            stripped.TrimLeft(u'0');
            CDaoRecordset rs(m_pDatabase);
            rs.Open(dbOpenSnapshot, sql, dbForwardOnly);
            CString message;
            while (!rs.IsEOF() && message.IsEmpty()) {
                if (column == u"ST_Name" && LvSameText(LvVarText(rs.GetFieldValue(u"ST_Name")), text))
                    message.Format(LvTranslate(u"Die Bezeichnung '%s' ist schon vergeben.\nBitte wählen Sie eine "
                                               u"andere Bezeichnung."),
                                   text);
                else if (column == u"ST_Number" && LvSameText(LvVarText(rs.GetFieldValue(u"ST_Number")), text))
                    message.Format(LvTranslate(u"Die Nummer '%s' ist schon einem Strukturelement vergeben worden."),
                                   text);
                rs.MoveNext();
            }
            rs.Close();
            if (message.IsEmpty() && column == u"ST_Number" && !stripped.IsEmpty()) {
                CDaoRecordset orders(m_pDatabase);
                orders.Open(dbOpenSnapshot, sql, dbForwardOnly);
                while (!orders.IsEOF() && message.IsEmpty()) {
                    if (stripped == LvVarText(orders.GetFieldValue(u"ST_Order")))
                        message.Format(LvTranslate(u"Ein Strukturelement hat bereits eine interne Nummer '%s'."),
                                       stripped);
                    orders.MoveNext();
                }
                orders.Close();
            }
            if (!message.IsEmpty()) {
                PromptMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
                refused = 1;
            }
            return 1;
        });
        if (!checked || refused)
            return 0;
    }

    // The row the field belongs to.
    const bool projectColumn = depth <= 1 || column.Left(4) == u"PRJ_";
    CString source;
    if (!projectColumn)
        source = RowSource(ctx);
    else if (ctx.m_Names[0] == u"P")
        source = u"Project";
    else if (ctx.m_Names.GetSize() >= 2 && ctx.m_Names[1] == u"adr")
        source = RowSource(ctx);
    else
        source = u"Project"; // a project field on a tenderer's form is still the project's

    const int written = LvReported(LV_SRC_PM, __LINE__, [&] {
        if (m_pCommitSet->IsOpen())
            m_pCommitSet->Close();
        m_pCommitSet->Open(dbOpenDynaset, u"SELECT " + column + u" FROM " + source, 0);
        if (!m_pCommitSet->IsEOF()) {
            m_pCommitSet->Edit();
            if (IsFactorColumn(column))
                m_pCommitSet->SetFieldValue(column, COleVariant(CzanKalk::additionalToMulti(LvVarDouble(value))));
            else if (LvVarIsNull(value) || (value.vt == VT_BSTR && value.GetString().IsEmpty()))
                m_pCommitSet->SetFieldValueNull(column);
            else
                m_pCommitSet->SetFieldValue(column, value);
            m_pCommitSet->Update();
        }
        m_pCommitSet->Close();
        if (column == u"PRJ_FO_FormType") {
            m_bProjectCalculated = LvVarLong(value, 0) != 0;
            ExecuteSql(m_bProjectCalculated ? u"UPDATE Project SET PRJ_IsCalculated = true"
                                            : u"UPDATE Project SET PRJ_IsCalculated = false");
        }
        return 1;
    });
    if (!written) {
        if (m_pCommitSet->IsOpen())
            LvReported(LV_SRC_PM, __LINE__, [&] { m_pCommitSet->Close(); });
        return 0;
    }
    // A bidder's rebate and its surcharge or deduction follow each other.
    const long tenderer = ctx.m_Names[0] == u"O" ? IdOf(ctx.m_IDs[0]) : 0;
    if (column == u"TD_Rebate")
        m_pCalculator->CalcTendererPlusLess(m_pDatabase, tenderer);
    else if (column == u"TD_PlusLess")
        m_pCalculator->CalcTendererRebateFromPlusLess(m_pDatabase, tenderer);
    else if (column == u"TD_NetPlusLess")
        m_pCalculator->CalcTendererRebateFromNetPlusLess(m_pDatabase, tenderer);
    // The surcharges reach every position again when their factors or the calculation state change.
    if (IsFactorColumn(column))
        ApplyAdditionals(1, 0);
    else if (column == u"PRJ_FO_FormType")
        ApplyAdditionals(1, 1);
    // The form shows what the follow-up computed (the amount of a rebate typed as a percentage, and so on).
    if (column == u"TD_Rebate" || column == u"TD_PlusLess" || column == u"TD_NetPlusLess" || IsFactorColumn(column) ||
        column == u"PRJ_FO_FormType")
        LvShell().ReloadActiveForm(ctx.m_pSender);
    for (int level = 0; level < m_CtxNames.GetCount(); ++level)
        if (m_CtxNames.GetName(level) == ctx.m_strFieldName)
            m_CtxNames.SetValue(level, LvVarText(value));
    CPersistanceManager::TinyCommit(object);
    SetModified(1);
    if (CGuiManager* gui = CGuiManager::GetInstance())
        gui->ShowModifiedStatus();
    return 1;
}

int CLVPersistanceManager::ComboLoadList(CArray<DWORD>& ids, CStringArray& texts, const CString& field)
{
    if (field != u"PRJ_FO_FormType")
        return 1;
    ids.RemoveAll();
    texts.RemoveAll();
    ids.Add(0);
    texts.Add(LvTranslate(u"nicht kalkuliert"));
    ids.Add(1);
    texts.Add(LvTranslate(u"kalkuliert"));
    return 1;
}

int CLVPersistanceManager::ComboMustLoadList(CGpGuiObject* combo)
{
    if (combo == nullptr || combo->GetFieldName() != u"PRJ_FO_FormType" || !m_nFormTypeComboPending)
        return 0;
    m_nFormTypeComboPending = 0;
    return 1;
}
