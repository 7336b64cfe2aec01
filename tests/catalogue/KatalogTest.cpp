// The catalogue's static interface without windows: catalogues made from LV items, articles for LV items, filing,
// prices, rebate groups, the search set and its filter, the cursor, and the folders new catalogues go to.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TestHome.h"
#include "afx/AfxFileSafe.h"
#include "catalogue/KatWindows.h"
#include "catalogue/MmdPM.h"
#include "comm/Utils/ValueUtils.h"
#include "catalogue/zanKatalog.h"
#include "exchange/model/LvProject.h"
#include "framework/GuiManager.h"
#include "hollix/RegUtil.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdRegistry.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

namespace {

CItemExchange Item(const char16_t* number, const char16_t* text, double price, const char16_t* group,
                   const char16_t* longText = u"")
{
    CItemExchange i;
    i.ItemNo = number;
    i.Description = text;
    i.LongText = longText;
    i.EP = price;
    i.ListEP = price;
    i.ItemGroup = group;
    i.Unit = u"Stck";
    i.SearchTerm = u"such";
    i.CostType = u"410";
    return i;
}

// The scripted answers, except for the calculation data's missing folder (told once per process, whichever test
// comes first).
class CPrompts : public CPromptScript
{
public:
    CPromptAnswer Prompt(const CPromptRequest& request) override
    {
        if (request.strText.Find(u"Kalkulationsdaten") >= 0)
            return DefaultPromptAnswer(request);
        return CPromptScript::Prompt(request);
    }
};

class Katalog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_home = testsupport::MakeTempDir("katalog");
        UsePrivateCalculationData();
        SetCommonLib(CString::FromUtf8(m_home + "/lib"));
        std::filesystem::create_directories(m_home + "/lib");
        MmdWriteDataSetList({});
        // Nor registrations that an import of a test before noted and could not finish (a failed write).
        CRegistry::DeleteTree(HKEY_CURRENT_USER, u"Software\\Zanvik GmbH\\MMDNEU");
        CPromptService::Instance().SetHandler(&m_prompts);
        m_gui = new CGuiManager;
    }
    void TearDown() override
    {
        CzanKatalog::SetSearchRunner(nullptr);
        CzanKatalog::SetInsertRunner(nullptr);
        CzanKatalog::Close();
        MmdUnloadAllDataSets();
        delete m_gui;
        CPromptService::Instance().SetHandler(nullptr);
        EXPECT_TRUE(m_prompts.Unexpected().empty()) << m_prompts.Unexpected().front().strText.ToUtf8();
    }
    // The catalogue writes item data into the calculation database; every test starts with an empty one of its
    // own, so that tests running side by side never write into one file (nor into the build).
    static void UsePrivateCalculationData()
    {
        namespace fs = std::filesystem;
        const char* home = std::getenv("TENVARO_HOME");
        if (!home)
            return;
        std::error_code ec;
        fs::remove_all(fs::path(home) / "Kalkulation", ec);
        fs::create_directories(fs::path(home) / "Kalkulation", ec);
    }
    static void SetCommonLib(const CString& folder)
    {
        CRegUtil::WriteProfileStringLMachine(CRegUtil::getEnvKeyName(false), u"CommonLib", folder);
    }
    // A writable catalogue "TW" made from three LV items in two goods groups.
    void MakeUserCatalogue()
    {
        ASSERT_EQ(CzanKatalog::Initialize(nullptr, 0, nullptr), 0);
        CArray<CItemExchange> items;
        items.Add(Item(u"R-100", u"Rohr DN 20", 12.5, u"Rohre", u"Rohr DN 20\r\nverzinkt, Stahl"));
        items.Add(Item(u"R-200", u"Rohr DN 25", 14.75, u"Rohre"));
        items.Add(Item(u"B-100", u"Bogen 90", 3.2, u"Formteile", u"Bogen 90 Grad\r\nTemperguss"));
        ASSERT_EQ(CzanKatalog::Import(u"TW", u"Testwerk", items), 1);
    }
    CMmdPM& PM() { return *CzanKatalog::GetManager(); }
    MMDTABLE Table(const char16_t* name)
    {
        MMDTABLE t = nullptr;
        MmdOpenTable(t, nullptr, PM().PathOf(u"TW", name));
        return t;
    }

    std::string m_home;
    CPrompts m_prompts;
    CGuiManager* m_gui = nullptr;
};

} // namespace

TEST_F(Katalog, CatalogueFromLvItemsIsWritableAndGivesItsArticlesBack)
{
    MakeUserCatalogue();
    const CArray<CHersteller>& list = CzanKatalog::GetHerstellerList();
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_EQ(list[0].m_strID, u"TW");
    EXPECT_EQ(list[0].m_strName, u"Testwerk");
    EXPECT_EQ(list[0].m_bProtected, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(m_home + "/lib/Testwerk/Mmd/Testwerk.thb"));
    EXPECT_TRUE(std::filesystem::is_regular_file(m_home + "/lib/Testwerk/desktop.info"));

    CItemWork item;
    ASSERT_EQ(CzanKatalog::GetArtikel(item, u"TW", u"R-100"), 1);
    EXPECT_EQ(item.Description, u"Rohr DN 20");
    EXPECT_EQ(item.LongText, u"Rohr DN 20\r\nverzinkt, Stahl");
    EXPECT_DOUBLE_EQ(item.ListEP, 12.5);
    EXPECT_DOUBLE_EQ(item.EP, 12.5);
    EXPECT_EQ(item.ItemGroup, u"Rohre");
    EXPECT_EQ(item.Unit, u"Stck");
    EXPECT_EQ(item.SearchTerm, u"such");
    EXPECT_EQ(item.CostType, u"410");
    EXPECT_EQ(item.Producer, u"TW");
    EXPECT_EQ(CzanKatalog::GetKurzText(u"TW", u"B-100"), u"Bogen 90");
    // The manufacturer may also be named by its display name.
    EXPECT_EQ(CzanKatalog::GetKurzText(u"Testwerk", u"B-100"), u"Bogen 90");

    // Not found: an empty number, an unknown number or manufacturer, or a name of the data set that is no article
    // (a unit); the item comes back reset.
    for (const char16_t* number : {u"", u"NOPE", u"Stck"}) {
        CItemWork missing;
        missing.Description = u"old";
        missing.EP = 9;
        EXPECT_EQ(CzanKatalog::GetArtikel(missing, u"TW", number), 0) << CString(number).ToUtf8();
        EXPECT_TRUE(missing.Description.IsEmpty());
        EXPECT_EQ(missing.EP, 0);
    }
    CItemWork other;
    EXPECT_EQ(CzanKatalog::GetArtikel(other, u"XX", u"R-100"), 0);

    // Everything reaches the file: a new process (here: the library started again) finds it by its folder.
    CzanKatalog::Close();
    MmdUnloadAllDataSets();
    MmdWriteDataSetList({});
    EXPECT_EQ(CzanKatalog::Initialize(nullptr, 0, nullptr), 1);
    EXPECT_EQ(CzanKatalog::GetKurzText(u"TW", u"R-200"), u"Rohr DN 25");
    EXPECT_EQ(CzanKatalog::GetHerstellerList()[0].m_bProtected, 0);
}

