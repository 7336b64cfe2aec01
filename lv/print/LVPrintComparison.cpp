// The data builder of the printed price comparison: the project with one summary line per bidder, the bidders'
// addresses for the cover sheet, the structure rows with each bidder's sums and the positions with one block per
// bidder.
#include <array>
#include <cmath>

#include "comm/Utils/ValueUtils.h"
#include "exchange/model/PsTenderer.h"
#include "exchange/model/Travex.h"
#include "hollix/print/DataTree.h"
#include "win32/RtfText.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"
#include "lv/print/LVPrintJob.h"
#include "lv/print/LVPrintSections.h"

namespace {

// Names and values are parallel arrays: a field's value sits at the same index as its name, so
// both are appended together and each pair stays aligned.
void Put(CStringArray& names, CArray<COleVariant>& values, const CString& name, const COleVariant& value)
{
    names.Add(name);
    values.Add(value);
}

// Builds the name of the marker that opens bidder k's group of columns in a row, "_Tend_1",
// "_Tend_2" and so on; the loops count k up from 1 until a marker is no longer found.
CString Marker(int k)
{
    return CString::Formatted(u"%s%d", u"_Tend_", k);
}

// The kind letters whose layout texts are fetched; the final 0 entry is what layoutOf returns for
// any letter not listed, including a position without an action.
constexpr std::array<char16_t, 13> kKindLetters = {u'X', u'A', u'E', u'D', u'C', u'%', u'H',
                                                   u'M', u'F', u'U', u'B', u' ', 0};

} // namespace

// Takes the rate as a fraction and prints it as a percent: 0.19 gives 19.0, formatted "19,00",
// trimmed to "19," and then "19"; 0.075 gives "7,50" and ends as "7,5".
CString CLVPrintJob::FormatVatPercent(double rate)
{
    // Two decimals, then the zeros that say nothing dropped: 7.25 % stays exact, 19.00 % is 19.
    CString text = FormatNumber(std::round(rate * 10000.0) / 100.0, 2);
    // Trimming only runs on a text with a decimal comma, so an integer text such as "190" keeps
    // its zeros.
    if (text.Find(u',') >= 0) {
        while (text.Right(1) == u"0")
            text = text.Left(text.GetLength() - 1);
        if (text.Right(1) == u",")
            text = text.Left(text.GetLength() - 1);
    }
    return text;
}

// Gathers the fields of every bidder group in a structure row into four multi-line texts, one
// CRLF-ended line per bidder in marker order, and appends them as BIETERNAME, GP, PROZ and B.
void CLVPrintJob::AppendBidderSums(CArray<COleVariant>& values, CStringArray& names)
{
    const int first = FindStringNoCase(names, Marker(1), 0);
    // Without a first marker, or with one at index 0, the row has no bidder groups and nothing is
    // appended.
    if (first <= 0)
        return;
    CString bidders, totals, percents, remarks;
    // An index of -1 or one past the values yields an empty text instead of a read out of range.
    const auto textAt = [&](int at) { return at >= 0 && at < values.GetSize() ? LvVarText(values[at]) : CString(); };
    for (int k = 1;; ++k) {
        const int marker = FindStringNoCase(names, Marker(k), 0);
        if (marker < 0)
            break;
        // Each field is looked up starting at its bidder's marker, so the match belongs to bidder
        // k's group rather than to an earlier one.
        const CString name = textAt(FindStringNoCase(names, u"TD_Name", marker));
        bidders += (name.IsEmpty() ? CString(u"-") : name) + u"\r\n";
        const int netAt = FindStringNoCase(names, u"TS_Net", marker);
        CString net;
        if (netAt >= 0 && netAt < values.GetSize()) {
            const COleVariant& v = values[netAt];
            // A net that arrives as a string prints as it is; any other variant is read as a
            // number and printed with two decimals.
            net = v.vt == VT_BSTR ? LvVarText(v) : FormatNumber(LvVarDouble(v), 2);
        }
        // A missing net leaves an empty line, where name and percent show "-"; every text still
        // gets one line per bidder, so the lines of the four texts stay level.
        totals += net + u"\r\n";
        const CString percent = textAt(FindStringNoCase(names, u"TS_PROZ", marker));
        percents += (percent.IsEmpty() ? CString(u"-") : percent) + u"\r\n";
        remarks += textAt(FindStringNoCase(names, u"TS_B", marker)) + u"\r\n";
    }
    Put(names, values, u"BIETERNAME", COleVariant(bidders));
    Put(names, values, u"GP", COleVariant(totals));
    Put(names, values, u"PROZ", COleVariant(percents));
    Put(names, values, u"B", COleVariant(remarks));
}

