// The data builder of the position and material list and of the assembly times: the project, the contract and
// pre-text sections, one node per row as the LV layer sums the articles up, the titles the rows come from and the
// total assembly time.
#include "comm/Utils/ValueUtils.h"
#include "hollix/print/DataTree.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"
#include "lv/print/LVPrintJob.h"
#include "lv/print/LVPrintSections.h"
#include "win32/PathUtil.h"

int CLVPrintJob::BuildAccListData(CDataTree& tree, CDataNode* root, const CLVPrintOptions& options)
{
    CLVPersistanceManager* pm = m_pHost ? m_pHost->GetPM() : nullptr;
    if (!pm)
        return 0;
    const bool positions = m_strPrintKind == u"ACC_POS";
    // 1. The sections in their order.
    CLVPrintSections sections(tree, root);
    CDataNode* project = sections.Project();
    CDataNode* cover = sections.Linked(project);
    CDataNode* contract = sections.Page();
    CDataNode* preText = sections.Page();
    CDataNode* list = sections.Page();
    CDataNode* container = sections.Linked(list);
    CDataNode* holder = positions ? tree.AddChild(container) : container;
    sections.Page()->SetEnabled(false);
    CDataNode* postText = sections.Page();
    sections.Page(); // closing

    // 2. and 3. The project and which sections print.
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

    // 4. The rows: the assembly times and a material list have every position, with or without an assembly time;
    // any other list of positions only the positions that take time.
    const CString maskName =
        PathFileNameOf(options.m_strDruckMaske.IsEmpty() ? m_strMaskPath : options.m_strDruckMaske);
    const int aggregate = !positions || maskName.Find(u"Materialliste") >= 0 ? 1 : 0;
    CStringArray columns;
    CArray<CzanRowData> rows;
    CString titles;
    if (!pm->GetPositionPrintRows(columns, rows, aggregate, titles))
        return 0;

    // 5. Row by row, the description as the options want it.
    const int description = FindStringNoCase(columns, u"POS_Description", 0);
    const int producer = FindStringNoCase(columns, u"POS_Producer", 0);
    const int item = FindStringNoCase(columns, u"POS_ItemNo", 0);
    for (INT_PTR r = 0; r < rows.GetSize(); ++r) {
        CArray<COleVariant> values;
        for (INT_PTR c = 0; c < rows[r].GetSize(); ++c)
            values.Add(rows[r][c]);
        if (description >= 0 && description < values.GetSize()) {
            if (options.m_nNurKurztext == 0) {
                values[description] = COleVariant(m_pHost->GetShortTextLines(LvVarText(values[description])));
            } else if (options.m_nNurKurztext == 2 && producer >= 0 && item >= 0 && producer < values.GetSize() &&
                       item < values.GetSize()) {
                const CString shortText =
                    m_pHost->GetCatalogueShortText(LvVarText(values[producer]), LvVarText(values[item]));
                if (!shortText.IsEmpty())
                    values[description] = COleVariant(shortText);
            }
        }
        AddRecordFields(tree, tree.AddChild(holder), values, m_mapFields, columns);
    }

    // 6. to 8. The titles, the total time and the post-text.
    if (positions)
        AddVariantValue(tree, holder, u"NR_NAMES", COleVariant(titles));
    tree.AddValue(project, u"GESMZEIT", FormatNumber(pm->GetTotalAssemblyTime(), 2));
    sections.Switch(postText, options.m_nMitVorNachtext != 0);
    return 1;
}
