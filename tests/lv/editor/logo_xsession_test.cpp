// The company logo in the real program on a real X server: its path typed into Konfiguration › "Druckbild". A file
// that is no picture is refused with its name and why (the box closes on Return, the sheet stays open); a PNG typed
// is taken, and the LV printed into a PDF through Ctrl+P carries it on every page with a head, the signature page
// included, at least 5 mm inside the sheet's edges (pdfimages lists the pictures, pdftoppm draws the pages).
// Controls are found by what they are; skipped where the X driver cannot run.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"

namespace {

namespace fs = std::filesystem;

class LogoXSession : public XProgramTest
{
};

const char* const kLogoSheetOpen = "key alt+x\nkey Down\nkey Down\nkey Return\n@ACTIVE:^Konfiguration@\n";
const char* const kLogoField = "win=Konfiguration id=3258";
const char* const kLogoRefusal = "class=QLabel text~='Das Firmenlogo .* wird nicht übernommen'";

// The pages of the PDF that carry a picture (pdfimages -list).
std::set<int> PagesWithPictures(const std::string& pdf, std::string& out)
{
    std::set<int> pages;
    if (testsupport::RunCommand("pdfimages -list '" + pdf + "' 2>&1", out) != 0)
        return pages;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream row(line);
        std::string page, num, type;
        if (row >> page >> num >> type && type == "image")
            pages.insert(std::stoi(page));
    }
    return pages;
}

TEST_F(LogoXSession, ATypedLogoPathIsCheckedTakenAndPrintedInsideTheSheet)
{
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "no X driver here";
    std::string out;
    if (testsupport::RunCommand("pdfimages -v 2>&1 && pdftoppm -v 2>&1", out) != 0)
        GTEST_SKIP() << "pdfimages or pdftoppm is not there";
    m_lv = MakeLv("logo.zlv", 1, 1, 2, 6);
#ifdef TENVARO_PROGRAM
    // The program's print masks, as the build made them beside it.
    fs::copy(fs::path(TENVARO_PROGRAM).parent_path() / "PrintLayouts", (m_strProgram + u"PrintLayouts").ToUtf8(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
#endif
    const std::string dir = testsupport::GuiShotsDir(testsupport::MakeTempDir("xlogo"));
    fs::create_directories(dir);
    const std::string notPicture = dir + "/logo.txt";
    std::ofstream(notPicture) << "kein Bild\n";
    const std::string logo = dir + "/firmenlogo.png";
    QImage image(600, 120, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(QString::fromStdString(logo)));
    const std::string pdf = dir + "/lv.pdf";
    fs::remove(pdf);

    const std::string steps =
        std::string("waitwin zlv 120\n@ACTIVE:zlv - @\n") + kLogoSheetOpen + "click kind=tab item=Druckbild\nclick " +
        kLogoField + "\nkey ctrl+a\ntype " + notPicture + "\nclick win=Konfiguration id=1\nwaitfor " + kLogoRefusal +
        " text~='" + notPicture + "'\nshot logo_1_refused\nkey Return\ngone " + kLogoRefusal + "\nwaitfor " +
        kLogoField + "\nclick " + kLogoField + "\nkey ctrl+a\ntype " + logo +
        "\nshot logo_2_typed\n"
        "click win=Konfiguration id=1\n@ACTIVE:zlv@\n"
        // Ctrl+P, the LV's own mask, into a PDF.
        "key ctrl+p\n@ACTIVE:^Drucken Einstellungen@\nclick kind=item item=Leistungsverzeichnis\n"
        "waitfor kind=item item=Leistungsverzeichnis selected=1\nshot logo_3_print_dialog\nkey Return\n@ACTIVE:PDF@\n"
        "type " +
        pdf + "\nkey Return\nsh for i in $(seq 150); do [ -s '" + pdf +
        "' ] && exit 0; sleep 0.2; done; exit 1\n@FOCUS:zlv@\n@ACTIVE:zlv@\nkey alt+d\nkey b\nwaitfor "
        "class=QPushButton text=Nein\nclick class=QPushButton text=Nein\n@ENDED@\n";
    const int rc = Run(steps, dir);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;

    const std::set<int> pictures = PagesWithPictures(pdf, out);
    ASSERT_FALSE(pictures.empty()) << out;
    ASSERT_EQ(testsupport::RunCommand("pdftotext -layout '" + pdf + "' - 2>&1", out), 0) << out;
    std::istringstream sheets(out);
    int page = 0;
    for (std::string sheet; std::getline(sheets, sheet, '\f');) {
        if (sheet.find_first_not_of(" \n") == std::string::npos)
            continue;
        ++page;
        // A page with a head: a numbered page, or the signature page at the end.
        if (sheet.find("Seite") != std::string::npos || sheet.find("Unterschrift") != std::string::npos ||
            sheet.find("Vertragsbedingungen") != std::string::npos ||
            sheet.find("Vorbemerkungen") != std::string::npos) {
            EXPECT_TRUE(pictures.count(page)) << "page " << page << " has a head but no logo:\n" << sheet;
        }
    }
    EXPECT_GT(page, 2);
    for (int p : pictures) {
        const std::string stem = dir + "/lv-page-" + std::to_string(p);
        ASSERT_EQ(testsupport::RunCommand("pdftoppm -r 100 -png -singlefile -f " + std::to_string(p) + " -l " +
                                              std::to_string(p) + " '" + pdf + "' '" + stem + "' 2>&1",
                                          out),
                  0)
            << out;
        const QImage sheet(QString::fromStdString(stem + ".png"));
        ASSERT_FALSE(sheet.isNull());
        int top = sheet.height(), left = sheet.width(), right = -1, bottom = -1;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x) {
                const QColor c = sheet.pixelColor(x, y);
                if (c.blue() > 100 && c.red() < 40 && c.green() < 40) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        ASSERT_GE(right, 0) << "page " << p;
        const double mm = 25.4 / 100.0;
        EXPECT_GE(top * mm, 5.0) << "page " << p;
        EXPECT_GE(left * mm, 5.0) << "page " << p;
        EXPECT_GE((sheet.width() - 1 - right) * mm, 5.0) << "page " << p;
        EXPECT_GE((sheet.height() - 1 - bottom) * mm, 5.0) << "page " << p;
    }
}

} // namespace
