// The DATANORM import dialog of the material library ("DATANORM Datensatz einlesen"): a delivery file with the date
// and info line of its header, the data set it goes into, the DOS character set; OK imports the file and the
// other files of its delivery (the same name with any last three characters, the goods groups "WRG" first).
#pragma once

#include <vector>

#include "afxui/CButton.h"
#include "afxui/CComboBox.h"
#include "hollix/ui/DialogExt.h"
#include "material/store/DnImportReader.h"
#include "material/store/MatTypes.h"

// The date and info text of a DATANORM file's first line; false (date "??.??.??" and the refusal text) when it
// is no DATANORM 4 or 5 file or cannot be read.
bool MatDatanormHeader(const CString& path, CString& date, CString& info);
// The files of a delivery: named like the file with any last three characters, those ending "wrg" first, the
// others by name.
std::vector<CString> MatDatanormDelivery(const CString& path);

class CDnImport : public CDialogExt
{
    DECLARE_DYNAMIC(CDnImport)
public:
    explicit CDnImport(CWnd* pParent = nullptr);
    ~CDnImport() override;

    MMDHANDLE m_hDataSet = 0; // given by the caller: the combo box is hidden
    CString m_strDataSetName; // to preselect
    CString m_strFile;
    // After OK: what the import filed, and into which data set.
    CDnImportReader::Counts m_counts;
    MMDHANDLE m_hImported = 0;

    BOOL OnInitDialog() override;
    void OnOK() override;
    CComboBox& DataSets() { return m_DataSets; }
    // Reads the header of the file in the name field and shows its date and info text.
    void ShowHeader();

protected:
    DECLARE_MESSAGE_MAP()
    void OnBrowse();
    void OnFileChanged();

private:
    CComboBox m_DataSets;
};

// --- Numbered entry function
// Shows the dialog for a data set (0: chosen in the dialog) or a data set's name to preselect; returns the dialog
// result [23].
int MmdShowDatanormImport(MMDHANDLE dataSet, LPCTSTR name);

// What an import of the dialog filed, for a caller that reports it.
struct CMatDatanormOutcome
{
    CDnImportReader::Counts counts;
    CString file;
    MMDHANDLE dataSet = 0;
};
// Function 23 with the outcome handed back after OK (outcome may be null).
int MatShowDatanormImport(MMDHANDLE dataSet, LPCTSTR name, CMatDatanormOutcome* outcome);