TEST_F(Katalog, ListPriceIsPerPriceUnitAndOldDemPricesAreConvertedAtTheFixedRate)
{
    MakeUserCatalogue();
    MMDTABLE info1 = Table(u"ArtikelInfo1");
    const MMDHANDLE article = MmdFindHandle(u"R-100");
    ASSERT_TRUE(info1 && article);
    struct Case
    {
        DWORD unit;
        double expected;
    } cases[] = {{0, 12.5}, {1, 12.5}, {100, 0.125}, {10, 1.25}};
    for (const Case& c : cases) {
        ASSERT_EQ(MmdSetValue(c.unit, info1, article, 0, 1), MMD_OK);
        CItemWork item;
        ASSERT_EQ(CzanKatalog::GetArtikel(item, u"TW", u"R-100"), 1);
        EXPECT_NEAR(item.ListEP, c.expected, 1e-9) << c.unit;
        EXPECT_DOUBLE_EQ(item.Factor1, c.unit);
    }
    // A price written for the LV's unit is kept per price unit and read back the same.
    ASSERT_EQ(CzanKatalog::UpdateItemPrice(u"TW", u"R-100", 0.2), 1);
    CItemWork item;
    CzanKatalog::GetArtikel(item, u"TW", u"R-100");
    EXPECT_NEAR(item.ListEP, 0.2, 1e-7);
    // Large prices keep their cents; one the data set cannot keep to the cent is named with what it keeps.
    ASSERT_EQ(CzanKatalog::UpdateItemPrice(u"TW", u"R-200", 123456.78), 1);
    CzanKatalog::GetArtikel(item, u"TW", u"R-200");
    EXPECT_DOUBLE_EQ(item.ListEP, 123456.78);
    EXPECT_DOUBLE_EQ(item.EP, 123456.78);
    m_prompts.Answer(IDOK, u"Der Preis 1.234.567,89 wird als 1.234.567,88 gespeichert");
    ASSERT_EQ(CzanKatalog::UpdateItemPrice(u"TW", u"R-200", 1234567.89), 1);
    CzanKatalog::GetArtikel(item, u"TW", u"R-200");
    EXPECT_DOUBLE_EQ(item.ListEP, 1234567.88);
    EXPECT_EQ(m_prompts.Pending(), 0u);
    EXPECT_EQ(CzanKatalog::UpdateItemPrice(u"TW", u"NOPE", 1), 0);
    EXPECT_EQ(CzanKatalog::UpdateItemPrice(u"", u"R-100", 1), 0);
    EXPECT_EQ(CzanKatalog::UpdateItemPrice(u"XX", u"R-100", 1), 0);

    // A data set of the old form holds four price values: the euro price at index 2, else the DEM price at 0.
    MMDTABLE prices = Table(u"Preis");
    ASSERT_EQ(MmdDeleteTable(prices), MMD_OK);
    prices = MmdCreateTable(nullptr, u"Preis", MK_FLOAT, 4);
    ASSERT_NE(prices, nullptr);
    const MMDHANDLE bogen = MmdFindHandle(u"B-100");
    ASSERT_EQ(MmdSetFloat(195.583, prices, bogen, 0, 0), MMD_OK);
    CItemWork dem;
    ASSERT_EQ(CzanKatalog::GetArtikel(dem, u"TW", u"B-100"), 1);
    EXPECT_NEAR(dem.ListEP, 100.0, 1e-4);
    ASSERT_EQ(MmdSetFloat(50.0, prices, bogen, 2, 0), MMD_OK);
    ASSERT_EQ(CzanKatalog::GetArtikel(dem, u"TW", u"B-100"), 1);
    EXPECT_DOUBLE_EQ(dem.ListEP, 50.0);
    // And a price written goes to the euro value.
    ASSERT_EQ(CzanKatalog::UpdateItemPrice(u"TW", u"B-100", 61.5), 1);
    double stored = 0;
    MmdGetFloat(stored, prices, bogen, 2, 0);
    EXPECT_DOUBLE_EQ(stored, 61.5);
}

TEST_F(Katalog, RebateGroupGivesTheItsFactorAndPurchasePrice)
{
    MakeUserCatalogue();
    MMDTABLE groups = Table(u"Rabattgruppen");
    MMDTABLE info1 = Table(u"ArtikelInfo1");
    ASSERT_TRUE(groups && info1);
    struct Case
    {
        const char16_t* key;
        int kind;
        double value;
        double factor;
    } cases[] = {{u"RG_1", 1, 0.8, 0.8}, {u"RG_2", 0, 20, 0.8}, {u"RG_3", 0, 0, 1.0}};
    const MMDHANDLE article = MmdFindHandle(u"R-200");
    for (const Case& c : cases) {
        const MMDHANDLE key = MmdCreateHandle(c.key);
        ASSERT_EQ(MmdSetValue(static_cast<DWORD>(c.kind), groups, key, 0, 0), MMD_OK);
        ASSERT_EQ(MmdSetFloat(c.value, groups, key, 0, 1), MMD_OK);
        ASSERT_EQ(MmdSetString(CString(u"Gruppe ") + c.key, groups, key, 0, 2), MMD_OK);
        ASSERT_EQ(MmdSetValue(key, info1, article, 0, 3), MMD_OK);
        CItemWork item;
        ASSERT_EQ(CzanKatalog::GetArtikel(item, u"TW", u"R-200"), 1);
        EXPECT_NEAR(item.EkRebate, c.factor, 1e-6) << CString(c.key).ToUtf8();
        EXPECT_NEAR(item.Material, c.factor * 14.75, 1e-5);
        EXPECT_EQ(item.RebateGroup, CString(u"Gruppe ") + c.key);
    }
    CArray<CRabGruppe> list;
    EXPECT_EQ(CzanKatalog::GetRabattGruppen(u"TW", list, 1), 3);
    EXPECT_EQ(list[0].m_strName, u"Gruppe RG_1");
    EXPECT_EQ(list[0].m_bMulti, 1);
    EXPECT_EQ(list[1].m_bMulti, 0);
}

