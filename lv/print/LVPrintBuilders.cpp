// The data builders of the LV prints: the offer and LV print (with its summary and assembly times), the order list
// and the covering letter.
#include <array>

#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoRecordset.h"
#include "exchange/calc/Kalk.h"
#include "exchange/model/Travex.h"
#include "exchange/model/ZanExchangePlainData.h"
#include "catalogue/MmdPM.h"
#include "catalogue/zanKatalog.h"
#include "hollix/print/DataTree.h"
#include "hollix/print/PrintEngine.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"
#include "lv/print/LVPrintJob.h"
#include "lv/print/LVPrintSections.h"

#include "catalogue/zanKatalog.h"

namespace {

// Appends a value to a record.
void Put(CStringArray& names, CArray<COleVariant>& values, CString name, COleVariant value)
{
    // Names and values grow side by side, so index i of one always belongs to index i of the
    // other; no check is made for a name already present, so a second Put of the same name adds a
    // second entry.
    names.Add(std::move(name));
    values.Add(std::move(value));
}

// Replaces the value of a field, or appends it when the record lacks it.
void Set(CStringArray& names, CArray<COleVariant>& values, const CString& name, const COleVariant& value)
{
    // A negative index from FindStringNoCase means the record has no such field, so it is appended
    // as by Put.
    const int at = CLVPrintJob::FindStringNoCase(names, name, 0);
    if (at >= 0)
        values[at] = value;
    else
        Put(names, values, name, value);
}

// Wraps a text as a variant so that text fields go into the same value arrays as the fields the
// persistence manager delivers.
COleVariant Text(const CString& text)
{
    return COleVariant(text);
}

// The column titles of one position kind as CTravex::SetPosTitlesLV fills them; layout is a text
// that goes in front of the position's description.
struct KindTitles
{
    CString wage, material, unitPrice, total, layout;
};

// The thirteen kind letters with their column titles; index 12 is the empty kind.
constexpr std::array<char16_t, 13> kKindLetters = {u'X', u'A', u'E', u'D', u'C', u'%', u'H',
                                                   u'M', u'F', u'U', u'B', u' ', 0};

} // namespace

