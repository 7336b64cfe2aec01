// The project management's interface: the project folder of a document (its own folder or one above), and the
// project's sections and attributes.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "hollix/ProjektSchnittstelle.h"
#include "hollix/TreeNode.h"

namespace fs = std::filesystem;

// The temporary folder gets a project folder Halle with the document three levels below it, and a
// folder Ohne that holds no project file at first.
TEST(ProjectInterface, TheNearestProjectFolderAboveADocumentAndItsData)
{
    const fs::path root = testsupport::MakeTempDir("projects");
    fs::create_directories(root / "Halle" / "LVs" / "2026");
    fs::create_directories(root / "Ohne");
    CNode project(u"PROJEKT");
    project.AddChild(u"PROJEKTDATEN")->AddLeaf(u"PRNR", u"P-17");
    project.AddChild(u"Firmenadresse")->AddLeaf(u"NAME", u"Muster GmbH");
    // The project file is written into Halle, which is two folders above the document's folder
    // 2026.
    ASSERT_TRUE(project.WriteToFile(CString::FromUtf8((root / "Halle" / "projekt.PRJ").string())));

    const CString lv = CString::FromUtf8((root / "Halle" / "LVs" / "2026" / "a.zlv").string());
    // With 1 the search also climbs above the document's own folder, and it stops at Halle. The
    // result carries a trailing slash.
    const CString folder = CProjektSchnittstelle::getProjPath(lv, 1);
    EXPECT_EQ(folder, CString::FromUtf8((root / "Halle").string()) + u"/");
    // The folder 2026 holds no project file, so a search that may not climb gives an empty path.
    EXPECT_TRUE(CProjektSchnittstelle::getProjPath(lv, 0).IsEmpty()) << "only the document's own folder";
    // With the default argument, a document whose folder has no project file above it yields an
    // empty path, and so does an empty document path.
    EXPECT_TRUE(CProjektSchnittstelle::getProjPath(CString::FromUtf8((root / "Ohne" / "b.zlv").string())).IsEmpty());
    EXPECT_TRUE(CProjektSchnittstelle::getProjPath(CString()).IsEmpty());

    const auto data = CProjektSchnittstelle::getAdressDaten(folder);
    ASSERT_TRUE(data);
    CString value;
    ASSERT_NE(data->findChild(u"PROJEKTDATEN"), nullptr);
    // The section written as Firmenadresse is found as FIRMENADRESSE, and the key prnr finds PRNR,
    // so names are expected to match without regard to case.
    EXPECT_TRUE(data->findChild(u"PROJEKTDATEN")->getAttribute(u"prnr", value));
    EXPECT_EQ(value, CString(u"P-17"));
    ASSERT_NE(data->findChild(u"FIRMENADRESSE"), nullptr);
    EXPECT_EQ(data->findChild(u"BAUHERRADRESSE"), nullptr);
    EXPECT_FALSE(data->findChild(u"PROJEKTDATEN")->getAttribute(u"ORT", value));

    // A project file whose content is not a tree yields nothing, and so does a folder that does
    // not exist.
    std::ofstream(root / "Ohne" / "Projekt.prj") << "no tree";
    EXPECT_FALSE(CProjektSchnittstelle::getAdressDaten(CString::FromUtf8((root / "Ohne").string())));
    EXPECT_FALSE(CProjektSchnittstelle::getAdressDaten(CString::FromUtf8((root / "nirgends").string())));
}
