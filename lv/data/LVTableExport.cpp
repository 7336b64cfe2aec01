// The LV as tables for the plain exports: every position with its Los, trade and title, the positions as item
// records ordered by producer and item number (merged per article), and the order list of articles.
#include "lv/data/LVPersistanceManager.h"

#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/ItemExchange.h"
#include "exchange/model/LvProject.h"
#include "exchange/model/Travex.h"
#include "exchange/model/ZanExchangeParams.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "win32/RtfText.h"

namespace {

const char16_t* const kPositionListSql =
    u"SELECT Structure_Los.ST_Order AS LosNo, Structure_Los.ST_Name AS Los, Structure_Gewerk.ST_Order AS GewerkNo, "
    u"Structure_Gewerk.ST_Name AS Gewerk, Structure_Titel.ST_Order AS TitelNo, Structure_Titel.ST_Name AS Titel, "
    u"Position.* FROM (([Position] INNER JOIN Structure AS Structure_Titel ON Position.POS_ST_ID = "
    u"Structure_Titel.ST_ID) LEFT JOIN Structure AS Structure_Gewerk ON Structure_Titel.ST_Parent = "
    u"Structure_Gewerk.ST_ID) LEFT JOIN Structure AS Structure_Los ON Structure_Gewerk.ST_Parent = "
    u"Structure_Los.ST_ID WHERE (((Structure_Titel.ST_Type)='T' Or (Structure_Titel.ST_Type) Is Null) AND "
    u"((Structure_Gewerk.ST_Type)='G' Or (Structure_Gewerk.ST_Type) Is Null) AND ((Structure_Los.ST_Type)='L' Or "
    u"(Structure_Los.ST_Type) Is Null)) ORDER BY Structure_Los.ST_Order, Structure_Gewerk.ST_Order, "
    u"Structure_Titel.ST_Order, Position.POS_Order";

COleVariant Text(const COleVariant& v)
{
    return COleVariant(LvVarText(v));
}

} // namespace

int CLVPersistanceManager::ExportPositionList(CzanExchangeParams* params, CzanExchangePlainData& table)
{
    table.Rows.RemoveAll();
    if (params == nullptr || m_pDatabase == nullptr)
        return 0;
    const bool shortText = params->Values[VAL_SHORTTEXT_ONLY] != 0;
    const bool prices = params->Values[VAL_WITH_PRICES] != 0;
    CzanRowData header;
    for (const char16_t* name :
         {u"LosNr", u"Los", u"GewerkNr", u"Gewerk", u"TitelNr", u"Titel", u"Position", u"Pos.-Art", u"Menge",
          u"Einheit", u"Lieferant", u"Artikelnummer", u"Lang-/ Kurztext", u"KGr"})
        header.Add(COleVariant(LvTranslate(name)));
    if (prices) {
        header.Add(COleVariant(LvTranslate(u"EP/") + m_strCurrency));
        header.Add(COleVariant(LvTranslate(u"GP/") + m_strCurrency));
    }
    table.Rows.Add(header);
    int lines = 0;
    if (shortText)
        CTravex::ReadSettingsInt(u"ZeilenKurztext", lines);
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, kPositionListSql, 0);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CzanRowData row;
            row.Add(rs.GetFieldValue(u"LosNo"));
            row.Add(Text(rs.GetFieldValue(u"Los")));
            row.Add(rs.GetFieldValue(u"GewerkNo"));
            row.Add(Text(rs.GetFieldValue(u"Gewerk")));
            row.Add(rs.GetFieldValue(u"TitelNo"));
            row.Add(Text(rs.GetFieldValue(u"Titel")));
            row.Add(Text(rs.GetFieldValue(u"POS_Position")));
            row.Add(Text(rs.GetFieldValue(u"POS_Action")));
            row.Add(rs.GetFieldValue(u"POS_Quantity"));
            row.Add(Text(rs.GetFieldValue(u"POS_Unit")));
            row.Add(Text(rs.GetFieldValue(u"POS_Producer")));
            row.Add(Text(rs.GetFieldValue(u"POS_ItemNo")));
            CString description = RtfPlainText(LvVarText(rs.GetFieldValue(u"POS_Description")));
            if (shortText)
                description = CTravex::BuildKurzText(description, lines);
            description.Replace(u"\r\n", u"\n");
            row.Add(COleVariant(description));
            row.Add(Text(rs.GetFieldValue(u"POS_CostType")));
            if (prices) {
                row.Add(COleVariant(RoundMoney(LvVarDouble(rs.GetFieldValue(u"POS_EP")))));
                row.Add(COleVariant(RoundMoney(LvVarDouble(rs.GetFieldValue(u"POS_GP")))));
            }
            table.Rows.Add(row);
        }
        rs.Close();
        return 1;
    });
}

