// The data builder of the DIN 276 cost report: the LV's position totals summed per cost group, with the project's
// heading data and the VAT note, as named values of one node.
#include "comm/Utils/ValueUtils.h"
#include "exchange/calc/Din276.h"
#include "exchange/model/LvProject.h"
#include "hollix/print/DataTree.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/print/LVPrintJob.h"
#include "win32/PromptService.h"

// Writes the heading fields from the project; with fewer than two addresses it reports the error
// and returns 0, otherwise it returns 1.
int CLVPrintJob::AddDin276ProjectValues(CDataTree& tree, CDataNode* node, const CLvProject& project, int inclVat,
                                        double total)
{
    // The page reads the planner's (slot 0) and the building owner's (slot 1) address.
    if (project.Addresses.GetSize() < 2) {
        Report(LvTranslate(u"Die Projektdaten enthalten die Adressen von Planer und Bauherr nicht.\nDie "
                           u"Kostenaufstellung nach DIN 276 wird nicht gedruckt."),
               MB_ICONERROR);
        return 0;
    }
    tree.AddValue(node, u"W", project.Currency);
    tree.AddValue(node, u"VORHABEN", project.BuildingProject);
    tree.AddValue(node, u"BAUHERR", project.Addresses[1].Name);
    tree.AddValue(node, u"VERFASSER", project.Addresses[0].Name);
    // An invalid or unset date leaves DATUM empty.
    tree.AddValue(node, u"DATUM", project.Date.GetStatus() == COleDateTime::valid ? project.Date.Format(u"%d.%m.%Y")
                                                                                  : CString());
    // inclVat picks whether the note says the amounts include or exclude VAT; the rate goes in
    // through FormatVatPercent, so 0.19 reads as 19.
    const CString text = inclVat ? LvTranslate(u"Alle Beträge incl. %s%% MwSt.")
                                 : LvTranslate(u"Alle Beträge zuzüglich %s%% MwSt.");
    tree.AddValue(node, u"TXT_MWST", CString::Formatted(text, FormatVatPercent(project.Vat)));
    tree.AddValue(node, u"GESAMTX00", FormatNumber(total, 2));
    return 1;
}

int CLVPrintJob::BuildDin276Data(CDataTree& tree, CDataNode* root)
{
    CLVPersistanceManager* pm = m_pHost ? m_pHost->GetPM() : nullptr;
    if (!pm)
        return 0;
    CDataNode* values = tree.AddChild(root);
    // Fifteen further children of the root all link to the one value node, so each of them sees
    // the same values.
    for (int i = 0; i < 15; ++i)
        tree.AddChild(root)->SetLink(values);

    CDin276::C276Data data = CDin276::GetDataArray(1);
    if (!pm->CalcDin276Costs(data, 0))
        return 0;
    // Group numbers and sums are paired by index; the surplus entries of the longer array are
    // dropped.
    for (INT_PTR i = 0; i < data.m_arNumbers.GetSize() && i < data.m_arSums.GetSize(); ++i)
        AddVariantValue(tree, values, data.m_arNumbers[i], COleVariant(data.m_arSums[i]));

    CLvProject project;
    if (!pm->GetProjectExchange(project))
        return 0;
    AddHeadLogo(tree, values);
    // The data's flag picks the VAT wording and its full sum becomes GESAMTX00, both after the
    // cost groups and the logo are in place.
    return AddDin276ProjectValues(tree, values, project, data.m_nFlag, data.m_dFullSum);
}