TEST_F(Katalog, FilingAnExistingNumberAsksAndAProtectedCatalogueIsNotWritten)
{
    MakeUserCatalogue();
    CItemWork lv;
    lv.Producer = u"TW";
    lv.ItemNo = u"R-100";
    lv.Description = u"Rohr neu";
    lv.EP = 20;
    lv.ListEP = 20;
    PM().SelectHersteller(u"TW");
    CArray<DWORD> ids;
    CStringArray texts;
    PM().GoodsGroups(ids, texts);
    ASSERT_EQ(texts.GetSize(), 2);
    lv.ProductGroupId = static_cast<LONG>(ids[1]);
    // No: nothing is written, and that is no failure.
    m_prompts.Answer(IDNO, u"existiert bereits");
    EXPECT_EQ(CzanKatalog::InsertItem(lv, 0), 1);
    EXPECT_EQ(CzanKatalog::GetKurzText(u"TW", u"R-100"), u"Rohr DN 20");
    // Yes: one article of that number, the new one, in the new goods group.
    m_prompts.Answer(IDYES, u"existiert bereits");
    EXPECT_EQ(CzanKatalog::InsertItem(lv, 0), 1);
    CItemWork back;
    ASSERT_EQ(CzanKatalog::GetArtikel(back, u"TW", u"R-100"), 1);
    EXPECT_EQ(back.Description, u"Rohr neu");
    EXPECT_DOUBLE_EQ(back.ListEP, 20);
    EXPECT_EQ(back.ItemGroup, texts[1]);
    ASSERT_TRUE(PM().BuildSearchSet(u"TW", true));
    int count = 0;
    for (auto& a : PM().FullSet())
        count += a->ItemNo == u"R-100" ? 1 : 0;
    EXPECT_EQ(count, 1);
    // The insert dialog cancelled: 1, nothing written.
    CzanKatalog::SetInsertRunner([](CItemWork&) { return IDCANCEL; });
    lv.ItemNo = u"NEW-1";
    EXPECT_EQ(CzanKatalog::InsertItem(lv, 1), 1);
    EXPECT_TRUE(CzanKatalog::GetKurzText(u"TW", u"NEW-1").IsEmpty());
    // Confirmed: written with what the dialog made of it.
    CzanKatalog::SetInsertRunner([](CItemWork& i) {
        i.Description = u"aus dem Dialog";
        return IDOK;
    });
    EXPECT_EQ(CzanKatalog::InsertItem(lv, 1), 1);
    EXPECT_EQ(CzanKatalog::GetKurzText(u"TW", u"NEW-1"), u"aus dem Dialog");
    // Without a manufacturer or number: 0.
    CItemWork empty(lv);
    empty.Producer.Empty();
    EXPECT_EQ(CzanKatalog::InsertItem(empty, 0), 0);

    // Marked protected: filing is refused with a message.
    ASSERT_EQ(PM().SetProtected(u"TW", 1), 1);
    lv.ItemNo = u"NEW-2";
    m_prompts.Answer(IDOK, u"schreibgeschützt");
    EXPECT_EQ(CzanKatalog::InsertItem(lv, 0), 0);
    EXPECT_TRUE(CzanKatalog::GetKurzText(u"TW", u"NEW-2").IsEmpty());
}

TEST_F(Katalog, SecondInitializeReturnsTheFirstCountWithoutLookingAgain)
{
    MakeUserCatalogue();
    CzanKatalog::Close();
    MmdUnloadAllDataSets();
    EXPECT_EQ(CzanKatalog::Initialize(nullptr, 0, nullptr), 1);
    // A second catalogue appears on disk: the count stays.
    std::filesystem::copy(m_home + "/lib/Testwerk", m_home + "/lib/Copy", std::filesystem::copy_options::recursive);
    EXPECT_EQ(CzanKatalog::Initialize(nullptr, 0, nullptr), 1);
    EXPECT_EQ(CzanKatalog::GetHerstellerList().GetSize(), 1);
    // Read-only (a second instance): every catalogue protected, the write check says nothing, and no price is
    // written back into a catalogue either.
    CzanKatalog::Close();
    MmdUnloadAllDataSets();
    std::filesystem::remove_all(m_home + "/lib/Copy");
    EXPECT_EQ(CzanKatalog::Initialize(nullptr, 1, nullptr), 1);
    EXPECT_EQ(CzanKatalog::GetHerstellerList()[0].m_bProtected, 1);
    EXPECT_EQ(CzanKatalog::UpdateItemPrice(u"TW", u"R-100", 99.99), 0);
    CItemWork item;
    ASSERT_EQ(CzanKatalog::GetArtikel(item, u"TW", u"R-100"), 1);
    EXPECT_DOUBLE_EQ(item.ListEP, 12.5);
    EXPECT_FALSE(MmdAnyDataSetModified());
    // With the extension filter only data sets of that extension count.
    CzanKatalog::Close();
    MmdUnloadAllDataSets();
    EXPECT_EQ(CzanKatalog::Initialize(nullptr, 0, L".mmd"), 0);
    CzanKatalog::Close();
    MmdUnloadAllDataSets();
    EXPECT_EQ(CzanKatalog::Initialize(nullptr, 0, L".THB"), 1);
}