int CLVPersistanceManager::ExportItemList(CArray<CItemExchange>& items, int merge)
{
    items.RemoveAll();
    if (m_pDatabase == nullptr)
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, u"SELECT * FROM Position ORDER BY POS_Producer, POS_ItemNo", dbForwardOnly);
        CItemExchange item;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            item.Action = LvVarText(rs.GetFieldValue(u"POS_Action"));
            // A text position is no item: nothing to order, no quantity, no price.
            if (item.Action.Left(1) == u"X")
                continue;
            item.CostType = LvVarText(rs.GetFieldValue(u"POS_CostType"));
            item.Description = RtfPlainText(LvVarText(rs.GetFieldValue(u"POS_Description")));
            item.ItemGroup = LvVarText(rs.GetFieldValue(u"POS_ItemGroup"));
            item.ItemNo = LvVarText(rs.GetFieldValue(u"POS_ItemNo"));
            item.Producer = LvVarText(rs.GetFieldValue(u"POS_Producer"));
            item.Unit = LvVarText(rs.GetFieldValue(u"POS_Unit"));
            item.Quantity = LvVarDouble(rs.GetFieldValue(u"POS_Quantity"));
            item.Fee = LvVarDouble(rs.GetFieldValue(u"POS_Fee"));
            item.Material = LvVarDouble(rs.GetFieldValue(u"POS_Material"));
            item.EP = LvVarDouble(rs.GetFieldValue(u"POS_EP"));
            item.GP = LvVarDouble(rs.GetFieldValue(u"POS_GP"));
            item.Time = LvVarDouble(rs.GetFieldValue(u"POS_Time"));
            item.OverPositionId = LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID"));
            INT_PTR same = -1;
            for (INT_PTR i = 0; merge && i < items.GetSize() && same < 0; ++i)
                if (items[i].IsSameItem(item))
                    same = i;
            if (same >= 0)
                items[same].Quantity += item.Quantity;
            else
                items.Add(item);
        }
        rs.Close();
        return 1;
    });
}

int CLVPersistanceManager::ExportOrderList(CLvStructure& root)
{
    CStringArray names;
    CArray<CArray<COleVariant>> rows;
    if (!CalcEffectiveQuantities(names, rows))
        return 0;
    root.Reset(1);
    root.Level = 0;
    root.Parent = nullptr;
    CLvStructure node;
    node.Level = 3;
    node.Order = 1;
    node.Name = LvTranslate(u"Bestellungsliste");
    node.Net = 0.0;
    node.Parent = &root;
    const auto column = [&names](const char16_t* name) {
        for (INT_PTR i = 0; i < names.GetSize(); ++i)
            if (names[i] == name)
                return i;
        return INT_PTR(-1);
    };
    const INT_PTR producer = column(u"POS_Producer"), itemNo = column(u"POS_ItemNo"),
                  description = column(u"POS_Description"), unit = column(u"POS_Unit"),
                  quantity = column(u"POS_Quantity");
    const auto cell = [](const CArray<COleVariant>& row, INT_PTR i) {
        return i >= 0 && i < row.GetSize() ? row[i] : COleVariant();
    };
    CItemExchange item;
    for (INT_PTR r = 0; r < rows.GetSize(); ++r) {
        item.Producer = LvVarText(cell(rows[r], producer));
        item.ItemNo = LvVarText(cell(rows[r], itemNo));
        item.Description = LvVarText(cell(rows[r], description));
        item.Unit = LvVarText(cell(rows[r], unit));
        item.Quantity = LvVarDouble(cell(rows[r], quantity));
        node.Items.Add(item);
    }
    root.Children.Add(node);
    return 1;
}
