// The data-set configuration page in a settings sheet: the registered data sets switched on, off and
// write-protected, the contents of a selected set, and "Aktiviere" with the switched-off list it keeps.
#include <filesystem>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "MatArticleFixture.h"
#include "MatDialogPlayer.h"
#include "TestHome.h"
#include "afxui/CPropertySheet.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdOrdinals.h"
#include "material/store/MmdRegistry.h"
#include "material/ui/KonfigPage.h"
#include "material/ui/MatUiResources.h"

namespace {

using PageClassProc = const CRuntimeClass* (*)(LPCTSTR);

std::string Save(MMDHANDLE handle)
{
    CMatDatenSatz* set = CMatLibrary::Instance().SetOfHandle(handle);
    EXPECT_TRUE(set->SaveFile()) << set->m_strError.ToUtf8();
    return set->m_strPath.ToUtf8();
}

std::vector<CString> Rows(CListCtrl& list)
{
    std::vector<CString> rows;
    for (int i = 0; i < list.GetItemCount(); ++i)
        rows.push_back(list.GetItemText(i, 0));
    return rows;
}

class KonfigPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MmdUnloadAllDataSets();
        const std::string dir = testsupport::MakeTempDir("konfig");
        // A pipe maker with a DATANORM date, its currency and two of the listed tables.
        const MMDHANDLE pipes = matfixture::BuildPipeMaker(dir + "/rohr");
        MMDTABLE strings = matfixture::Open(u"StringTable");
        MmdSetString(u"150326", strings, MmdCreateHandle(u"DATANORM_DATUM"), 0, 0);
        MmdCreateTable(nullptr, u"VDI-Heizkoerper", MK_STRING, 1);
        MmdCreateTable(nullptr, u"Heizung", MK_STRING, 1);
        m_pipes = Save(pipes);
        // A fitting maker with none of the listed tables; another process holds its lock.
        m_fittings = dir + "/arma.mmd";
        Save(MmdCreateDataSet(u"ARMA", u"Armaturen Süd", CString::FromUtf8(m_fittings)));
        // A boiler maker the user switched off.
        m_boilers = dir + "/kessel.mmd";
        Save(MmdCreateDataSet(u"KESS", u"Kessel Nord", CString::FromUtf8(m_boilers)));
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({CString::FromUtf8(m_pipes), CString::FromUtf8(m_fittings), CString::FromUtf8(m_boilers)});
        MmdWriteSwitchedOffList({CString::FromUtf8("Kessel Nord;" + m_boilers)});
        m_lockFd = ::open((dir + "/arma.$$mmd").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(m_lockFd, 0);
        ASSERT_EQ(::flock(m_lockFd, LOCK_EX | LOCK_NB), 0);
    }
    void TearDown() override
    {
        MmdUnloadAllDataSets();
        MmdWriteSwitchedOffList({});
        if (m_lockFd >= 0)
            ::close(m_lockFd);
    }
    // Runs a sheet holding the page made from function 184's class; play acts on the page.
    void RunSheet(const std::function<void(CKonfigPage*)>& play)
    {
        ASSERT_TRUE(MmdIsAvailable(184));
        const CRuntimeClass* cls = reinterpret_cast<PageClassProc>(MmdGetProcByOrdinal(184))(u"Materialdaten");
        ASSERT_NE(cls, nullptr);
        std::unique_ptr<CObject> object(cls->CreateObject());
        auto* page = dynamic_cast<CKonfigPage*>(object.get());
        ASSERT_NE(page, nullptr);
        CPropertySheet sheet(u"Konfiguration");
        sheet.AddPage(page);
        CDialogPlayer player;
        player.play = [&](CDialog*) {
            play(page);
            return IDCANCEL;
        };
        sheet.DoModal();
        EXPECT_EQ(player.runs, 1);
    }
    static void Select(CListCtrl& list, int row)
    {
        list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        list.SetSelectionMark(row);
    }
    static void Click(CWnd* page, UINT id)
    {
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                          reinterpret_cast<LPARAM>(page->GetDlgItem(static_cast<int>(id))->m_hWnd));
    }

    std::string m_pipes, m_fittings, m_boilers;
    int m_lockFd = -1;
};

} // namespace