// Returns 1 when the tree is built, 0 when there is no persistence manager, the project fields or
// the LV export fail, or the user cancels at a progress call; the sections are created first, in
// print order, and are only filled and switched afterwards.
int CLVPrintJob::BuildOfferData(CDataTree& tree, CDataNode* root, const CLVPrintOptions& options)
{
    CLVPersistanceManager* pm = m_pHost ? m_pHost->GetPM() : nullptr;
    if (!pm)
        return 0;
    // 1. The sections in their order.
    CLVPrintSections sections(tree, root);
    CDataNode* project = sections.Project();
    CDataNode* cover = sections.Linked(project);
    CDataNode* contract = sections.Page();
    CDataNode* preText = sections.Page();
    // The page of assembly times exists only when the mask has a "Montagezeiten" page; otherwise
    // times stays null and step 5 is skipped.
    CDataNode* times = nullptr;
    if (CPrintEngine::ContainsPage(m_strMaskPath, u"Montagezeiten")) {
        times = sections.Page();
        times->SetEnabled(options.m_nAccMTimes != 0);
    }
    CDataNode* structure = sections.Page();
    CDataNode* summary = sections.Page();
    CDataNode* postText = sections.Page();
    sections.Page(); // closing

    // 2. Dummy levels where the LV or the printed part has no lots or trades.
    const int depth = pm->GetStructureDepth();
    const int level = m_pHost->GetContextLevel();
    // A part is printed when the options ask for less than the whole LV and the context sits below
    // the top level; level1Real and level2Real say whether lots and trades come as real rows.
    // Example: depth 2 at level 2 printed partially gives level1Real false and level2Real true, so
    // one dummy lot holds the trades.
    const bool partial = options.m_nGanzesLV > 0 && level > 0;
    const bool level1Real = depth == 2 && !(partial && level > 1);
    const bool level2Real = level1Real || (depth >= 1 && !(partial && level >= 3));
    CDataNode* current[4] = {nullptr, nullptr, nullptr, nullptr};
    CDataNode* summaryCurrent[4] = {nullptr, nullptr, nullptr, nullptr};
    // Dummy levels are disabled nodes, so positions and titles find a parent at the depth they
    // expect without printing a heading; when level 1 is real, levels[1] stays null and the dummy
    // level 2 hangs from levels[0].
    const auto makeLevels = [&](CDataNode* holder, CDataNode** levels) {
        levels[0] = sections.Linked(holder);
        if (!level1Real) {
            levels[1] = tree.AddChild(levels[0]);
            levels[1]->SetEnabled(false);
        }
        if (!level2Real) {
            levels[2] = tree.AddChild(levels[1] ? levels[1] : levels[0]);
            levels[2]->SetEnabled(false);
        }
    };
    makeLevels(structure, current);
    // The summary repeats the structure only for the whole LV; a partial print disables it and
    // never fills summaryCurrent.
    if (!partial)
        makeLevels(summary, summaryCurrent);
    else
        summary->SetEnabled(false);

    // 3. The project record.
    CStringArray prjNames;
    CArray<COleVariant> prjValues;
    if (!pm->GetProjectPrintFields(prjNames, prjValues))
        return 0;
    CString currency;
    const int currencyAt = FindStringNoCase(prjNames, u"PRJ_Currency", 0);
    if (currencyAt >= 0)
        currency = LvVarText(prjValues[currencyAt]);
    // Only EUR, USD and GBP get a sign; any other code stays as it is and the project record gets
    // no CURRENCY_SYMBOL field, while each row still gets the code at the row loop.
    CString symbol = currency;
    if (currency == u"EUR")
        symbol = u"€";
    else if (currency == u"USD")
        symbol = u"$";
    else if (currency == u"GBP")
        symbol = u"£";
    if (symbol != currency)
        Put(prjNames, prjValues, u"CURRENCY_SYMBOL", Text(symbol));

    // 4. Which sections print.
    if (!options.m_nMitDeckblatt) {
        project->SetEnabled(false);
        cover->SetEnabled(false);
    }
    if (!options.m_nMitJurVortext) {
        contract->SetEnabled(false);
        // Without the contract text its field leaves the project record as well, so the text
        // cannot print through the project fields.
        const int at = FindStringNoCase(prjNames, u"PRJ_Contract", 0);
        if (at >= 0) {
            prjNames.RemoveAt(at);
            prjValues.RemoveAt(at);
        }
    } else {
        sections.Linked(contract);
    }
    // True only when the field exists and is empty; a missing field leaves the section enabled.
    const auto emptyField = [&](const char16_t* name) {
        const int at = FindStringNoCase(prjNames, name, 0);
        return at >= 0 && LvVarText(prjValues[at]).IsEmpty();
    };
    if (!options.m_nMitVorNachtext) {
        preText->SetEnabled(false);
        postText->SetEnabled(false);
    } else {
        if (emptyField(u"PRJ_PreText"))
            preText->SetEnabled(false);
        if (emptyField(u"PRJ_PostText"))
            postText->SetEnabled(false);
    }
    if (preText->IsEnabled())
        sections.Linked(preText);
    // Added after the contract field is removed and the currency sign appended, so the project
    // node gets the record in its final form.
    AddRecordFields(tree, project, prjValues, m_mapFields, prjNames);

    // 5. The page of assembly times.
    if (times && times->IsEnabled()) {
        CDataNode* holder = tree.AddChild(times);
        CStringArray columns;
        CArray<CzanRowData> rows;
        CString titles;
        // The offer's page of assembly times has the rows of the assembly-times print.
        if (!pm->GetPositionPrintRows(columns, rows, 1, titles)) {
            times->SetEnabled(false);
        } else {
            const int description = FindStringNoCase(columns, u"POS_Description", 0);
            for (INT_PTR r = 0; r < rows.GetSize(); ++r) {
                CArray<COleVariant> values;
                for (INT_PTR c = 0; c < rows[r].GetSize(); ++c)
                    values.Add(rows[r][c]);
                if (description >= 0 && description < values.GetSize())
                    values[description] = Text(m_pHost->GetShortTextLines(LvVarText(values[description])));
                AddRecordFields(tree, tree.AddChild(holder), values, m_mapFields, columns);
            }
            tree.AddValue(holder, u"GESMZEIT", FormatNumber(pm->GetTotalAssemblyTime(), 2));
        }
    }

    // 6. The rows of the LV.
    if (!pm->ExportLvData(partial ? 1 : 0))
        return 0;
    // One set of titles per kind letter; unit price and total titles carry the currency, so for
    // EUR a title T becomes "T €".
    KindTitles titles[kKindLetters.size()];
    for (std::size_t k = 0; k < kKindLetters.size(); ++k) {
        KindTitles& t = titles[k];
        CTravex::SetPosTitlesLV(kKindLetters[k], t.wage, t.material, t.unitPrice, t.total, t.layout);
        if (!t.unitPrice.IsEmpty())
            t.unitPrice += u" " + symbol;
        if (!t.total.IsEmpty())
            t.total += u" " + symbol;
    }
    // A letter not in the table falls back to the last entry, the titles of the empty kind, which
    // letter 0 also finds directly.
    const auto titlesOf = [&](char16_t letter) -> const KindTitles& {
        for (std::size_t k = 0; k < kKindLetters.size(); ++k) {
            if (kKindLetters[k] == letter)
                return titles[k];
        }
        return titles[kKindLetters.size() - 1];
    };

    // 7. and 8. Row by row.
    CStringArray names;
    CArray<COleVariant> values;
    int count = 0;
    for (;;) {
        // Kinds 1 to 3 are level rows, 4 is a position, -1 ends the export; any other kind is
        // skipped below.
        const int kind = pm->BuildLvPrintData(names, values);
        if (kind == -1)
            break;
        // Progress is asked only at rows 200, 400 and so on; a nonzero answer cancels the print
        // with an error text and returns 0.
        if ((++count % 200) == 0 && m_pHost->Progress(count)) {
            m_strLastError = LvTranslate(u"Der Ausdruck wurde abgebrochen.");
            return 0;
        }
        Put(names, values, u"CURRENCY_SYMBOL", Text(symbol));
        // NR_NAME joins number and name with a space, for rows that have both fields.
        const int nr = FindStringNoCase(names, u"NR", 0);
        const int stName = FindStringNoCase(names, u"ST_Name", 0);
        if (nr >= 0 && stName >= 0)
            Put(names, values, u"NR_NAME", Text(LvVarText(values[nr]) + u" " + LvVarText(values[stName])));
        if (kind >= 1 && kind <= 3) {
            // A level row hangs from the level above it, or from the top node when that level has
            // none; the deeper slots are cleared so the next position looks for its new title.
            // Example: a kind 2 row after a kind 3 row clears current[3], so a position that
            // follows gets a disabled title under the new current[2].
            CDataNode* parent = current[kind - 1];
            if (!parent)
                parent = current[0];
            current[kind] = tree.AddChild(parent);
            for (int deeper = kind + 1; deeper < 4; ++deeper)
                current[deeper] = nullptr;
            AddRecordFields(tree, current[kind], values, m_mapFields, names);
            if (!partial) {
                // The summary mirrors the same level rows under its own nodes; positions are not
                // added to it.
                CDataNode* sparent = summaryCurrent[kind - 1] ? summaryCurrent[kind - 1] : summaryCurrent[0];
                summaryCurrent[kind] = tree.AddChild(sparent);
                for (int deeper = kind + 1; deeper < 4; ++deeper)
                    summaryCurrent[deeper] = nullptr;
                AddRecordFields(tree, summaryCurrent[kind], values, m_mapFields, names);
            }
            continue;
        }
        if (kind != 4)
            continue;
        // Positions hang from current[3]; a disabled title created here keeps the following
        // positions of the same group together until a real title replaces it.
        CDataNode* parent = current[3];
        if (!parent) {
            // A position without a title above it: a disabled title holds it.
            parent = current[3] = tree.AddChild(current[2] ? current[2] : (current[1] ? current[1] : current[0]));
            parent->SetEnabled(false);
        }
        CDataNode* position = tree.AddChild(parent);
        const int actionAt = FindStringNoCase(names, u"POS_Action", 0);
        const CString action = actionAt >= 0 ? LvVarText(values[actionAt]) : CString();
        // The kind is the first letter of POS_Action; an empty action gives letter 0, the empty
        // kind.
        const char16_t letter = action.IsEmpty() ? char16_t(0) : action[0];
        // In the "LV" print a percent position shows a blank line in place of its quantity.
        if (letter == u'%' && m_strPrintKind == u"LV")
            Set(names, values, u"POS_Quantity", Text(u"_____"));
        // A text position prints neither quantity nor unit.
        if (letter == u'X') {
            for (const char16_t* field : {u"POS_Quantity", u"POS_Unit"}) {
                const int at = FindStringNoCase(names, field, 0);
                if (at >= 0)
                    values[at] = Text(CString());
            }
        }
        // A position of a kind that has no total (provided by the client, needed without a total, eventual) prints
        // none: "0,00" beside its quantity and unit price would be a total that contradicts both.
        if (letter == u'B' || letter == u'D' || letter == u'E') {
            const int at = FindStringNoCase(names, u"POS_GP", 0);
            // Only a total of exactly 0.0 is blanked; a kind B, D or E position with a nonzero
            // total still prints it.
            if (at >= 0 && LvVarDouble(values[at]) == 0.0)
                values[at] = Text(CString());
        }
        const KindTitles& t = titlesOf(letter);
        // Every position gets its kind's column titles as fields of its own record.
        Put(names, values, u"MATFELD", Text(t.material));
        Put(names, values, u"LOHNFELD", Text(t.wage));
        Put(names, values, u"EPFELD", Text(t.unitPrice));
        Put(names, values, u"GPFELD", Text(t.total));
        const int descAt = FindStringNoCase(names, u"POS_Description", 0);
        if (descAt >= 0) {
            CString description = LvVarText(values[descAt]);
            // A text position says what it says in its whole text: only positions are shortened.
            const bool textPosition = letter == u'X';
            // m_nNurKurztext 0 shortens to the short-text lines, 2 takes the catalogue's short
            // text when it is not empty, any other value keeps the full text.
            if (!textPosition && options.m_nNurKurztext == 0) {
                description = m_pHost->GetShortTextLines(description);
            } else if (!textPosition && options.m_nNurKurztext == 2) {
                const int producer = FindStringNoCase(names, u"POS_Producer", 0);
                const int item = FindStringNoCase(names, u"POS_ItemNo", 0);
                if (producer >= 0 && item >= 0) {
                    const CString shortText =
                        m_pHost->GetCatalogueShortText(LvVarText(values[producer]), LvVarText(values[item]));
                    if (!shortText.IsEmpty())
                        description = shortText;
                }
            }
            // The kind's layout text goes first: layout L and description D give "L\r\nD", an
            // empty description gives just L.
            if (!t.layout.IsEmpty())
                description = description.IsEmpty() ? t.layout : t.layout + u"\r\n" + description;
            values[descAt] = Text(description);
        } else if (!t.layout.IsEmpty()) {
            Put(names, values, u"POS_Description", Text(t.layout));
        }
        const int timeAt = FindStringNoCase(names, u"POS_Time", 0);
        if (timeAt >= 0)
            Put(names, values, u"MZEIT", Text(FormatNumber(LvVarDouble(values[timeAt]), 2)));
        // Fee type short names are cached in m_mapFeeTypes by id; an id that is not found, or
        // whose lookup throws, is cached with an empty name, so each id is looked up only once
        // while the map is kept.
        const int feeAt = FindStringNoCase(names, u"POS_FT_FeeType", 0);
        if (feeAt >= 0) {
            const long fee = LvVarLong(values[feeAt]);
            auto known = m_mapFeeTypes.find(fee);
            if (known == m_mapFeeTypes.end()) {
                CString shortName;
                if (CDaoRecordset* rs = CzanKalk::getFeeRec()) {
                    try {
                        if (rs->FindFirst(CString::Formatted(u"FT_ID = %d", static_cast<int>(fee))))
                            shortName = LvVarText(rs->GetFieldValue(u"FT_ShortName"));
                    } catch (CException* e) {
                        // A DAO exception during the lookup is deleted here and the short name
                        // stays empty.
                        e->Delete();
                    }
                }
                known = m_mapFeeTypes.emplace(fee, shortName).first;
            }
            Put(names, values, u"LOHNART", Text(known->second));
        }
        const int rebateAt = FindStringNoCase(names, u"POS_Rebate", 0);
        if (rebateAt >= 0)
            Put(names, values, u"RABATT", Text(FormatNumber(LvVarDouble(values[rebateAt]), 2)));
        AddRecordFields(tree, position, values, m_mapFields, names);
        // In this version a position with a rebate name list, or failing that field a SONETTOTEXT
        // field, that is not empty gets its record again as a child and a grandchild.
        if (IsVersion(u"TormakViaLV")) {
            int block = FindStringNoCase(names, u"RABATTNAMENLISTE", 0);
            if (block < 0)
                block = FindStringNoCase(names, u"SONETTOTEXT", 0);
            if (block >= 0 && !LvVarText(values[block]).IsEmpty()) {
                CDataNode* first = tree.AddChild(position);
                AddRecordFields(tree, first, values, m_mapFields, names);
                AddRecordFields(tree, tree.AddChild(first), values, m_mapFields, names);
            }
        }
    }

    // 9. The total assembly time and the post-text.
    tree.AddValue(project, u"GESMZEIT", FormatNumber(pm->GetStructure().GetPrintTimeTotal(), 2));
    // Linked only when still enabled after the options and the empty-field check of step 4.
    if (postText->IsEnabled())
        sections.Linked(postText);
    return 1;
}

