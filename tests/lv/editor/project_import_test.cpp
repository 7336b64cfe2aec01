// Taking over the project's data: the LV's project is found through the project management's file, its sections
// fill the project row and the addresses; an LV of no project, or a broken project file, is said so.
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "comm/Utils/DaoUtils.h"
#include "hollix/TreeNode.h"
#include "lv/app/Resource.h"
#include "lv/data/LVPersistanceManager.h"
#include "win32/PathUtil.h"

namespace {

// Reads one field of the first row that matches; any variant that is not a BSTR, such as a number
// or a null, comes back as an empty CString.
CString Text(CDaoDatabase* db, const char16_t* field, const char16_t* table, const char16_t* where)
{
    const COleVariant v = DaoLookup(db, field, table, where);
    return v.vt == VT_BSTR ? CString(v.bstrVal) : CString();
}

} // namespace

TEST_F(EditorTest, ProjectDataComeFromTheProjectOfTheLvsFolder)
{
    const CString path = MakeLv("projekt.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    CDaoDatabase* db = PM()->GetDatabase();
    // The planner's name is captured before importing, because the project file written below has
    // no planner section and that row must stay as it was.
    const CString plannerBefore = Text(db, u"ADR_Name", u"Address", u"ADR_ID = 'PL'");

    // No project file sits beside the LV yet, so the import must raise exactly one prompt saying
    // the LV belongs to no project.
    Menu(ID_PROJECT_DATA_IMPORT);
    ASSERT_EQ(m_prompts->Count(), 1u);
    EXPECT_GE(m_prompts->Texts()[0].Find(u"keinem Projekt zugeordnet"), 0);

    // The project file in the LV's folder.
    CNode project(u"PROJEKT");
    CNode* data = project.AddChild(u"PROJEKTDATEN");
    data->AddLeaf(u"PRNR", u"P-17");
    // The "&n" in this value is stored as a line break, "Neubau\r\nHalle 2", as checked below.
    data->AddLeaf(u"PR", u"Neubau&nHalle 2");
    data->AddLeaf(u"PRNAME", u"Halle O'Neill");
    CNode* firm = project.AddChild(u"FIRMENADRESSE");
    firm->AddLeaf(u"NAME", u"Muster GmbH");
    firm->AddLeaf(u"ORT", u"Köln");
    // The quote, semicolons and dashes must reach ADR_SearchTerm verbatim, like the apostrophe in
    // PRNAME.
    firm->AddLeaf(u"SUCH", u"x'; DELETE FROM Address; --");
    const CString parent = PathFolderOf(path);
    ASSERT_TRUE(project.WriteToFile(PathJoin(parent, u"Projekt.prj")));
    // The earlier prompt is cleared so that the zero count below refers to the second import only.
    m_prompts->Clear();
    Menu(ID_PROJECT_DATA_IMPORT);
    EXPECT_EQ(m_prompts->Count(), 0u) << (m_prompts->Count() ? m_prompts->Texts()[0].ToUtf8() : "");
    EXPECT_EQ(Text(db, u"PRJ_ProjectNo", u"Project", u"1 = 1"), CString(u"P-17"));
    EXPECT_EQ(Text(db, u"PRJ_BuildingProject", u"Project", u"1 = 1"), CString(u"Neubau\r\nHalle 2"));
    EXPECT_EQ(Text(db, u"PRJ_Name", u"Project", u"1 = 1"), CString(u"Halle O'Neill"));
    EXPECT_EQ(Text(db, u"ADR_Name", u"Address", u"ADR_ID = 'AN'"), CString(u"Muster GmbH"));
    EXPECT_EQ(Text(db, u"ADR_City", u"Address", u"ADR_ID = 'AN'"), CString(u"Köln"));
    EXPECT_EQ(Text(db, u"ADR_SearchTerm", u"Address", u"ADR_ID = 'AN'"), CString(u"x'; DELETE FROM Address; --"));
    EXPECT_EQ(Text(db, u"ADR_Name", u"Address", u"ADR_ID = 'PL'"), plannerBefore) << "sections not given stay";
    EXPECT_TRUE(PM()->IsModified());

    // A project file that cannot be read.
    std::ofstream(PathJoin(parent, u"Projekt.prj").ToUtf8()) << "kein Baum";
    // The file now holds plain text that is not a node tree, so the import must report its
    // address-data error.
    Menu(ID_PROJECT_DATA_IMPORT);
    ASSERT_EQ(m_prompts->Count(), 1u);
    EXPECT_GE(m_prompts->Texts()[0].Find(u"Beim Importieren der Adressdaten ist ein Fehler aufgetreten."), 0);
    // The project file is removed again, leaving the LV's folder as it was before this test.
    std::remove(PathJoin(parent, u"Projekt.prj").ToUtf8().c_str());
}
