// Print options by name.
#include "lv/print/LVPrintOptions.h"

#include <cerrno>
#include <cstdlib>

const char16_t* const kLVPrintStoredOptions[15] = {
    u"GanzesLV",     u"ForceRecalcOnPrint", u"MitDeckblatt",  u"MitJurVortext", u"MitVorNachtext",
    u"NurKurztext",  u"StartSeite",         u"UntererRand",   u"PrintToFile",   u"AccMTimes",
    u"MitIdealBieter", u"MitMittelBieter",  u"AuchOhneGP",    u"MitSkonto",     u"MitPositionen"};

int* CLVPrintOptions::FindOption(const CString& name)
{
    struct Entry
    {
        const char16_t* name;
        int CLVPrintOptions::*member;
    };
    static const Entry entries[] = {
        {u"Anschreiben", &CLVPrintOptions::m_nAnschreiben},
        {u"MitDeckblatt", &CLVPrintOptions::m_nMitDeckblatt},
        {u"MitJurVortext", &CLVPrintOptions::m_nMitJurVortext},
        {u"MitVorNachtext", &CLVPrintOptions::m_nMitVorNachtext},
        {u"NurKurztext", &CLVPrintOptions::m_nNurKurztext},
        {u"UntererRand", &CLVPrintOptions::m_nUntererRand},
        {u"StartSeite", &CLVPrintOptions::m_nStartSeite},
        {u"ForceRecalcOnPrint", &CLVPrintOptions::m_nForceRecalcOnPrint},
        {u"PrintToFile", &CLVPrintOptions::m_nPrintToFile},
        {u"AccMTimes", &CLVPrintOptions::m_nAccMTimes},
        {u"MitIdealBieter", &CLVPrintOptions::m_nMitIdealBieter},
        {u"MitMittelBieter", &CLVPrintOptions::m_nMitMittelBieter},
        {u"AuchOhneGP", &CLVPrintOptions::m_nAuchOhneGP},
        {u"MitSkonto", &CLVPrintOptions::m_nMitSkonto},
        {u"MitPositionen", &CLVPrintOptions::m_nMitPositionen},
        {u"GanzesLV", &CLVPrintOptions::m_nGanzesLV},
        {u"AddressIdx", &CLVPrintOptions::m_nAddressIdx},
    };
    for (const Entry& e : entries) {
        if (name.CompareNoCase(e.name) == 0)
            return &(this->*e.member);
    }
    return nullptr;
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