TEST_F(Katalog, NewCataloguesGoBelowCommonLibAndNamesThatLeaveItAreRefused)
{
    ASSERT_EQ(CzanKatalog::Initialize(nullptr, 0, nullptr), 0);
    CArray<CItemExchange> items;
    items.Add(Item(u"A1", u"Eins", 1, u"G"));
    const CString bad[] = {u"../x", u"/", u"..", u"a/b", u"", CString(u"a") + CString(u'\x01') + u"b"};
    for (const CString& name : bad) {
        m_prompts.Answer(IDOK, u"kann nicht als Datei- oder Ordnername");
        EXPECT_EQ(CzanKatalog::Import(u"BAD", name, items), 0) << name.ToUtf8();
    }
    EXPECT_FALSE(std::filesystem::exists(m_home + "/x"));
    // A "CommonLib" that names a missing folder is named in the message.
    SetCommonLib(CString::FromUtf8(m_home + "/gone"));
    m_prompts.Answer(IDOK, CString::FromUtf8("Der folgende Pfad wurde nicht gefunden:\n" + m_home + "/gone"));
    EXPECT_EQ(CzanKatalog::Import(u"GN", u"Gone", items), 0);
    // Without the setting the catalogue goes to the user's own folder.
    SetCommonLib(CString());
    EXPECT_EQ(CzanKatalog::Import(u"OW", u"Own", items), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(testsupport::TestHome() + "/CommonLib/Own/Mmd/Own.thb"));
    // An ID in use is refused before any folder is made.
    m_prompts.Answer(IDOK, u"Das angegebene Kürzel wird bereits verwendet.");
    EXPECT_EQ(CzanKatalog::Import(u"OW", u"Other", items), 0);
    EXPECT_FALSE(std::filesystem::exists(testsupport::TestHome() + "/CommonLib/Other"));
    // A file left where the new catalogue's data set would go is not overwritten.
    std::filesystem::create_directories(testsupport::TestHome() + "/CommonLib/Left/Mmd");
    std::ofstream(testsupport::TestHome() + "/CommonLib/Left/Mmd/Left.thb") << "keep";
    m_prompts.Answer(IDOK, u"Vor der Anlage des Herstellers muss diese gelöscht werden.");
    EXPECT_EQ(CzanKatalog::Import(u"LE", u"Left", items), 0);
    std::ifstream kept(testsupport::TestHome() + "/CommonLib/Left/Mmd/Left.thb");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
    std::filesystem::remove_all(testsupport::TestHome() + "/CommonLib");
}

TEST_F(Katalog, SearchSetFilterAndCursor)
{
    MakeUserCatalogue();
    CMmdPM& pm = PM();
    ASSERT_TRUE(pm.BuildSearchSet(u"", false));
    ASSERT_EQ(pm.CurrentList().size(), 3u);
    EXPECT_EQ(pm.CurrentList()[0]->ItemNo, u"B-100");
    struct Case
    {
        CMmdFilter filter;
        std::vector<CString> numbers;
    } cases[] = {
        {{u"r-", u"", u"", u"", u""}, {u"R-100", u"R-200"}},
        {{u"", u"rohr dn 2", u"", u"", u""}, {u"R-100", u"R-200"}},
        {{u"", u"", u"form", u"", u""}, {u"B-100"}},
        {{u"", u"", u"", u"41", u""}, {u"B-100", u"R-100", u"R-200"}},
        {{u"", u"", u"", u"42", u""}, {}},
        // The free text is looked for in the full text too.
        {{u"", u"", u"", u"", u"temperguss"}, {u"B-100"}},
        {{u"", u"", u"", u"", u"ROHRE"}, {u"R-100", u"R-200"}},
    };
    for (const Case& c : cases) {
        pm.ApplyFilter(c.filter);
        std::vector<CString> got;
        for (CItemWork* a : pm.CurrentList())
            got.push_back(a->ItemNo);
        EXPECT_EQ(got, c.numbers) << c.filter.ArtNo.ToUtf8() << c.filter.Free.ToUtf8();
    }
    pm.ApplyFilter(CMmdFilter());
    pm.ListDataMoveLast();
    EXPECT_EQ(pm.ListDataGetCurrentRow(), 2);
    pm.ListDataMoveNext();
    EXPECT_EQ(pm.ListDataGetCurrentRow(), -2);
    EXPECT_EQ(pm.ListDataGetBookmark(), -1);
    pm.ListDataMovePrev();
    EXPECT_EQ(pm.ListDataGetCurrentRow(), -2);
    pm.ListDataMoveFirst();
    pm.ListDataMovePrev();
    EXPECT_EQ(pm.ListDataGetCurrentRow(), -1);
    pm.ListDataMoveNext();
    EXPECT_EQ(pm.ListDataGetCurrentRow(), -1);
    pm.Sort(2, true);
    EXPECT_EQ(pm.CurrentList()[0]->ItemNo, u"B-100");
    EXPECT_EQ(pm.CurrentList()[2]->ItemNo, u"R-200");
}

TEST_F(Katalog, SearchHandsOverTheArticlesGivenAQuantityWithTheirTextKind)
{
    MakeUserCatalogue();
    CzanKatalog::SetSearchRunner([](CMmdPM& pm, int mode, const CString&) {
        EXPECT_EQ(mode, 0);
        // The prefix typed in the LV narrows the list.
        EXPECT_EQ(pm.CurrentList().size(), 2u);
        for (CItemWork* a : pm.CurrentList()) {
            a->Quantity = a->ItemNo == u"R-100" ? 3 : 0;
            a->TextChoice = a->ItemNo == u"R-100" ? CItemWork::TT_LONG : CItemWork::TT_NONE;
        }
        // As the dialog's OK does.
        pm.DeliverResult(mode);
        return IDOK;
    });
    CArray<CItemExchange> out;
    EXPECT_EQ(CzanKatalog::Search(u"TW", 1, out, u"R-"), 1);
    ASSERT_EQ(out.GetSize(), 1);
    EXPECT_EQ(out[0].ItemNo, u"R-100");
    EXPECT_EQ(out[0].Description, u"Rohr DN 20\r\nverzinkt, Stahl");
    EXPECT_EQ(out[0].Quantity, 3);
    EXPECT_DOUBLE_EQ(out[0].ListEP, 12.5);
    // The quantities are not left behind for the next search.
    for (auto& a : CzanKatalog::GetManager()->FullSet())
        EXPECT_EQ(a->Quantity, 0);
    // Cancelled: nothing.
    CzanKatalog::SetSearchRunner([](CMmdPM&, int, const CString&) { return IDCANCEL; });
    EXPECT_EQ(CzanKatalog::Search(u"TW", 0, out, CString()), 0);
}