TEST_F(KonfigPageTest, ListsTheDataSetsAndShowsWhatASelectedSetHolds)
{
    RunSheet([&](CKonfigPage* page) {
        CString caption;
        page->GetWindowText(caption);
        EXPECT_EQ(caption, u"Materialdaten") << "the title given to function 184";
        EXPECT_EQ(page->GetCaption(), u"Materialdaten");
        CListCtrl& sets = page->DataSets();
        EXPECT_EQ(Rows(sets),
                  (std::vector<CString>{u"Rohrwerk Test GmbH", u"Armaturen Süd", u"Kessel Nord ungeladen (KESS)"}));
        EXPECT_EQ(sets.GetItemImage(0), 1) << "switched on";
        EXPECT_EQ(sets.GetItemImage(1), 2) << "switched on, write-protected";
        EXPECT_EQ(sets.GetItemImage(2), 0) << "switched off";
        EXPECT_EQ(page->Images().GetImageCount(), 3);
        EXPECT_EQ(page->Contents().GetItemCount(), 0);

        Select(sets, 0);
        CString path;
        page->GetDlgItemText(IDC_MAT_KONFIG_PATH, path);
        EXPECT_EQ(path, CString::FromUtf8(m_pipes));
        EXPECT_EQ(Rows(page->Contents()),
                  (std::vector<CString>{u"Datanorm: 15.03.26", u"Währung: EUR", u"Daten für Heizungsrohrnetzberechnung",
                                        u"VDI-Heizkörperdaten"}));
        testgui::Shot(page->GetParent() != nullptr ? page->GetParent() : page, "mat_konfig_page");

        // A set without any of the listed tables: only the date and the currency rows.
        Select(sets, 1);
        EXPECT_EQ(Rows(page->Contents()), (std::vector<CString>{u"Datanorm: ", u"Währung: "}));
        // A switched-off set shows its path and no contents.
        Select(sets, 2);
        page->GetDlgItemText(IDC_MAT_KONFIG_PATH, path);
        EXPECT_EQ(path, CString::FromUtf8(m_boilers));
        EXPECT_EQ(page->Contents().GetItemCount(), 0);
    });
}

TEST_F(KonfigPageTest, AktiviereSwitchesTheSetAtTheSelectionMarkAndKeepsItSelected)
{
    RunSheet([&](CKonfigPage* page) {
        CListCtrl& sets = page->DataSets();
        // The switch says what it will do to the set at the mark.
        auto label = [&] {
            CString text;
            page->GetDlgItemText(IDC_MAT_KONFIG_ACTIVATE, text);
            return text;
        };
        Select(sets, 0);
        EXPECT_EQ(label(), u"Deaktivieren");
        Click(page, IDC_MAT_KONFIG_ACTIVATE);
        EXPECT_EQ(label(), u"Aktivieren");
        EXPECT_EQ(sets.GetItemText(0, 0), u"Rohrwerk Test GmbH ungeladen (ROHR)");
        EXPECT_EQ(sets.GetItemImage(0), 0);
        EXPECT_EQ(sets.GetNextItem(-1, LVNI_SELECTED), 0) << "the switched set stays selected";
        EXPECT_EQ(page->Contents().GetItemCount(), 0);
        EXPECT_EQ(MmdReadSwitchedOffList(), (std::vector<CString>{CString::FromUtf8("Kessel Nord;" + m_boilers),
                                                                  CString::FromUtf8("Rohrwerk Test GmbH;" + m_pipes)}));
        testgui::Shot(page->GetParent() != nullptr ? page->GetParent() : page, "mat_konfig_switched_off");

        // Without a selection the row at the selection mark is switched: the boiler maker comes back on.
        sets.SetItemState(-1, 0, LVIS_SELECTED);
        sets.SetSelectionMark(2);
        Click(page, IDC_MAT_KONFIG_ACTIVATE);
        EXPECT_EQ(sets.GetItemText(2, 0), u"Kessel Nord");
        EXPECT_EQ(sets.GetItemImage(2), 1);
        EXPECT_EQ(MmdReadSwitchedOffList(), (std::vector<CString>{CString::FromUtf8("Rohrwerk Test GmbH;" + m_pipes)}));
        EXPECT_EQ(Rows(page->Contents()), (std::vector<CString>{u"Datanorm: ", u"Währung: "}));
        EXPECT_EQ(label(), u"Deaktivieren");
        // No row at the mark: nothing happens.
        sets.SetSelectionMark(-1);
        sets.SetItemState(-1, 0, LVIS_SELECTED);
        page->ShowSwitch();
        EXPECT_FALSE(page->GetDlgItem(IDC_MAT_KONFIG_ACTIVATE)->IsWindowEnabled());
        Click(page, IDC_MAT_KONFIG_ACTIVATE);
        EXPECT_EQ(sets.GetItemImage(0), 0);
        EXPECT_EQ(sets.GetItemImage(2), 1);
    });
    // The switched state holds for the library's users: the pipe maker is no longer an active data set.
    bool pipesActive = true;
    for (int i = 0; i < CMatLibrary::Instance().SlotCount(); ++i)
        if (CMatDatenSatz* s = CMatLibrary::Instance().SetAt(i); s && s->m_strPath == CString::FromUtf8(m_pipes))
            pipesActive = s->m_nActive > 0;
    EXPECT_FALSE(pipesActive);
}

