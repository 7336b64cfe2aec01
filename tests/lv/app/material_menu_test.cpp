// Extras › Materialdaten: the material library's goods basket, article-set choice and DATANORM import reached from
// the program's menu over the registered data sets, and what the program tells when there is nothing to choose.
#include <functional>
#include <string>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "GuiHarness.h"
#include "MatArticleFixture.h"
#include "MatDialogPlayer.h"
#include "TestHome.h"
#include "lv/app/MainFrame.h"
#include "lv/app/Resource.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdRegistry.h"
#include "material/ui/BasketDlg.h"
#include "material/ui/ChooseSetDlg.h"
#include "material/ui/DnImportDlg.h"
#include "material/ui/MatUiResources.h"
#include "uiext/zanStdOut.h"

namespace {

// Tests call Register before Start so the program comes up with the saved data set registered;
// TearDown runs the app's own teardown first and only then unloads the data sets.
class MaterialMenuTest : public AppTest
{
protected:
    // A registered data set of pipes; with sets, a group "Heizungssets" holding the set "Set-Klein".
    void Register(bool withSets)
    {
        // Unloads whatever an earlier step left loaded, so the library holds only the pipe data
        // set built next.
        MmdUnloadAllDataSets();
        const MMDHANDLE handle = matfixture::BuildPipeMaker(testsupport::MakeTempDir("matmenu"));
        if (withSets) {
            MMDTABLE group = MmdCreateTable(nullptr, u"Heizungssets", MK_STRUCT, 1);
            // The leading entry of each definition is the count of field kinds that follow: 2 here
            // (string, integer), 6 for the set below (one float, five integers).
            const DWORD groupDef[] = {2, MK_STRING, MK_INTEGER};
            MmdSetTableStruct(group, groupDef);
            MMDTABLE set = MmdCreateTable(group, u"Set-Klein", MK_STRUCT, 1);
            const DWORD def[] = {6, MK_FLOAT, MK_INTEGER, MK_INTEGER, MK_INTEGER, MK_INTEGER, MK_INTEGER};
            MmdSetTableStruct(set, def);
            // The set's own handle becomes the key of a row in the group: that row names the set
            // "Heizkreis klein" in field 0 and holds 1 in field 1.
            const MMDHANDLE key = MmdGetTableHandle(set);
            MmdAddKey(group, key);
            MmdSetString(u"Heizkreis klein", group, key, 0, 0);
            MmdSetInt(1, group, key, 0, 1);
            int order = 1;
            // Two article rows: R20 with quantity 2, order 1 and the ASF_DEFAULT flag in field 2;
            // V1 with quantity 1, order 2 and no flag.
            for (const auto& [article, quantity] : {std::pair{u"R20", 2.0f}, std::pair{u"V1", 1.0f}}) {
                const MMDHANDLE a = matfixture::Article(article);
                MmdSetFloat(quantity, set, a, 0, 0);
                MmdSetValue(0, set, a, 0, 1);
                MmdSetValue(order == 1 ? DWORD(ASF_DEFAULT) : DWORD(0), set, a, 0, 2);
                MmdSetValue(0, set, a, 0, 3);
                // Post-increment: the first article gets order 1, the second order 2.
                MmdSetValue(static_cast<DWORD>(order++), set, a, 0, 4);
                MmdSetValue(0, set, a, 0, 5);
            }
        }
        // Saves the set to its file, keeps the path, unloads everything and writes a list holding
        // only that path, so the tests see the set as saved and registered in the list.
        CMatDatenSatz* set = CMatLibrary::Instance().SetOfHandle(handle);
        // On failure the set's own error text is printed.
        ASSERT_TRUE(set->SaveFile()) << set->m_strError.ToUtf8();
        const CString path = set->m_strPath;
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({path});
    }
    void TearDown() override
    {
        AppTest::TearDown();
        MmdUnloadAllDataSets();
    }
    // The menu item of a command and the titles of the menus above it.
    static bool Find(const QList<QAction*>& actions, UINT nID, QStringList& path, QString& text)
    {
        // Depth-first walk: path holds the titles of the submenus entered so far, and removeLast
        // drops a title again when its submenu does not hold the command, e.g. Warenkorb yields
        // {"E&xtras", "&Materialdaten"}.
        for (QAction* a : actions) {
            if (a->menu() != nullptr) {
                path.append(a->text());
                if (Find(a->menu()->actions(), nID, path, text))
                    return true;
                path.removeLast();
            } else if (!a->isSeparator() && a->data().toUInt() == nID) {
                text = a->text();
                return true;
            }
        }
        return false;
    }
    // When the command is not found, text stays empty and every pushed title has been removed
    // again, so both parts come back empty.
    static std::pair<QString, QStringList> MenuPath(QWidget* frame, UINT nID)
    {
        QStringList path;
        QString text;
        Find(frame->findChild<QMenuBar*>()->actions(), nID, path, text);
        return {text, path};
    }
    static CString LastOutput()
    {
        CzanStdOut* out = CzanStdOut::GetStdOut();
        // The output view's last line, or an empty string when there is no output view or it has
        // no lines.
        return out != nullptr && out->GetLineCount() > 0 ? out->GetLine(out->GetLineCount() - 1) : CString();
    }
};

} // namespace