// The text each chosen article hands over is the one of the kind the user gave it ("K" the catalogue's short text,
// "L" its full text), whichever kind the search started with; the dialog shows the same text for each kind.
TEST_F(Katalog, EachChosenArticleHandsOverTheTextOfItsOwnKind)
{
    MakeUserCatalogue();
    for (int defaultKind : {0, 1}) {
        CzanKatalog::SetSearchRunner([](CMmdPM& pm, int mode, const CString&) {
            for (CItemWork* a : pm.CurrentList()) {
                const bool chosen = a->ItemNo == u"R-100" || a->ItemNo == u"B-100";
                a->Quantity = chosen ? 1 : 0;
                a->TextChoice = !chosen                 ? CItemWork::TT_NONE
                                : a->ItemNo == u"R-100" ? CItemWork::TT_SHORT
                                                        : CItemWork::TT_LONG;
            }
            pm.DeliverResult(mode);
            return IDOK;
        });
        CArray<CItemExchange> out;
        ASSERT_EQ(CzanKatalog::Search(u"TW", defaultKind, out, CString()), 2) << defaultKind;
        for (INT_PTR i = 0; i < out.GetSize(); ++i) {
            if (out[i].ItemNo == u"R-100") {
                EXPECT_EQ(out[i].Description, u"Rohr DN 20") << defaultKind;
                EXPECT_EQ(out[i].TextType, GetTextTypeAbbr(CItemWork::TT_SHORT)) << defaultKind;
            } else {
                EXPECT_EQ(out[i].ItemNo, u"B-100");
                EXPECT_EQ(out[i].Description, u"Bogen 90 Grad\r\nTemperguss") << defaultKind;
                EXPECT_EQ(out[i].TextType, GetTextTypeAbbr(CItemWork::TT_LONG)) << defaultKind;
            }
        }
    }
}

TEST_F(Katalog, ADatanormDeliveryThatCannotBeReadMakesNoCatalogueAndSaysSo)
{
    ASSERT_EQ(CzanKatalog::Initialize(nullptr, 0, nullptr), 0);
    m_prompts.Answer(IDOK, u"Geben Sie bitte einen Dateinamen ein.");
    EXPECT_EQ(CzanKatalog::Import_Datanorm(u"DN", u"Lieferant", CString(), false), 0);
    m_prompts.Answer(IDOK, u"wurde nicht gefunden");
    EXPECT_EQ(CzanKatalog::Import_Datanorm(u"DN", u"Lieferant", CString::FromUtf8(m_home + "/missing.001"), false), 0);
    EXPECT_FALSE(std::filesystem::exists(m_home + "/lib/Lieferant"));
    // A readable delivery: the catalogue is made, the maker's (protected), and listed.
    const std::string delivery = m_home + "/ok.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;DN;\r\n"
                                                 "A;N;X1;Kappe;;STK;1;1;250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    EXPECT_EQ(CzanKatalog::Import_Datanorm(u"DN", u"Lieferant", CString::FromUtf8(delivery), false), 1);
    ASSERT_EQ(CzanKatalog::GetHerstellerList().GetSize(), 1);
    EXPECT_EQ(CzanKatalog::GetHerstellerList()[0].m_bProtected, 1);
    CItemWork item;
    ASSERT_EQ(CzanKatalog::GetArtikel(item, u"DN", u"X1"), 1);
    EXPECT_DOUBLE_EQ(item.ListEP, 2.5);
    // Read again only when asked and answered Yes.
    m_prompts.Answer(IDNO, u"Soll die Datei nochmals eingelesen werden?");
    EXPECT_EQ(CzanKatalog::Import_Datanorm(u"DN", u"Lieferant", CString::FromUtf8(delivery), false), 0);
    m_prompts.Answer(IDYES, u"Soll die Datei nochmals eingelesen werden?");
    EXPECT_EQ(CzanKatalog::Import_Datanorm(u"DN", u"Lieferant", CString::FromUtf8(delivery), false), 1);
}