// A file the user switched off stays off whoever opens it first (the catalogue opens the files it knows before the
// registered ones are loaded); a file registered while others are loaded (a data set made by an import of the run)
// is loaded by the next activation, not only after a restart.
TEST_F(KonfigPageTest, ASwitchedOffFileStaysOffWhoeverOpensItAndANewRegistrationIsLoadedAtOnce)
{
    MmdOpenDataSet(CString::FromUtf8(m_boilers));
    EXPECT_EQ(MmdGetDataSet(0), 0u) << "the switched-off file came in switched on";
    MmdActivateDataSets(nullptr);
    std::vector<CString> on;
    for (int n = 0; MmdGetDataSet(n) != 0; ++n) {
        CString name;
        MmdGetManufacturerName(name, MmdGetDataSet(n));
        on.push_back(name);
    }
    EXPECT_EQ(on, (std::vector<CString>{u"Rohrwerk Test GmbH", u"Armaturen Süd"}));
    // A new data set registered now is there at the next activation.
    const std::string later = testsupport::MakeTempDir("konfiglater") + "/neu.mmd";
    Save(MmdCreateDataSet(u"NEU", u"Neu GmbH", CString::FromUtf8(later)));
    CMatLibrary& lib = CMatLibrary::Instance();
    lib.DestroySlot(lib.Current()->m_nSlot);
    MmdAddRegisteredPath(CString::FromUtf8(later));
    MmdActivateDataSets(nullptr);
    bool found = false;
    for (int n = 0; MmdGetDataSet(n) != 0; ++n)
        found = found || MmdGetDataSetPath(nullptr, MmdGetDataSet(n)) == CString::FromUtf8(later);
    EXPECT_TRUE(found) << "the data set registered during the run is not offered";
}

TEST(MatSwitchedOffList, SwitchingOnRemovesThePathWhateverItsCaseAndKeepsEntriesOfUnreachableFiles)
{
    const std::filesystem::path dir = testsupport::MakeTempDir("switched");
    auto touch = [&](const char* name) {
        std::FILE* f = std::fopen((dir / name).c_str(), "w");
        std::fclose(f);
        return CString::FromUtf8((dir / name).string());
    };
    const CString a = touch("a.mmd");
    const CString b = touch("B.mmd");
    const CString later = CString::FromUtf8((dir / "later.mmd").string()); // not there yet
    MmdWriteSwitchedOffList({u"Später;" + later});
    MmdAddSwitchedOff(u"A", a);
    MmdAddSwitchedOff(u"A", a);
    MmdAddSwitchedOff(u"B", b);
    EXPECT_EQ(MmdReadSwitchedOffList(), (std::vector<CString>{u"A;" + a, u"B;" + b})) << "once each";
    CString otherCase = b;
    otherCase.MakeLower();
    MmdRemoveSwitchedOff(otherCase);
    touch("later.mmd");
    EXPECT_EQ(MmdReadSwitchedOffList(), (std::vector<CString>{u"Später;" + later, u"A;" + a}))
        << "the entry of a file that could not be reached is kept";
    MmdWriteSwitchedOffList({});
}