// Builds the same sections as the position list; each row from CalcEffectiveQuantities becomes one
// node under the list's linked container, and a failure of the project fields or the quantities
// returns 0.
int CLVPrintJob::BuildOrderListData(CDataTree& tree, CDataNode* root, const CLVPrintOptions& options)
{
    CLVPersistanceManager* pm = m_pHost ? m_pHost->GetPM() : nullptr;
    if (!pm)
        return 0;
    CLVPrintSections sections(tree, root);
    CDataNode* project = sections.Project();
    CDataNode* cover = sections.Linked(project);
    CDataNode* contract = sections.Page();
    CDataNode* preText = sections.Page();
    CDataNode* list = sections.Page();
    CDataNode* container = sections.Linked(list);
    // The page between the list and the post-text is created only to keep the page order and never
    // prints.
    sections.Page()->SetEnabled(false);
    CDataNode* postText = sections.Page();
    sections.Page(); // closing

    CStringArray prjNames;
    CArray<COleVariant> prjValues;
    if (!pm->GetProjectPrintFields(prjNames, prjValues))
        return 0;
    AddRecordFields(tree, project, prjValues, m_mapFields, prjNames);
    if (!options.m_nMitDeckblatt) {
        project->SetEnabled(false);
        cover->SetEnabled(false);
    }
    sections.Switch(contract, options.m_nMitJurVortext != 0);
    sections.Switch(preText, options.m_nMitVorNachtext != 0);

    CStringArray names;
    CArray<CArray<COleVariant>> rows;
    if (!pm->CalcEffectiveQuantities(names, rows))
        return 0;
    for (INT_PTR r = 0; r < rows.GetSize(); ++r)
        AddRecordFields(tree, tree.AddChild(container), rows[r], m_mapFields, names);

    sections.Switch(postText, options.m_nMitVorNachtext != 0);
    return 1;
}

