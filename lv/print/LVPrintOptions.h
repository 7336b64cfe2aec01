// The options of one print as the print dialog sets them and the print run and the data builders read them,
// with their defaults, their registry value names and the print kinds the program knows.
#pragma once

#include <utility>
#include <vector>

#include "afx/CString.h"

struct CLVPrintOptions
{
    int m_nAnschreiben = 0; // also print the covering letter (not stored)
    int m_nMitDeckblatt = 0;
    int m_nMitJurVortext = 0;
    int m_nMitVorNachtext = 0;
    int m_nNurKurztext = 1; // 0 short-text lines, 1 the whole description, 2 the catalogue's short text
    int m_nUntererRand = 3;
    int m_nStartSeite = 1;
    int m_nForceRecalcOnPrint = 0;
    int m_nPrintToFile = 0;
    int m_nAccMTimes = 0;
    int m_nMitIdealBieter = 0;
    int m_nMitMittelBieter = 0;
    int m_nAuchOhneGP = 0;
    int m_nMitSkonto = 0;
    int m_nMitPositionen = 1;
    int m_nGanzesLV = 0; // 0 the whole LV, 1 only the lot, trade or title of the current context
    int m_nAddressIdx = -1;
    CString m_strDruckMaske;

    // The integer option stored under that registry value name ("MitDeckblatt", ...), or null; "Anschreiben"
    // names the covering letter.
    int* FindOption(const CString& name);
    // Sets an option from "Name=Value" text (lvtool's --option); false with the cause for an unknown name or a
    // value that is no whole number.
    bool SetFromText(const CString& assignment, CString& error);
    // Every option a print takes by name, with its values and what it sets ("0|1: with a cover sheet"), in the
    // order of the print dialog.
    static std::vector<std::pair<CString, CString>> OptionNames();
};

// The value names stored in the registry, in the order the dialog writes them.
extern const char16_t* const kLVPrintStoredOptions[15];
