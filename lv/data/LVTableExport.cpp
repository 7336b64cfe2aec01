// The LV as tables for the plain exports: every position with its Los, trade and title, the positions as item
// records ordered by producer and item number (merged per article), and the order list of articles.
#include "lv/data/LVPersistanceManager.h"

#include <unordered_map>
#include <vector>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/ExchangeUtils.h"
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

// Each position comes with its title, the title's parent as trade and the trade's parent as Los.
// The LEFT JOINs keep positions that lack a trade or a Los, and the null type tests let those rows
// pass. A position whose title's parent exists but is no G node is left out. Rows come ordered by
// Los, trade, title and position.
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

// Converts a field value to a text variant, so the text columns of the table carry text rather
// than the raw field value.
COleVariant Text(const COleVariant& v)
{
    return COleVariant(LvVarText(v));
}

// The shifts make the result depend on the order of the folds, so the same fields folded in
// another order give, in general, another key.
void MixKey(std::size_t& key, std::size_t value)
{
    key ^= value + 0x9e3779b97f4a7c15ULL + (key << 6) + (key >> 2);
}

// Equal numbers, 0 and -0 too, give one key; a number that is no number equals nothing anyway.
std::size_t NumberKey(double value)
{
    return value == 0.0 ? 0 : std::hash<double>()(value);
}

// A key of the fields the item list compares: items that are the same item (IsSameItem) have the same key.
std::size_t SameItemKey(const CItemExchange& item)
{
    const std::hash<CString> text;
    std::size_t key = 0;
    for (const CString* s : {&item.Producer, &item.ItemNo, &item.Action, &item.Unit, &item.CostType,
                             &item.Description, &item.ItemGroup})
        MixKey(key, text(*s));
    // Quantity, fee, material, GP and time stay out of the key, so positions that differ only in
    // those share a bucket.
    MixKey(key, NumberKey(RoundToCents(item.EP)));
    MixKey(key, NumberKey(item.EkRebate));
    return key;
}

} // namespace

// The header has 14 columns, or 16 with prices, and each data row adds the same columns in the
// same order, so a change to one list needs the same change in the other. Without params or a
// database the table stays empty, without even a header, and the result is 0.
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
    table.Rows.Add(std::move(header));
    int lines = 0;
    // The setting is read only for short texts; without them shortLines is 0 and descriptions are
    // not cut.
    if (shortText)
        CTravex::ReadSettingsInt(u"ZeilenKurztext", lines);
    // The lines of a short text: the setting read once, not for each row.
    const int shortLines = shortText ? CTravex::KurzTextLines(lines) : 0;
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
            // The description goes from RTF to plain text, is cut to shortLines lines for short
            // texts, and then CR LF becomes LF.
            CString description = RtfPlainText(LvVarText(rs.GetFieldValue(u"POS_Description")));
            if (shortText)
                description = CTravex::CutToLines(description, shortLines);
            description.Replace(u"\r\n", u"\n");
            row.Add(COleVariant(description));
            row.Add(Text(rs.GetFieldValue(u"POS_CostType")));
            if (prices) {
                // EP and GP pass through RoundMoney, while the quantity goes in as the raw field.
                row.Add(COleVariant(RoundMoney(LvVarDouble(rs.GetFieldValue(u"POS_EP")))));
                row.Add(COleVariant(RoundMoney(LvVarDouble(rs.GetFieldValue(u"POS_GP")))));
            }
            table.Rows.Add(std::move(row));
        }
        rs.Close();
        return 1;
    });
}

// Every position except text positions becomes one item, in producer and item number order. With
// merge, an item that IsSameItem finds equal to an earlier one only adds its quantity to that one.
// The later position's other values, such as its GP, are dropped.
int CLVPersistanceManager::ExportItemList(CArray<CItemExchange>& items, int merge)
{
    items.RemoveAll();
    if (m_pDatabase == nullptr)
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset rs(m_pDatabase);
        // Only the columns the list takes: a position's other columns (its calculation, its long texts) are
        // most of its row.
        rs.Open(dbOpenSnapshot,
                u"SELECT POS_Action, POS_CostType, POS_Description, POS_ItemGroup, POS_ItemNo, POS_Producer, "
                u"POS_Unit, POS_Quantity, POS_Fee, POS_Material, POS_EP, POS_GP, POS_Time, POS_OverPosition_ID "
                u"FROM Position ORDER BY POS_Producer, POS_ItemNo",
                dbForwardOnly);
        // One item is reused for every row; all fields read here are set before use, and items.Add
        // stores a copy.
        CItemExchange item;
        // Holds indexes into items; it is filled only when merge is set.
        std::unordered_map<std::size_t, std::vector<INT_PTR>> byKey; // merged items by the key of what they hold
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
            std::vector<INT_PTR>* bucket = nullptr;
            if (merge) {
                // Only items of the same key can be the same item; the first of them that is, as a scan from the
                // front would find it.
                bucket = &byKey[SameItemKey(item)];
                for (INT_PTR i : *bucket)
                    if (items[i].IsSameItem(item)) {
                        same = i;
                        break;
                    }
            }
            // For example, two rows of one article with quantities 3 and 5 give one item of
            // quantity 8 at the first row's index.
            if (same >= 0) {
                items[same].Quantity += item.Quantity;
            } else {
                // The size is taken before Add, so it is exactly the index the new item receives.
                if (bucket)
                    bucket->push_back(items.GetSize());
                items.Add(item);
            }
        }
        rs.Close();
        return 1;
    });
}

// Builds one node under root with one item per row of CalcEffectiveQuantities. A failure there
// returns 0 before root is reset.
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
    // The pointer is to root itself, which outlives the node that is moved into its children.
    node.Parent = &root;
    const auto column = [&names](const char16_t* name) {
        for (INT_PTR i = 0; i < names.GetSize(); ++i)
            if (names[i] == name)
                return i;
        return INT_PTR(-1);
    };
    // Columns are found by name, so the order of names does not matter; a missing column gives an
    // empty variant in every row.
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
        // This is the summed effective quantity: each sub-position's quantity times its parent's,
        // grouped per article.
        item.Quantity = LvVarDouble(cell(rows[r], quantity));
        node.Items.Add(item);
    }
    root.Children.Add(std::move(node));
    return 1;
}
