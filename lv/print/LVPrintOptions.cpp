// Print options by name.
#include "lv/print/LVPrintOptions.h"

#include <cerrno>
#include <cstdlib>

// The registry value names of the options, fifteen of them; "Anschreiben" and "AddressIdx" appear
// in the option table below but not here, so this list gives no stored name for either.
const char16_t* const kLVPrintStoredOptions[15] = {
    u"GanzesLV",     u"ForceRecalcOnPrint", u"MitDeckblatt",  u"MitJurVortext", u"MitVorNachtext",
    u"NurKurztext",  u"StartSeite",         u"UntererRand",   u"PrintToFile",   u"AccMTimes",
    u"MitIdealBieter", u"MitMittelBieter",  u"AuchOhneGP",    u"MitSkonto",     u"MitPositionen"};

namespace {

// One option as a name, a pointer to its int member and its meaning, so that one table serves both
// the lookup by name and the listing of all options.
struct PrintOptionEntry
{
    const char16_t* name;
    int CLVPrintOptions::*member;
    const char16_t* meaning;
};

// Every option settable by name needs a line here; OptionNames returns them in this table's order.
const PrintOptionEntry kPrintOptionEntries[] = {
    {u"GanzesLV", &CLVPrintOptions::m_nGanzesLV,
     u"0|1: das ganze LV (0) oder nur das aktuelle Los, Gewerk oder den aktuellen Titel (1)"},
    {u"MitDeckblatt", &CLVPrintOptions::m_nMitDeckblatt, u"0|1: mit einem Deckblatt (\"mit Deckblatt\")"},
    {u"Anschreiben", &CLVPrintOptions::m_nAnschreiben, u"0|1: auch das Anschreiben"},
    {u"MitJurVortext", &CLVPrintOptions::m_nMitJurVortext, u"0|1: mit den Vertragsbedingungen"},
    {u"MitVorNachtext", &CLVPrintOptions::m_nMitVorNachtext, u"0|1: mit den Vor- und Nachtexten"},
    {u"NurKurztext", &CLVPrintOptions::m_nNurKurztext,
     u"0|1|2: die Texte der Positionen als ihre Kurztextzeilen (0), ganz (1, die Voreinstellung) oder als Kurztext "
     u"des Katalogs (2)"},
    {u"ForceRecalcOnPrint", &CLVPrintOptions::m_nForceRecalcOnPrint, u"0|1: die Summen vor dem Druck neu berechnet"},
    {u"StartSeite", &CLVPrintOptions::m_nStartSeite, u"Zahl: die Nummer der ersten Seite (1)"},
    {u"UntererRand", &CLVPrintOptions::m_nUntererRand, u"Zahl: die Zeilen, die am Fuß einer Seite frei bleiben (3)"},
    {u"PrintToFile", &CLVPrintOptions::m_nPrintToFile, u"0|1: in eine Textdatei (--text setzt es)"},
    {u"AccMTimes", &CLVPrintOptions::m_nAccMTimes, u"0|1: mit den Montagezeiten"},
    {u"MitPositionen", &CLVPrintOptions::m_nMitPositionen, u"0|1: Preisspiegel: mit seinen Positionen (1)"},
    {u"MitIdealBieter", &CLVPrintOptions::m_nMitIdealBieter, u"0|1: Preisspiegel: mit dem Idealbieter"},
    {u"MitMittelBieter", &CLVPrintOptions::m_nMitMittelBieter, u"0|1: Preisspiegel: mit dem Mittelbieter"},
    {u"MitSkonto", &CLVPrintOptions::m_nMitSkonto, u"0|1: Preisspiegel: mit Skonto"},
    {u"AuchOhneGP", &CLVPrintOptions::m_nAuchOhneGP,
     u"0|1: Preisspiegel: auch Positionen ohne Gesamtpreis (Alternativ- und Bedarfspositionen)"},
    {u"AddressIdx", &CLVPrintOptions::m_nAddressIdx,
     u"Zahl: der Empfänger nach seinem Platz in der Adressliste des Druckdialogs (-1: die Wahl des Dialogs)"},
};

} // namespace

// A linear search ignoring case, so "mitdeckblatt" finds m_nMitDeckblatt; the pointer returned
// points into this object and is only valid while it lives.
int* CLVPrintOptions::FindOption(const CString& name)
{
    for (const PrintOptionEntry& e : kPrintOptionEntries) {
        if (name.CompareNoCase(e.name) == 0)
            return &(this->*e.member);
    }
    return nullptr;
}

// Each entry yields its name and its German meaning, e.g. ("StartSeite", "Zahl: die Nummer der
// ersten Seite (1)").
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
    // eq is -1 when there is no "=" and 0 when the name is empty ("=1"); both are refused.
    if (eq <= 0) {
        error = CString::Formatted(u"\"%s\" hat nicht die Form Name=Wert", assignment);
        return false;
    }
    const CString name = assignment.Left(eq);
    // Everything after the first "=" is the value, so "GanzesLV=1=2" gives "1=2", which the number
    // check below rejects.
    const std::string value = assignment.Mid(eq + 1).ToUtf8();
    int* option = FindOption(name);
    if (!option) {
        error = CString::Formatted(u"unbekannte Option \"%s\"", name);
        return false;
    }
    char* end = nullptr;
    errno = 0;
    // errno is cleared just before so that an overflow reported by strtol can be told apart from
    // an older error.
    const long v = std::strtol(value.c_str(), &end, 10);
    // Refused are an empty value, trailing characters ("5x", also "5 "), overflow and anything
    // beyond ±1,000,000; leading blanks pass through strtol. On any refusal the option keeps its
    // value, while "StartSeite=12" sets m_nStartSeite to 12.
    if (value.empty() || *end != '\0' || errno != 0 || v < -1000000 || v > 1000000) {
        error = CString::Formatted(u"der Wert von \"%s\" ist keine ganze Zahl", name);
        return false;
    }
    *option = static_cast<int>(v);
    return true;
}
