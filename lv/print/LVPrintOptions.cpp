// Print options by name.
#include "lv/print/LVPrintOptions.h"

#include <cerrno>
#include <cstdlib>

const char16_t* const kLVPrintStoredOptions[15] = {
    u"GanzesLV",     u"ForceRecalcOnPrint", u"MitDeckblatt",  u"MitJurVortext", u"MitVorNachtext",
    u"NurKurztext",  u"StartSeite",         u"UntererRand",   u"PrintToFile",   u"AccMTimes",
    u"MitIdealBieter", u"MitMittelBieter",  u"AuchOhneGP",    u"MitSkonto",     u"MitPositionen"};

namespace {

struct PrintOptionEntry
{
    const char16_t* name;
    int CLVPrintOptions::*member;
    const char16_t* meaning;
};

const PrintOptionEntry kPrintOptionEntries[] = {
    {u"GanzesLV", &CLVPrintOptions::m_nGanzesLV, u"0|1: the whole LV (0) or only the current lot, trade or title"},
    {u"MitDeckblatt", &CLVPrintOptions::m_nMitDeckblatt, u"0|1: with a cover sheet (\"mit Deckblatt\")"},
    {u"Anschreiben", &CLVPrintOptions::m_nAnschreiben, u"0|1: the covering letter too"},
    {u"MitJurVortext", &CLVPrintOptions::m_nMitJurVortext, u"0|1: with the contract terms"},
    {u"MitVorNachtext", &CLVPrintOptions::m_nMitVorNachtext, u"0|1: with the texts before and after"},
    {u"NurKurztext", &CLVPrintOptions::m_nNurKurztext,
     u"0|1|2: position texts as their short-text lines (0), whole (1, the default) or the catalogue's short text (2)"},
    {u"ForceRecalcOnPrint", &CLVPrintOptions::m_nForceRecalcOnPrint, u"0|1: sums computed anew before printing"},
    {u"StartSeite", &CLVPrintOptions::m_nStartSeite, u"number: the number of the first page (1)"},
    {u"UntererRand", &CLVPrintOptions::m_nUntererRand, u"number: lines kept free at the foot of a page (3)"},
    {u"PrintToFile", &CLVPrintOptions::m_nPrintToFile, u"0|1: into a text file (--text sets it)"},
    {u"AccMTimes", &CLVPrintOptions::m_nAccMTimes, u"0|1: with the assembly times"},
    {u"MitPositionen", &CLVPrintOptions::m_nMitPositionen, u"0|1: price comparison: with its positions (1)"},
    {u"MitIdealBieter", &CLVPrintOptions::m_nMitIdealBieter, u"0|1: price comparison: with the ideal bidder"},
    {u"MitMittelBieter", &CLVPrintOptions::m_nMitMittelBieter, u"0|1: price comparison: with the middle bidder"},
    {u"MitSkonto", &CLVPrintOptions::m_nMitSkonto, u"0|1: price comparison: with cash discounts"},
    {u"AuchOhneGP", &CLVPrintOptions::m_nAuchOhneGP,
     u"0|1: price comparison: positions without a total too (alternative and contingent ones)"},
    {u"AddressIdx", &CLVPrintOptions::m_nAddressIdx,
     u"number: the addressee by its place in the print dialog's list of addresses (-1: the dialog's own choice)"},
};

} // namespace

int* CLVPrintOptions::FindOption(const CString& name)
{
    for (const PrintOptionEntry& e : kPrintOptionEntries) {
        if (name.CompareNoCase(e.name) == 0)
            return &(this->*e.member);
    }
    return nullptr;
}

std::vector<std::pair<CString, CString>> CLVPrintOptions::OptionNames()
{
    std::vector<std::pair<CString, CString>> names;
    for (const PrintOptionEntry& e : kPrintOptionEntries)
        names.emplace_back(e.name, e.meaning);
    return names;
}

bool CLVPrintOptions::SetFromText(const CString& assignment, CString& error)
{
    const int eq = assignment.Find(u'=');
    if (eq <= 0) {
        error = CString::Formatted(u"\"%s\" hat nicht die Form Name=Wert", assignment);
        return false;
    }
    const CString name = assignment.Left(eq);
    const std::string value = assignment.Mid(eq + 1).ToUtf8();
    int* option = FindOption(name);
    if (!option) {
        error = CString::Formatted(u"unbekannte Option \"%s\"", name);
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || errno != 0 || v < -1000000 || v > 1000000) {
        error = CString::Formatted(u"der Wert von \"%s\" ist keine ganze Zahl", name);
        return false;
    }
    *option = static_cast<int>(v);
    return true;
}
