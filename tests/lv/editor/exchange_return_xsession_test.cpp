// Return on the import page of the real program on a real X server (the project's X driver; TENVARO_XTEST_PROGRAM
// names another program to run instead of the built one): a GAEB file's name typed, Tab (the header fills in, the
// keyboard moves on to "..."), Return presses "..." and opens the file dialog; back from it with Escape and on a
// radio of the page, Return is OK and imports the file into a new LV. Ending the program then asks to save that LV
// by the name its window shows, "Unbenannt". Controls are found by what they are; skipped where the driver or its X
// server cannot be had.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"
#include "exchange/ui/ExchangeUiIds.h"

namespace {

namespace fs = std::filesystem;

class ExchangeReturnXSession : public XProgramTest
{
};

TEST_F(ExchangeReturnXSession, ReturnPressesTheBrowseButtonAndIsOkElsewhereOnTheImportPage)
{
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "no X driver here";
    m_lv = MakeLv("vorher.zlv", 1, 1, 1, 1);
    const std::string out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xreturn"));
    fs::create_directories(out);
    const std::string gaeb = out + "/Schule.d83";
    fs::copy_file(testsupport::SourceDir() + "/tests/exchange/formats/fixtures/titles.d83", gaeb,
                  fs::copy_options::overwrite_existing);
    const std::string fileName = xc::ExchangeControl("Import", IDC_EX_FILENAME);
    const std::string browse = xc::ExchangeControl("Import", IDC_EX_BROWSE);
    const std::string steps =
        "waitwin zlv 120\n@ACTIVE:zlv - @\nclick kind=menu item=Datei\nclick kind=menu item=Import...\n"
        "waitwin ^Import 30\nclick " + xc::ExchangeType("Import", "GAEB") + "\nclick " + fileName +
        "\nkey ctrl+a\ntype " + gaeb + "\nkey Tab\n"
        // The header read from the typed name, the keyboard on "...": Return opens the file dialog.
        "waitfor " + xc::ExchangeControl("Import", IDC_GAEB_LV) + " text~=Grundschule\nwaitfor " + browse +
        " focus=1\nshot return_1_on_browse\nkey Return\nwaitwin 'GAEB importieren' 30\nshot return_2_file_dialog\n"
        "key Escape\nnowin 'GAEB importieren'\nwaitfor " + browse + " focus=1\n"
        // On the page's D83 radio, Return is OK: the file becomes a new LV.
        "click win=Import class=QRadioButton text=D83\nwaitfor win=Import class=QRadioButton text=D83 focus=1\n"
        "key Return\nnowin ^Import\nwaitwin ^Unbenannt 60\n"
        "waitfor kind=node item~=Grundschule timeout=60\nshot return_3_imported\n"
        // Ending asks to save the new LV by the name its window shows.
        "click kind=menu item=Datei\nclick kind=menu item=Beenden\n"
        "waitfor class=QLabel text='Änderungen in Unbenannt speichern?'\nshot return_4_save_question\n"
        "click class=QPushButton text=Nein\n@ENDED@\n";
    const int rc = Run(steps, out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    EXPECT_TRUE(fs::exists(out + "/return_2_file_dialog.png"));
}

} // namespace