// A new catalogue whose writing fails at any of its writes or renames, made from LV items or from a DATANORM
// delivery, in a new folder or in one that is there without a data set: it is made whole, or the import fails and
// leaves nothing of it (a folder that was there as it was); no registered data set names a file that is missing. Once
// the disk writes again, the same import makes it.
TEST_F(Katalog, ANewCatalogueWhoseWritingFailsIsMadeWholeOrLeavesNothing)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(CzanKatalog::Initialize(nullptr, 0, nullptr), 0);
    const std::string delivery = m_home + "/ok.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;DN;\r\n"
                                                 "A;N;X1;Kappe;;STK;1;1;250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    CArray<CItemExchange> items;
    items.Add(Item(u"X1", u"Kappe", 2.5, u"Teile"));
    // A new manufacturer entered in the dialog of the navigator's "new" (entered once: asked again, it is cancelled).
    static CNewElementInput entered;
    static int asked = 0;
    CKatWindows dialogs{};
    dialogs.NewDocument = [](CMmdPM&) -> CGpDocument* { return nullptr; };
    dialogs.ForgetViews = [] {};
    dialogs.RunNewElement = [](CGpContext&, CNewElementInput& input) {
        input.ManufacturerId = entered.ManufacturerId;
        input.ManufacturerName = entered.ManufacturerName;
        return asked++ == 0 ? IDOK : IDCANCEL;
    };
    const struct
    {
        const char* caller;
        std::function<int(const CString& id, const CString& name)> import;
    } callers[] = {
        {"LV items", [&](const CString& id, const CString& name) { return CzanKatalog::Import(id, name, items); }},
        {"DATANORM",
         [&](const CString& id, const CString& name) {
             return CzanKatalog::Import_Datanorm(id, name, CString::FromUtf8(delivery), false);
         }},
        {"new manufacturer",
         [&](const CString& id, const CString& name) {
             entered.ManufacturerId = id;
             entered.ManufacturerName = name;
             asked = 0;
             CGpContext context;
             context.Add(u"T", u"0");
             context.Add(u"H", u"-1");
             KatSetWindows(&dialogs);
             const int made = CzanKatalog::Insert(context, 0);
             KatSetWindows(nullptr);
             return made;
         }},
    };
    const struct
    {
        AfxFileStep step;
        const char* name;
    } steps[] = {{AfxFileStep::Write, "write"}, {AfxFileStep::Rename, "rename"}};
    const std::string lib = m_home + "/lib";
    int made = 0;
    for (const auto& c : callers)
        for (const auto& s : steps)
            for (const bool existing : {false, true}) {
                bool completed = false;
                for (int n = 1; n < 40 && !completed; ++n) {
                    const std::string name = "Neu " + std::to_string(++made);
                    const CString id = CString::FromUtf8("N" + std::to_string(made));
                    const std::string when = std::string(c.caller) + ", " + s.name + " " + std::to_string(n) +
                                             (existing ? ", folder there" : "");
                    const std::string folder = lib + "/" + name;
                    if (existing) {
                        fs::create_directories(folder);
                        std::ofstream(folder + "/notiz.txt") << "eigen";
                    }
                    AfxFailFileStep(s.step, n, EIO);
                    const int rc = c.import(id, CString::FromUtf8(name));
                    completed = AfxFileStepCount(s.step) < n; // nothing failed: every step of it was tried
                    AfxResetFileSteps();
                    m_prompts.Clear(); // what the failure told is not the matter here
                    const bool whole = fs::is_regular_file(folder + "/desktop.info") &&
                                       fs::is_regular_file(folder + "/Mmd/" + name + ".thb");
                    EXPECT_EQ(rc == 1, whole) << when;
                    if (rc != 1) {
                        EXPECT_EQ(fs::exists(folder), existing) << when;
                        if (existing) {
                            std::vector<std::string> there;
                            for (const fs::directory_entry& e : fs::directory_iterator(folder))
                                there.push_back(e.path().filename().string());
                            EXPECT_EQ(there, std::vector<std::string>{"notiz.txt"}) << when;
                        }
                        EXPECT_EQ(c.import(id, CString::FromUtf8(name)), 1) << when;
                        EXPECT_TRUE(fs::is_regular_file(folder + "/desktop.info")) << when;
                        EXPECT_TRUE(fs::is_regular_file(folder + "/Mmd/" + name + ".thb")) << when;
                    }
                    EXPECT_GE(PM().FindHersteller(id), 0) << when;
                    for (const CString& path : MmdReadDataSetList())
                        EXPECT_TRUE(fs::is_regular_file(path.ToUtf8())) << when << ": " << path.ToUtf8();
                    // The list is written anew with each registration: kept short, the runs stay few.
                    MmdWriteDataSetList({});
                    for (const fs::directory_entry& e : fs::directory_iterator(lib))
                        EXPECT_NE(e.path().filename().string()[0], '.') << when << ": " << e.path();
                }
                EXPECT_TRUE(completed) << c.caller << ", " << s.name;
            }
}