TEST_F(MaterialMenuTest, EachEntryOpensItsWindowOverTheRegisteredDataSets)
{
    Register(true);
    ASSERT_TRUE(Start());
    struct Case {
        UINT id;
        const char* text;
        // Checks the opened dialog and returns the result it ends with.
        std::function<int(CDialog*)> play;
    };
    CString output;
    const Case cases[] = {
        {ID_MAT_BASKET, "&Warenkorb...",
         [](CDialog* d) {
             // The plain basket must be a CWarenkorbDlg but not a CWarenkorbDlgEx, which has its
             // own menu entry below.
             EXPECT_TRUE(dynamic_cast<CWarenkorbDlg*>(d) != nullptr && dynamic_cast<CWarenkorbDlgEx*>(d) == nullptr);
             testgui::Shot(d, "lvapp_mat_basket");
             return IDCANCEL;
         }},
        {ID_MAT_BASKET_EX, "Warenkorb mit &Katalog...",
         [](CDialog* d) {
             EXPECT_NE(dynamic_cast<CWarenkorbDlgEx*>(d), nullptr);
             testgui::Shot(d, "lvapp_mat_basket_ex");
             return IDCANCEL;
         }},
        {ID_MAT_CHOOSE_SET, "Artikel&set wählen...",
         [](CDialog* d) {
             auto* dlg = dynamic_cast<CChooseSetDlg*>(d);
             EXPECT_NE(dlg, nullptr);
             if (dlg == nullptr)
                 return IDCANCEL;
             // Exactly one set is offered: Set-Klein from the registered data set.
             EXPECT_EQ(dlg->Sets().GetCount(), 1) << "the set of the registered data set";
             dlg->Sets().SetCurSel(0);
             // Sends LBN_SELCHANGE as the list box would, so the dialog reacts to the selection as
             // to a user's; IDOK then ends it with that choice.
             dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MAT_LIST, LBN_SELCHANGE),
                              reinterpret_cast<LPARAM>(dlg->Sets().m_hWnd));
             testgui::Pump();
             testgui::Shot(d, "lvapp_mat_choose_set");
             return IDOK;
         }},
        {ID_MAT_DATANORM, "&DATANORM einlesen...",
         [](CDialog* d) {
             auto* dlg = dynamic_cast<CDnImport*>(d);
             EXPECT_NE(dlg, nullptr);
             if (dlg != nullptr) {
                 EXPECT_EQ(dlg->DataSets().GetCount(), 1);
                 testgui::Shot(d, "lvapp_mat_datanorm");
             }
             return IDCANCEL;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [text, titles] = MenuPath(testgui::Widget(Frame()), c.id);
        EXPECT_EQ(text.toStdString(), c.text);
        EXPECT_EQ(titles, (QStringList{"E&xtras", "&Materialdaten"}));
        // A fresh player for each case, so runs counts only the dialog opened by this case's menu
        // entry.
        CDialogPlayer player;
        player.play = c.play;
        Menu(c.id); // fails when the entry is missing or disabled
        EXPECT_EQ(player.runs, 1) << "the window did not open";
    }
    // The chosen set is told in the output view with its lines.
    const CString last = LastOutput();
    // V1, the second article of Set-Klein, must show in the last output line.
    EXPECT_TRUE(last.Find(u"V1") >= 0) << last.ToUtf8();
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

// With no article sets registered, the choice is answered by a message and no dialog opens.
TEST_F(MaterialMenuTest, WithoutArticleSetsTheSetChoiceSaysSoAndOpensNothing)
{
    Register(false);
    ASSERT_TRUE(Start());
    // Registers the expected message with its answer; Pending falling to 0 below shows that it was
    // asked.
    m_prompts->Answer(IDOK, u"Kein Materialdatensatz enthält Artikelsets.");
    CDialogPlayer player;
    Menu(ID_MAT_CHOOSE_SET);
    EXPECT_EQ(player.runs, 0);
    EXPECT_EQ(m_prompts->Pending(), 0u);
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

// Every entry of the menus Projekt and Extras is reached by a key of its own: each text has a mnemonic, and no two
// entries of one menu share its letter.
TEST_F(MaterialMenuTest, EveryEntryOfProjektAndExtrasHasAMnemonicOfItsOwn)
{
    ASSERT_TRUE(Start());
    QMenuBar* bar = testgui::Widget(Frame())->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    int menus = 0;
    for (QAction* top : bar->actions()) {
        // Titles are compared with their '&' removed, so "E&xtras" matches "Extras".
        const QString title = QString(top->text()).remove(QLatin1Char('&'));
        if (top->menu() == nullptr || (title != QStringLiteral("Projekt") && title != QStringLiteral("Extras")))
            continue;
        ++menus;
        QSet<QChar> keys;
        for (QAction* a : top->menu()->actions()) {
            if (a->isSeparator())
                continue;
            // Only the text before a tab counts; a shortcut follows it.
            const QString text = a->text().section(QLatin1Char('\t'), 0, 0);
            // The first '&' marks the mnemonic; it needs a character after it, e.g.
            // "&Warenkorb..." gives at 0 and key 'w'.
            const int at = text.indexOf(QLatin1Char('&'));
            EXPECT_TRUE(at >= 0 && at + 1 < text.size()) << title.toStdString() << ": " << text.toStdString();
            if (at < 0 || at + 1 >= text.size())
                continue;
            // Lower-cased so 'W' and 'w' count as the same key.
            const QChar key = text.at(at + 1).toLower();
            EXPECT_FALSE(keys.contains(key)) << title.toStdString() << ": " << text.toStdString() << " shares its key";
            keys.insert(key);
        }
    }
    // Both Projekt and Extras must have been found.
    EXPECT_EQ(menus, 2);
}
