// A menu in the current language: every item of every popup, accelerators kept, separators and unknown texts
// left alone.
#include <fstream>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "afxui/CMenu.h"
#include "hollix/Translation.h"

TEST(TranslateMenu, ItemsOfEveryPopupAreShownInTheLanguageWithTheirAccelerators)
{
    const std::string dir = testsupport::MakeTempDir("lang");
    // Each line pairs a German text with its English text, separated by a tab; ScanWordbookFolder
    // is expected to count this one file.
    std::ofstream(dir + "/EN.wbk") << "&Datei\t&File\n&Öffnen...\t&Open...\nZuletzt geöffnet\tRecent files\n"
                                      "Beenden\tExit\n";
    CTranslationManager* m = CTranslationManager::GetInstance();
    ASSERT_EQ(m->ScanWordbookFolder(CString::FromUtf8(dir)), 1);

    CMenu recent;
    recent.CreatePopupMenu();
    recent.AppendMenu(MF_STRING, 300, u"Beenden");
    CMenu file;
    file.CreatePopupMenu();
    // Only the text before the tab is in the wordbook, so the accelerator Strg+O must survive the
    // translation unchanged.
    file.AppendMenu(MF_STRING, 100, u"&Öffnen...\tStrg+O");
    file.AppendMenu(MF_SEPARATOR);
    // The popup is passed as its CMenu address cast to UINT_PTR, which is how MF_POPUP items take
    // their submenu here.
    file.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&recent), u"Zuletzt geöffnet");
    // Unbekannt has no wordbook entry, so this item is expected to keep its text and accelerator.
    file.AppendMenu(MF_STRING, 200, u"Unbekannt\tF9");
    CMenu bar;
    bar.CreateMenu();
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&file), u"&Datei");

    CTranslationModule* module = m->AddModule(reinterpret_cast<HMODULE>(0x7272));
    // The language is still DE at this point, so the menu is expected to come out unchanged.
    module->TranslateMenu(&bar); // German: as it was
    EXPECT_EQ(bar.GetItems()[0].strText, CString(u"&Datei"));
    ASSERT_TRUE(m->SetLanguage(u"EN"));
    module->TranslateMenu(&bar);
    // The texts are checked only after the language is set back, so the translated texts must stay
    // written into the menu items.
    m->SetLanguage(u"DE");
    m->ScanWordbookFolder(CString::FromUtf8(dir + "/none"));

    EXPECT_EQ(bar.GetItems()[0].strText, CString(u"&File"));
    const auto& items = *bar.GetSubItems(0);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].strText, CString(u"&Open...\tStrg+O"));
    // The separator keeps its empty text.
    EXPECT_TRUE(items[1].strText.IsEmpty());
    EXPECT_EQ(items[2].strText, CString(u"Recent files"));
    EXPECT_EQ((*items[2].pSub)[0].strText, CString(u"Exit"));
    EXPECT_EQ(items[3].strText, CString(u"Unbekannt\tF9"));
    EXPECT_EQ(items[0].nID, 100u);
}
