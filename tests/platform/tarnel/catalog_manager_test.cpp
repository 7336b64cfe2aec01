// The catalogue manager: catalogue folders found by their info file below the "CommonLib" folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestHome.h"
#include "afx/CArray.h"
#include "hollix/RegUtil.h"
#include "tarnel/CatalogManager.h"

namespace {

void Write(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Info(const std::string& content, const std::string& id, const std::string& file)
{
    return "TREE\t1\r\nN\tZanvikInfoFile\r\nL\tContent\t" + content + "\r\nL\tCatalogInternalName\t" + id +
           "\r\nL\tCatalogDisplayName\tName " + id + "\r\nL\tTHB_MmdFile\t" + file + "\r\nE\r\n";
}

class CatalogManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = testsupport::MakeTempDir("commonlib");
        CRegUtil::WriteProfileStringLMachine(CRegUtil::getEnvKeyName(false), u"CommonLib",
                                             CString::FromUtf8(m_root));
    }
    void TearDown() override
    {
        zanCatalogManager::release();
        zanCatalogManager::setLoader(nullptr);
    }
    std::string m_root;
};

} // namespace

TEST_F(CatalogManager, FindsTheCatalogueFoldersAndPicksThemByContent)
{
    Write(m_root + "/Beta/desktop.info", Info("THB", "BETA", "Mmd\\Beta.thb"));
    Write(m_root + "/alpha/DESKTOP.INFO", Info("THB", "ALFA", "Mmd/alpha.thb"));
    Write(m_root + "/Other/desktop.info", Info("PIC", "PICS", "x.pic"));
    Write(m_root + "/NoInfo/readme.txt", "nothing");
    Write(m_root + "/Broken/desktop.info", "this is no tree file\r\n");
    Write(m_root + "/WrongTop/desktop.info", "TREE\t1\r\nN\tSomething\r\nE\r\n");
    CStringArray none;
    ASSERT_TRUE(zanCatalogManager::init(u"desktop.info", u"INT", none));
    const auto thb = zanCatalogManager::getCatalogList(u"THB");
    ASSERT_EQ(thb.size(), 2u);
    // In folder-name order regardless of case, the info file's name matched regardless of case.
    EXPECT_EQ(thb[0]->getInternalName(), u"ALFA");
    EXPECT_EQ(thb[1]->getInternalName(), u"BETA");
    EXPECT_EQ(thb[1]->getDisplayName(), u"Name BETA");
    // A backslash in the relative path is a folder separator.
    ASSERT_EQ(thb[1]->getFiles(u"THB_MmdFile").size(), 1u);
    EXPECT_EQ(thb[1]->getFiles(u"THB_MmdFile")[0], CString::FromUtf8(m_root + "/Beta/Mmd/Beta.thb"));
    EXPECT_EQ(zanCatalogManager::getCatalogList(u"pic").size(), 1u);
    EXPECT_EQ(zanCatalogManager::getCatalogList(CString()).size(), 3u);
    // The two unreadable info files are named, the folder without one is not.
    const auto problems = zanCatalogManager::getProblems();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].Find(u"Broken"), -1);
    EXPECT_NE(problems[1].Find(u"ZanvikInfoFile"), -1);
}

TEST_F(CatalogManager, DataSetFilesOutsideTheCatalogueFolderAreNotHandedOn)
{
    Write(m_root + "/Cat/Mmd/cat.thb", "x");
    Write(m_root + "/secret.thb", "x");
    Write(m_root + "/Cat/desktop.info",
          "TREE\t1\r\nN\tZanvikInfoFile\r\nL\tContent\tTHB\r\nL\tTHB_MmdFile\tMmd/cat.thb\r\n"
          "L\tTHB_MmdFile\t../secret.thb\r\nL\tTHB_MmdFile\t/etc/passwd\r\nL\tTHB_MmdFile\tMmd/missing.thb\r\n"
          "N\tMore\r\nL\tTHB_MmdFile\tmmd/CAT.THB\r\nE\r\nE\r\n");
    CStringArray none;
    ASSERT_TRUE(zanCatalogManager::init(u"desktop.info", u"INT", none));
    const auto list = zanCatalogManager::getCatalogList(u"THB");
    ASSERT_EQ(list.size(), 1u);
    std::vector<CString> loaded;
    // Without a loader nothing can be loaded.
    EXPECT_FALSE(zanCatalogManager::ensureMMDLoaded(*list[0], u"THB"));
    zanCatalogManager::setLoader([&](const CString& path) {
        loaded.push_back(path);
        return true;
    });
    EXPECT_TRUE(zanCatalogManager::ensureMMDLoaded(*list[0], u"THB"));
    // The file itself and its leaf one node down (its case resolved); never "..", an absolute path or a missing
    // file.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], CString::FromUtf8(m_root + "/Cat/Mmd/cat.thb"));
    EXPECT_EQ(loaded[1], CString::FromUtf8(m_root + "/Cat/Mmd/cat.thb"));
}

TEST_F(CatalogManager, WithoutTheSettingTheFolderIsTheUsersOwn)
{
    CRegUtil::WriteProfileStringLMachine(CRegUtil::getEnvKeyName(false), u"CommonLib", CString());
    bool set = true;
    const CString folder = zanCatalogManager::getCommonLibFolder(&set);
    EXPECT_FALSE(set);
    EXPECT_EQ(folder, CString::FromUtf8(testsupport::TestHome() + "/CommonLib"));
    // A missing folder holds no catalogues and is no failure.
    CStringArray none;
    EXPECT_TRUE(zanCatalogManager::init(u"desktop.info", u"INT", none));
    EXPECT_TRUE(zanCatalogManager::getCatalogList(u"THB").empty());
}