// The options are not used; the project node gets a child linked back to it, and unlike the
// builders above this one calls BuildFieldMaps itself before adding the fields.
int CLVPrintJob::BuildCoveringLetterData(CDataTree& tree, CDataNode* root, const CLVPrintOptions& options)
{
    (void)options;
    CLVPersistanceManager* pm = m_pHost ? m_pHost->GetPM() : nullptr;
    CDataNode* project = tree.AddChild(root);
    tree.AddChild(project)->SetLink(project);
    CStringArray names;
    CArray<COleVariant> values;
    if (!pm || !pm->GetProjectPrintFields(names, values))
        return 0;
    BuildFieldMaps();
    AddRecordFields(tree, project, values, m_mapFields, names);
    return 1;
}

// The catalogue's list is exported only while its command 33007 is active; an empty result prints
// nothing and reports either that the current catalogue has no articles or that no list was put
// together, both returning 0.
int CLVPrintJob::BuildArticleList(CDataTree& tree, CDataNode* root)
{
    // The list the user put together in the catalogue; without one nothing is printed (the dialog said so).
    CArray<CItemWork> items;
    if (CzanKatalog::IsCommandActive(33007))
        CzanKatalog::Export(items);
    if (items.GetSize() == 0) {
        CMmdPM* pm = CzanKatalog::GetManager();
        const CString id = pm ? pm->CurrentId() : CString();
        if (pm && !id.IsEmpty() && pm->FullSet().empty())
            Report(CString::Formatted(LvTranslate(u"Das Texthandbuch '%s' enthält keine Artikel."), id),
                   MB_ICONINFORMATION);
        else
            Report(LvTranslate(u"Es ist keine Artikelliste zusammengestellt: die Artikelliste druckt die Artikel, "
                               u"die im Texthandbuch gezeigt werden."),
                   MB_ICONINFORMATION);
        return 0;
    }
    CDataNode* list = tree.AddChild(root);
    AddHeadLogo(tree, list);
    // The four amounts of a row are formatted to two decimals; the text fields go in as they are.
    const auto number = [](double value) { return FormatNumber(value, 2); };
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        const CItemWork& a = items[i];
        CDataNode* row = tree.AddChild(list);
        tree.AddValue(row, u"ARTNO", a.ItemNo);
        tree.AddValue(row, u"HKZ", a.Producer);
        tree.AddValue(row, u"WGRP", a.ItemGroup);
        tree.AddValue(row, u"SUCHB", a.SearchTerm);
        tree.AddValue(row, u"KTEXT", a.Description);
        tree.AddValue(row, u"LTEXT", a.LongText);
        tree.AddValue(row, u"EINHEIT", a.Unit);
        tree.AddValue(row, u"KGRP", a.CostType);
        tree.AddValue(row, u"RGRP", a.RebateGroup);
        tree.AddValue(row, u"EP", number(a.EP));
        tree.AddValue(row, u"LOHN", number(a.Fee));
        tree.AddValue(row, u"MZEIT", number(a.Time));
        tree.AddValue(row, u"MATERIAL", number(a.Material));
    }
    return 1;
}