// A delivery of change and delete records only (nothing to file) makes no catalogue, and one that already exists
// stays as it was: the reader names the records it left, the catalogue says in German that nothing was filed.
TEST_F(Katalog, ADatanormDeliveryThatFilesNoArticleMakesNoCatalogue)
{
    ASSERT_EQ(CzanKatalog::Initialize(nullptr, 0, nullptr), 0);
    const std::string changes = m_home + "/aenderung.001";
    std::ofstream(changes, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;DN;\r\n"
                                                "A;A;X1;Kappe;;STK;1;1;250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
                                                "A;L;X2;Stopfen;;STK;1;1;250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    m_prompts.Answer(IDOK, u"nicht übernommen");
    m_prompts.Answer(IDOK, u"enthält keinen Artikel");
    EXPECT_EQ(CzanKatalog::Import_Datanorm(u"DN", u"Lieferant", CString::FromUtf8(changes), false), 0);
    EXPECT_EQ(m_prompts.Pending(), 0u);
    EXPECT_EQ(CzanKatalog::GetHerstellerList().GetSize(), 0) << "an empty catalogue stands among the manufacturers";
    EXPECT_FALSE(std::filesystem::exists(m_home + "/lib/Lieferant/Mmd/Lieferant.thb"));
    EXPECT_TRUE(MmdReadDataSetList().empty());
}

// A goods group without a text of its own (a delivery without "S" records) is shown by the key the delivery gave it
// in every place: the search and the text book's list, an article's data, the navigator's groups.
TEST_F(Katalog, AGoodsGroupWithoutATextIsShownByItsKeyEverywhere)
{
    ASSERT_EQ(CzanKatalog::Initialize(nullptr, 0, nullptr), 0);
    const std::string delivery = m_home + "/dam.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;DN;\r\n"
                                                 "A;N;X1;Kappe;;STK;1;1;250;RG1;Dam;;;;;;;;;;1;;0;;;;;;;\r\n";
    ASSERT_EQ(CzanKatalog::Import_Datanorm(u"DN", u"Lieferant", CString::FromUtf8(delivery), false), 1);
    CMmdPM& pm = PM();
    ASSERT_TRUE(pm.BuildSearchSet(u"DN", true));
    ASSERT_EQ(pm.FullSet().size(), 1u);
    EXPECT_EQ(pm.FullSet()[0]->ItemGroup, u"Dam");
    CItemWork item;
    ASSERT_EQ(CzanKatalog::GetArtikel(item, u"DN", u"X1"), 1);
    EXPECT_EQ(item.ItemGroup, u"Dam");
    CArray<DWORD> keys;
    CStringArray texts;
    pm.GoodsGroups(keys, texts);
    ASSERT_EQ(texts.GetSize(), 1);
    EXPECT_EQ(texts[0], u"Dam");
}

// A catalogue whose data set the user switched off is offered nowhere: not in the search, not for an article
// number typed in the LV; switched on again, it is back.
TEST_F(Katalog, ASwitchedOffDataSetIsOfferedNowhere)
{
    MakeUserCatalogue();
    const std::string delivery = m_home + "/off.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;DN;\r\n"
                                                 "A;N;X1;Kappe;;STK;1;1;250;RG1;HG;;;;;;;;;;1;;0;;;;;;;\r\n";
    ASSERT_EQ(CzanKatalog::Import_Datanorm(u"DN", u"Lieferant", CString::FromUtf8(delivery), false), 1);
    CItemWork item;
    ASSERT_EQ(CzanKatalog::GetArtikel(item, u"DN", u"X1"), 1);
    CMatDatenSatz* set = CMatLibrary::Instance().SetOfHandle(MmdGetDataSetOfHandle(static_cast<MMDHANDLE>(item.ArticleHandle)));
    ASSERT_NE(set, nullptr);
    set->SetActive(false);
    EXPECT_EQ(CzanKatalog::GetArtikel(item, u"DN", u"X1"), 0);
    std::vector<CString> offered;
    CzanKatalog::SetSearchRunner([&](CMmdPM& pm, int, const CString&) {
        for (INT_PTR i = 0; i < pm.GetHerstellerList().GetSize(); ++i)
            offered.push_back(pm.GetHerstellerList()[i].m_strID);
        EXPECT_EQ(pm.CurrentId(), u"TW");
        return IDCANCEL;
    });
    CArray<CItemExchange> out;
    CzanKatalog::Search(u"DN", 0, out, CString());
    EXPECT_EQ(offered, (std::vector<CString>{u"TW"}));
    set->SetActive(true);
    EXPECT_EQ(CzanKatalog::GetArtikel(item, u"DN", u"X1"), 1);
    MmdWriteSwitchedOffList({});
}

// A delivery's catalogue under an ID of two characters, read again from its file: its properties name the file,
// and the protection can be taken off so that the user may change it.
TEST_F(Katalog, ADatanormCatalogueWithAShortIdNamesItsFileAndCanBeMadeWritable)
{
    ASSERT_EQ(CzanKatalog::Initialize(nullptr, 0, nullptr), 0);
    const std::string delivery = m_home + "/tw.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                 "A;N;X1;Kappe;;STK;1;1;250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    ASSERT_EQ(CzanKatalog::Import_Datanorm(u"TW", u"Testwerk", CString::FromUtf8(delivery), false), 1);
    CzanKatalog::Close();
    MmdUnloadAllDataSets();
    ASSERT_EQ(CzanKatalog::Initialize(nullptr, 0, nullptr), 1);
    CMmdPM* pm = CzanKatalog::GetManager();
    ASSERT_NE(pm, nullptr);
    const CString file = pm->GetDataSetPath(u"TW");
    EXPECT_EQ(file.Right(12), u"Testwerk.thb");
    EXPECT_TRUE(std::filesystem::is_regular_file(file.ToUtf8()));
    ASSERT_EQ(pm->GetHerstellerList()[0].m_bProtected, 1);
    EXPECT_EQ(pm->SetProtected(u"TW", 0), 1);
    MmdSaveAndUnlockDataSets(1);
    CzanKatalog::Close();
    MmdUnloadAllDataSets();
    ASSERT_EQ(CzanKatalog::Initialize(nullptr, 0, nullptr), 1);
    EXPECT_EQ(CzanKatalog::GetHerstellerList()[0].m_bProtected, 0);
}

// Articles of a delivery that names no main goods group are the manufacturer's too: the search set and the list
// hold them, and the navigator shows them under a node of their own whose list they are.
TEST_F(Katalog, ArticlesOfNoGoodsGroupAreListedSearchedAndShownUnderANodeOfTheirOwn)
{
    ASSERT_EQ(CzanKatalog::Initialize(nullptr, 0, nullptr), 0);
    const std::string delivery = m_home + "/nogroup.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;DN;\r\n"
                                                 "A;N;G1;Mit Gruppe;;STK;1;1;250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
                                                 "A;N;L1;Lose eins;;STK;1;1;300;RG1;;;;;;;;;;;1;;0;;;;;;;\r\n"
                                                 "A;N;L2;Lose zwei;;STK;1;1;400;RG1;;;;;;;;;;;1;;0;;;;;;;\r\n";
    ASSERT_EQ(CzanKatalog::Import_Datanorm(u"DN", u"Lieferant", CString::FromUtf8(delivery), false), 1);
    CMmdPM& pm = PM();
    auto numbers = [&pm]() {
        std::vector<CString> got;
        for (CItemWork* a : pm.CurrentList())
            got.push_back(a->ItemNo);
        return got;
    };
    ASSERT_TRUE(pm.BuildSearchSet(u"DN", true));
    pm.ApplyFilter(CMmdFilter());
    EXPECT_EQ(numbers(), (std::vector<CString>{u"G1", u"L1", u"L2"}));
    // The search dialog's list, narrowed by a prefix typed in the LV.
    CzanKatalog::SetSearchRunner([&](CMmdPM&, int, const CString&) {
        EXPECT_EQ(numbers(), (std::vector<CString>{u"L1", u"L2"}));
        return IDCANCEL;
    });
    CArray<CItemExchange> out;
    EXPECT_EQ(CzanKatalog::Search(u"DN", 0, out, u"L"), 0);
    // The navigator: the main group and the node of the articles without one, with their counts.
    CGpContext ctx;
    ctx.Add(u"T", u"0");
    ctx.Add(u"H", u"DN");
    CArray<CzanTreeVar> rows;
    ASSERT_EQ(pm.TreeDataGet(rows, ctx), 1);
    ASSERT_EQ(rows.GetSize(), 2);
    EXPECT_EQ(rows[1].m_strText, u"(ohne Warengruppe)");
    EXPECT_EQ(rows[1].m_nData[0], 2);
    EXPECT_EQ(rows[0].m_nData[0], 1);
    // Its list holds them alone; a real group's list holds its own.
    CGpContext node(ctx);
    node.Add(u"W", CMmdPM::kNoGroupId);
    pm.LoadArticleList(node);
    EXPECT_EQ(numbers(), (std::vector<CString>{u"L1", u"L2"}));
    CGpContext group(ctx);
    group.Add(u"W", VariantToString(rows[0].m_varID));
    pm.LoadArticleList(group);
    EXPECT_EQ(numbers(), (std::vector<CString>{u"G1"}));
    // And an article of no group is filled as any other.
    CItemWork item;
    ASSERT_EQ(CzanKatalog::GetArtikel(item, u"DN", u"L2"), 1);
    EXPECT_DOUBLE_EQ(item.ListEP, 4.0);
}

// An imported LV completed from the catalogue: articles it holds get its data where the item has none of its own,
// in titles at the top or below a lot and trade; every item keeps its place, an item of no article keeps all.
TEST_F(Katalog, ArticleDataOfAnImportedProjectKeepsTheItemsOwnDataAndPlace)
{
    MakeUserCatalogue();
    auto item = [](const char16_t* number, const char16_t* text, double ep) {
        CItemExchange i;
        i.Producer = u"TW";
        i.ItemNo = number;
        i.Description = text;
        i.EP = ep;
        i.GP = ep * 2;
        i.Quantity = 2;
        i.Action = u"U";
        i.Position = u"01.02";
        i.OverPositionId = 7;
        i.TextType = GetTextTypeAbbr(CItemWork::TT_SHORT);
        return i;
    };
    CLvProject project;
    CLvStructure title;
    title.Level = 3;
    title.Items.Add(item(u"R-100", u"", 0));          // takes the catalogue's text and price
    title.Items.Add(item(u"B-100", u"Mein Bogen", 4)); // keeps its own text and price
    title.Items.Add(item(u"ZZ-1", u"Fremd", 8));       // no article: left as it is
    CLvStructure trade;
    trade.Level = 2;
    CLvStructure deepTitle;
    deepTitle.Level = 3;
    deepTitle.Items.Add(item(u"R-200", u"", 0));
    trade.Children.Add(deepTitle);
    CLvStructure lot;
    lot.Level = 1;
    lot.Children.Add(trade);
    project.Root.Children.Add(title);
    project.Root.Children.Add(lot);

    CzanKatalog::FillArticleData(&project);

    const CArrayEx<CItemExchange>& items = project.Root.Children[0].Items;
    EXPECT_EQ(items[0].Description, u"Rohr DN 20");
    EXPECT_DOUBLE_EQ(items[0].ListEP, 12.5);
    EXPECT_DOUBLE_EQ(items[0].EP, 12.5);
    EXPECT_EQ(items[0].ItemGroup, u"Rohre");
    EXPECT_EQ(items[1].Description, u"Mein Bogen");
    EXPECT_DOUBLE_EQ(items[1].EP, 4);
    EXPECT_DOUBLE_EQ(items[1].ListEP, 3.2);
    EXPECT_EQ(items[2].Description, u"Fremd");
    EXPECT_DOUBLE_EQ(items[2].EP, 8);
    EXPECT_DOUBLE_EQ(items[2].GP, 16);
    EXPECT_EQ(items[2].Unit, u"");
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        EXPECT_EQ(items[i].Action, u"U") << i;
        EXPECT_EQ(items[i].Position, u"01.02") << i;
        EXPECT_EQ(items[i].OverPositionId, 7) << i;
        EXPECT_EQ(items[i].Quantity, 2) << i;
    }
    const CItemExchange& deep = project.Root.Children[1].Children[0].Children[0].Items[0];
    EXPECT_EQ(deep.Description, u"Rohr DN 25");
    EXPECT_DOUBLE_EQ(deep.EP, 14.75);
}

