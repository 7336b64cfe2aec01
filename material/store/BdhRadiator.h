// BDH-2 radiator data: the import of a radiator file ("HK.DAT") into the table tree under "BDH2", and the radiator
// model over it: model series, one radiator per element type and length, order numbers, heat output, return
// temperature and mass flow.
#pragma once

#include <functional>

#include <vector>

#include "afx/CString.h"
#include "material/store/MmdInterface.h"

class CHeizkKatalog;

// One row of an element table.
class CHeizkEldaten
{
public:
    int m_nField[3] = {0, 0, 0}; // element key, sort key, section pitch
    CString m_strType;           // field 3
    double m_dField[6] = {0, 0, 0, 0, 0, 0}; // fields 4 to 9: nominal output, exponent, ...
    int m_nPart[3] = {0, 0, 0};  // fields 10 to 12: partial length, its output reduction (%), extra length
    CString m_strOrder;          // field 13: the base order number
    CString m_strText14;
    std::vector<CString> m_templates[6]; // element-specific order-data templates (never filled here)
};

// A model series.
class CHeizkBaureihe
{
public:
    CString m_strName;
    std::vector<unsigned short> m_lengths;
    std::vector<CHeizkEldaten*> m_elements; // owned
    int m_nValue[2] = {0, 0};               // DA-HK-10 fields 0 and 1 (field 1: the kind letter)
    double m_dValue[4] = {0, 0, 0, 0};
    CString m_strValue[8];
    std::vector<CString> m_order1Part1, m_order1Part2, m_order2;
    bool m_bRanges = false;
    MMDTABLE m_pTable = nullptr;

    CHeizkBaureihe() = default;
    ~CHeizkBaureihe();
    CHeizkBaureihe(const CHeizkBaureihe&) = delete;
    CHeizkBaureihe& operator=(const CHeizkBaureihe&) = delete;
    void ClearElements();
    char16_t KindLetter() const { return static_cast<char16_t>(m_nValue[1]); }
};

// One radiator: one element type at one length.
class CzanHeizkoerper
{
public:
    MMDHANDLE m_hArticle = 0;
    CString m_strType;
    int m_nState = 0;     // 0, 5 (return below 35 °C) or 9 (less than 10 K below the supply)
    int m_nInputMode = 0; // 4: the required output is the nominal output
    int m_nLength = 0;
    int m_nElementKey = 0, m_nSortKey = 0;
    int m_nReduction = 0; // output reduction in percent
    int m_nPitch = 0;
    double m_dNominal = 0;
    double m_dRequired = 0;
    double m_dField[3] = {0, 0, 0}; // element fields 6 to 8
    CString m_strOrder;
    CString m_strOrderData[2];
    int m_nOrderData[2] = {0, 0};
    int m_nPartLength = 0, m_nPartReduction = 0, m_nExtraLength = 0;
    double m_dExponent = 1;
    char16_t m_cKind = 0;
    double m_dReturn = 0;   // °C
    int m_nHeatOutput = 0;  // W
    double m_dMassFlow = 0; // kg/h
    CString m_strError;     // why the last computation was refused
    CHeizkKatalog* m_pSeries = nullptr;

    CString GetDisplayName() const;                   // [143]
    int GetSortKey() const { return m_nSortKey; }     // [145, 149]
    int GetLength() const { return m_nLength; }       // [146]
    int GetElementKey() const { return m_nElementKey; } // [147]
    double GetNullValue() const { return 0.0; }       // [148]

    void BuildOrderNumber(const CHeizkEldaten& element);
    // The output at 70 °C supply and 20 °C room, the return temperature found from the required output.
    void CalcOutput();
    // The output and mass flow at given supply, return and room temperatures. False (output and mass flow 0,
    // m_strError set) when the temperatures give no log-mean temperature difference: supply and return equal,
    // supply below return, or either of them not above the room.
    bool CalcOutputAt(double supply, double ret, double room);
    // The output of the kind before the temperature factor.
    double BaseOutput() const;
};

class CHeizkKatalog : public CHeizkBaureihe
{
public:
    std::vector<CzanHeizkoerper*> m_radiators; // owned, sorted
    CString m_strText[3];
    std::vector<CHeizkBaureihe*> m_series; // owned

    ~CHeizkKatalog();
    // [140] every model series of the data set's "BDH2" tree, appended to the series list.
    void LoadSeriesList(MMDHANDLE dataSet);
    // [141] loads a series table into the catalogue and appends its radiators.
    CHeizkKatalog* LoadSeries(MMDTABLE series);
    // [144] null at or past the end (and for a negative index).
    CzanHeizkoerper* GetHeizkoerper(int index) const;
    // [150]
    CHeizkEldaten* GetNextEldaten(size_t& pos) const;
    void ClearRadiators();
};

// [142]
CHeizkKatalog* GetHeizkKatalog();

// The logarithmic mean temperature difference of a radiator; false when it is not defined.
bool BdhLogMeanDifference(double supply, double ret, double room, double& dt);
// Specific heat capacity of water (J/(kg K)) at a temperature (°C; above 200 taken as kelvin).
double BdhWaterHeatCapacity(double t);

// Reads a BDH-2 file into the current data set. False with a reason when the file cannot be read or the data
// set cannot be written; lines with a record number that cannot be used are skipped and named in messages.
bool BdhImportFile(const CString& path, CString& error, std::vector<CString>* messages = nullptr);
// The import dialog's proposal from the file's start (read as 16-bit characters): the manufacturer name with
// the characters that cannot stand in a short name replaced by "_", and the date as "MM-YYYY". False when the
// start holds no such header.
bool BdhProposeShortName(const CString& path, CString& shortName, CString& date);

// The import dialog: the file chosen, empty when the user cancelled. The window library installs its dialog when
// it is loaded; until then the desktop's file dialog asks for the file. Null restores that.
void SetBdhImportDialog(std::function<CString()> dialog);

// [110] asks for the file and reads it into the current data set.
void MmdImportBdh2();