int CLVPrintJob::BuildPriceComparisonData(CDataTree& tree, CDataNode* root, const CLVPrintOptions& options)
{
    // Returns 0 without a persistence manager; every later failure returns 0 as well, and 1 comes
    // only after the post-text is switched.
    CLVPersistanceManager* pm = m_pHost ? m_pHost->GetPM() : nullptr;
    if (!pm)
        return 0;
    // 1. The sections in their order.
    CLVPrintSections sections(tree, root);
    CDataNode* project = sections.Project();
    CDataNode* preText = sections.Page();
    CDataNode* structure = sections.Page();
    // levels holds the latest node at each depth: 0 is the linked structure list, 1 to 3 the
    // structure rows of kinds 1 to 3; positions hang under levels[3].
    CDataNode* levels[4] = {sections.Linked(structure), nullptr, nullptr, nullptr};
    CDataNode* postText = sections.Page();

    // 2. Dummy levels for an LV without lots or trades.
    const int depth = pm->GetStructureDepth();
    // With fewer than two structure levels a disabled node stands in at level 1, and with none a
    // second one at level 2, so later rows find a parent at the level above them.
    if (depth < 2) {
        levels[1] = tree.AddChild(levels[0]);
        levels[1]->SetEnabled(false);
    }
    if (depth < 1) {
        levels[2] = tree.AddChild(levels[1]);
        levels[2]->SetEnabled(false);
    }

    // 3. The bidders and the project.
    CArray<CPsTenderer> bidders;
    // The options pass through whether cash discount and the ideal and middle bidders are included
    // in the bidder list.
    if (!pm->CalcIdealTenderer(bidders, 1, 0, options.m_nMitSkonto, 0, options.m_nMitIdealBieter,
                               options.m_nMitMittelBieter))
        return 0;
    CStringArray prjNames;
    CArray<COleVariant> prjValues;
    if (!pm->GetProjectPrintFields(prjNames, prjValues))
        return 0;

    // 4. Fields appended to the project record.
    const int currencyAt = FindStringNoCase(prjNames, u"PRJ_Currency", 0);
    if (currencyAt >= 0) {
        const CString currency = LvVarText(prjValues[currencyAt]);
        // Only these three codes get a symbol; for any other currency CURRENCY_SYMBOL is not added
        // at all.
        const char16_t* symbol = currency == u"EUR" ? u"€" : currency == u"USD" ? u"$" : currency == u"GBP" ? u"£" : nullptr;
        if (symbol)
            Put(prjNames, prjValues, u"CURRENCY_SYMBOL", COleVariant(CString(symbol)));
    }
    if (!options.m_nMitDeckblatt) {
        project->SetEnabled(false);
    } else {
        CDataNode* coverList = sections.Linked(project);
        int number = 1;
        for (INT_PTR i = 0; i < bidders.GetSize(); ++i) {
            // Bidders with Id -1 get no address record and no number, so NR counts only the listed
            // bidders: 1, 2, 3 without gaps.
            if (bidders[i].Id == -1)
                continue;
            CStringArray names;
            CArray<COleVariant> values;
            pm->GetTendererAddressFields(bidders[i].Id, names, values);
            // A bidder whose address lookup yields no fields aborts the whole print.
            if (names.GetSize() == 0)
                return 0;
            Put(names, values, u"NR", COleVariant(CString::Formatted(u"%d", number++)));
            AddRecordFields(tree, tree.AddChild(coverList), values, m_mapTendererFields, names);
        }
    }
    // One project field per entry, each a multi-line text with a line per printed bidder; the loop
    // treats the entries at indexes 0, 1, 8 and 9 by position, so the table's order must not
    // change.
    static const struct
    {
        const char16_t* field;
        const char16_t* value; // nullptr: the record's own member
    } summary[] = {{u"BIETERNAME", nullptr},
                   {u"NETTOSUMME", nullptr},
                   {u"RABATT_ABSOLUT", u"CHARGES_ABSOLUT"},
                   {u"NETTO_MINUS_RABATT", u"TD_NetPlusLess"},
                   {u"MWST_ABSOLUT", u"MWST_ABSOLUT"},
                   {u"BRUTTO", u"TD_Gross"},
                   {u"SKONTO_ABSOLUT", u"SKONTO_ABSOLUT"},
                   {u"BRUTTO_MINUS_SKONTO", u"TD_GrossPlusLess"},
                   {u"PROZ", nullptr},
                   {u"B", nullptr}};
    for (std::size_t f = 0; f < std::size(summary); ++f) {
        CString lines;
        for (INT_PTR i = 0; i < bidders.GetSize(); ++i) {
            const CPsTenderer& t = bidders[i];
            if (!t.Print)
                continue;
            // A bid that leaves positions open has no sums to compare (nor has a computed bidder without values):
            // "-" and "unvollständig", as the workbook and the LV's comparison say, never 0,00.
            COleVariant netAfterRebates;
            // hasValues needs an offered bid whose named values contain TD_NetPlusLess; it decides
            // every field except the name and the remarks.
            const bool hasValues = !t.NotOffered && t.NamedValues.Lookup(u"TD_NetPlusLess", netAfterRebates);
            CString line;
            if (f == 0) {
                // The whole name: the print cuts it at the edge of its column.
                line = t.Name;
            } else if (f == 9) {
                // The remarks line joins the error note and "unvollständig" with a space when both
                // apply, and stays empty when neither does.
                if (t.Error)
                    line = LvTranslate(u"@Fehler@F");
                if (t.NotOffered)
                    line += (line.IsEmpty() ? u"" : u" ") + LvTranslate(u"unvollständig");
            } else if (!hasValues) {
                line = u"-";
            } else if (f == 1) {
                line = FormatNumber(t.Net, 2);
            } else if (f == 8) {
                line = FormatNumber(t.Percent, 2);
            } else {
                COleVariant v;
                // A named value missing from a bidder that otherwise has values prints as 0,00.
                line = FormatNumber(t.NamedValues.Lookup(summary[f].value, v) ? LvVarDouble(v) : 0.0, 2);
            }
            lines += line + u"\r\n";
        }
        Put(prjNames, prjValues, summary[f].field, COleVariant(lines));
    }
    // The VAT column heading: a project VAT of 0.19 gives "MWST(19%)", the %% in the format being
    // a literal percent sign.
    Put(prjNames, prjValues, u"MWST_SPALTENBEZ",
        COleVariant(CString::Formatted(u"%s(%s%%)", LvTranslate(u"MWST"), FormatVatPercent(pm->GetProjectVAT()))));

    // 5. The project record; the pre-text.
    AddRecordFields(tree, project, prjValues, m_mapFields, prjNames);
    // The pre-text section was created first to hold its place in the order; the option only
    // decides here whether it prints.
    sections.Switch(preText, options.m_nMitVorNachtext != 0);

    // 6. The row set and the layout texts of the kinds.
    if (!pm->ExportPsData(options.m_nMitIdealBieter, options.m_nMitMittelBieter))
        return 0;
    // One layout text per kind letter, fetched once before the row loop; the wage, material, price
    // and total titles that SetPosTitlesLV also fills are not used.
    CString layouts[kKindLetters.size()];
    for (std::size_t k = 0; k < kKindLetters.size(); ++k) {
        CString wage, material, unitPrice, total;
        CTravex::SetPosTitlesLV(kKindLetters[k], wage, material, unitPrice, total, layouts[k]);
    }
    const auto layoutOf = [&](char16_t letter) -> const CString& {
        for (std::size_t k = 0; k < kKindLetters.size(); ++k) {
            if (kKindLetters[k] == letter)
                return layouts[k];
        }
        return layouts[kKindLetters.size() - 1];
    };

    // 7. Row by row.
    CStringArray names;
    CArray<COleVariant> values;
    int count = 0;
    for (;;) {
        // Each call refills names and values with the next row and returns its kind: 1 to 3
        // structure rows, 4 a position, -1 the end; any other kind is skipped below.
        const int kind = pm->BuildPriceMirrorData(names, values);
        if (kind == -1)
            break;
        // Every 200th row the host gets the count; a nonzero answer stops the print with the
        // cancel message.
        if ((++count % 200) == 0 && m_pHost->Progress(count)) {
            m_strLastError = LvTranslate(u"Der Ausdruck wurde abgebrochen.");
            return 0;
        }
        const int nr = FindStringNoCase(names, u"NR", 0);
        const int stName = FindStringNoCase(names, u"ST_Name", 0);
        // NR_NAME joins number and name with one space, e.g. "01" and "Rohbau" give "01 Rohbau".
        if (nr >= 0 && stName >= 0)
            Put(names, values, u"NR_NAME", COleVariant(LvVarText(values[nr]) + u" " + LvVarText(values[stName])));
        if (kind >= 1 && kind <= 3) {
            // A node's texts print by their words (a formatted text is stored as RTF).
            for (const char16_t* field : {u"ST_PreText", u"ST_PostText"}) {
                const int at = FindStringNoCase(names, field, 0);
                if (at >= 0)
                    values[at] = COleVariant(RtfPlainText(LvVarText(values[at])));
            }
            // A row whose parent level is empty hangs under the structure list itself.
            CDataNode* parent = levels[kind - 1] ? levels[kind - 1] : levels[0];
            levels[kind] = tree.AddChild(parent);
            // Clearing the deeper levels keeps a later position or lower row from attaching to a
            // node of the previous branch.
            for (int deeper = kind + 1; deeper < 4; ++deeper)
                levels[deeper] = nullptr;
            AppendBidderSums(values, names);
            AddRecordFields(tree, levels[kind], values, m_mapTendererFields, names);
            // The row's own bidder columns came in under the same names (TD_Name is BIETERNAME): the sums
            // appended last are what the row prints.
            for (const char16_t* field : {u"BIETERNAME", u"GP", u"PROZ", u"B"}) {
                // The search runs from the end because the appended sums come last; RemoveValue
                // drops the value AddRecordFields stored from the row's own column of that name.
                for (INT_PTR at = names.GetSize() - 1; at >= 0; --at) {
                    if (names[at] == field) {
                        tree.RemoveValue(levels[kind], field);
                        AddVariantValue(tree, levels[kind], field, values[at]);
                        break;
                    }
                }
            }
            continue;
        }
        // Positions are built only with the positions option set; any other kind is skipped.
        if (kind != 4 || !options.m_nMitPositionen)
            continue;
        const int actionAt = FindStringNoCase(names, u"POS_Action", 0);
        const CString action = actionAt >= 0 ? LvVarText(values[actionAt]) : CString();
        const char16_t letter = action.IsEmpty() ? char16_t(0) : action[0];
        // Positions with action X never print; those with A, B, D or E print only with
        // m_nAuchOhneGP set, the dialog's alternatives check box.
        if (letter == u'X')
            continue;
        if ((letter == u'A' || letter == u'B' || letter == u'D' || letter == u'E') && !options.m_nAuchOhneGP)
            continue;
        CDataNode* parent = levels[3];
        // levels[3] is empty before the first kind-3 row and again after any kind-1 or kind-2 row
        // until the next one arrives.
        if (!parent) {
            // A position without a title above it: a disabled title holds it.
            parent = levels[3] = tree.AddChild(levels[2] ? levels[2] : (levels[1] ? levels[1] : levels[0]));
            parent->SetEnabled(false);
        }
        CDataNode* position = tree.AddChild(parent);
        const CString& layout = layoutOf(letter);
        const int descAt = FindStringNoCase(names, u"POS_Description", 0);
        if (descAt >= 0) {
            CString description = LvVarText(values[descAt]);
            // Mode 2 takes the catalogue's short text for producer and item number and keeps the
            // own text when that is empty; any other mode reduces the description to its short
            // text lines.
            if (options.m_nNurKurztext == 2) {
                const int producer = FindStringNoCase(names, u"POS_Producer", 0);
                const int item = FindStringNoCase(names, u"POS_ItemNo", 0);
                if (producer >= 0 && item >= 0) {
                    const CString shortText =
                        m_pHost->GetCatalogueShortText(LvVarText(values[producer]), LvVarText(values[item]));
                    if (!shortText.IsEmpty())
                        description = shortText;
                }
            } else {
                description = m_pHost->GetShortTextLines(description);
            }
            // The kind's layout text goes before the description on a line of its own; a position
            // without a description field gets the layout alone.
            if (!layout.IsEmpty())
                description = description.IsEmpty() ? layout : layout + u"\r\n" + description;
            values[descAt] = COleVariant(description);
        } else {
            Put(names, values, u"POS_Description", COleVariant(layout));
        }
        AddRecordFields(tree, position, values, m_mapTendererFields, names);

        // One block per bidder: the position's own columns, then the bidder's group.
        const int first = FindStringNoCase(names, Marker(1), 0);
        if (first <= 0)
            continue;
        const int second = FindStringNoCase(names, Marker(2), 0);
        // Every bidder group is taken to be as wide as the first: markers at 10 and 16 give a
        // width of 6; a single marker at 10 among 30 names gives 20.
        const int width = second >= 0 ? second - first : static_cast<int>(names.GetSize()) - first;
        for (int k = 1;; ++k) {
            const int marker = FindStringNoCase(names, Marker(k), 0);
            if (marker < 0)
                break;
            // One child node per bidder under the position; a failing range copy aborts the print
            // with 0.
            if (!AddRecordFieldRanges(tree, tree.AddChild(position), values, m_mapTendererFields, names, first - 1,
                                      marker, width))
                return 0;
        }
    }

    // 8. The post-text.
    sections.Switch(postText, options.m_nMitVorNachtext != 0);
    return 1;
}