// An offer file: its articles are offered ticked, completed from the catalogue; what the user leaves ticked comes
// back with its grouping; a file that cannot be read gives -1 without a dialog.
TEST_F(Katalog, OfferFileArticlesAreChosenInTheSearchDialog)
{
    MakeUserCatalogue();
    const std::string path = m_home + "/angebot.asd";
    std::ofstream(path, std::ios::binary) << "ASD\t1\r\n"
                                             "H\t2\tAngebot\r\n"
                                             "N\tLOS\r\nL\tName\tHaus\r\nN\tGEWERK\r\nL\tName\tHeizung\r\n"
                                             "N\tTITEL\r\nL\tName\tRohre\r\nN\tPOSITIONEN\r\n"
                                             "L\t\t1\t4\tTW\tR-100\t0\t\tm\t\r\n"
                                             "L\t\t2\t2\tTW\tB-100\t0\tBogen\tSt\tU\r\n"
                                             "L\t\t3\t1\tXY\tX-1\t0\tFremd\tSt\t\r\n"
                                             "E\r\nE\r\nE\r\nE\r\n";
    int dialogs = 0;
    CzanKatalog::SetSearchRunner([&](CMmdPM& pm, int mode, const CString& title) {
        ++dialogs;
        EXPECT_EQ(mode, 2);
        EXPECT_EQ(title, u"Angebotsdatei importieren");
        EXPECT_EQ(pm.ImportList().size(), 3u);
        for (auto& a : pm.ImportList())
            EXPECT_EQ(a->Selected, 1) << a->ItemNo.ToUtf8();
        pm.ImportList()[2]->Selected = 0;
        pm.DeliverResult(mode);
        return IDOK;
    });
    CArray<CItemExchange> out;
    ASSERT_EQ(CzanKatalog::Import_Pos_ASD(out, CString::FromUtf8(path), CString()), 2);
    ASSERT_EQ(out.GetSize(), 2);
    EXPECT_EQ(out[0].ItemNo, u"R-100");
    EXPECT_EQ(out[0].Description, u"Rohr DN 20\r\nverzinkt, Stahl") << "an empty text takes the catalogue's";
    EXPECT_DOUBLE_EQ(out[0].ListEP, 12.5);
    EXPECT_EQ(out[0].Quantity, 4);
    EXPECT_EQ(out[1].ItemNo, u"B-100");
    EXPECT_EQ(out[1].Action, u"U");
    EXPECT_EQ(out[1].Quantity, 2);

    CzanKatalog::SetSearchRunner([&](CMmdPM&, int, const CString&) { ++dialogs; return IDCANCEL; });
    EXPECT_EQ(CzanKatalog::Import_Pos_ASD(out, CString::FromUtf8(path), CString()), 0);
    m_prompts.Answer(IDOK, u"konnte nicht geöffnet werden");
    EXPECT_EQ(CzanKatalog::Import_Pos_ASD(out, CString::FromUtf8(m_home + "/fehlt.asd"), CString()), -1);
    EXPECT_EQ(dialogs, 2);
}
