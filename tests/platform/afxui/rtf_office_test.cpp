// The RTF codec against a real word processor (LibreOffice Writer, headless): RTF it writes reads correctly,
// and the RTF we write opens there with the same text, bold and italic words and paragraphs.
// Skipped where soffice is not installed.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

#include "OfficeProfile.h"
#include "TestHome.h"
#include "afxui/RtfDocument.h"
#include "win32/QtString.h"
#include "win32/RtfText.h"

namespace {

// Locates soffice and skips every test when it is missing; m_dir, under the test home, holds both
// the input files and soffice's output.
class RtfOffice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (m_soffice.isEmpty())
            GTEST_SKIP() << "soffice (libreoffice-writer-nogui) is not installed";
        m_dir = QString::fromStdString(testsupport::TestHome()) + QStringLiteral("/office");
        QDir().mkpath(m_dir);
    }

    // Converts a file in m_dir; the result's path, or empty (with the program's output) on failure.
    QString Convert(const QString& file, const QString& format, const QStringList& extra = {})
    {
        QProcess p;
        // -env:UserInstallation points soffice at a profile under m_dir instead of the user's own
        // profile.
        const std::string profile = testsupport::OfficeProfile(m_dir.toStdString() + "/profile");
        QStringList args{QStringLiteral("-env:UserInstallation=") + QString::fromStdString(profile),
                         QStringLiteral("--headless"), QStringLiteral("--norestore")};
        args << extra << QStringLiteral("--convert-to") << format << QStringLiteral("--outdir") << m_dir
             << m_dir + u'/' + file;
        p.start(m_soffice, args);
        // Waits up to 300000 ms (five minutes); soffice is killed if it is still running after
        // that.
        if (!p.waitForFinished(300000)) {
            p.kill();
            ADD_FAILURE() << "soffice did not finish";
            return {};
        }
        // soffice names its output after the input's name before the first dot and the format's
        // part before the first colon: "ours.rtf" with "html:XHTML Writer File:UTF8" gives
        // m_dir/ours.html.
        const QString out = m_dir + u'/' + file.section(u'.', 0, 0) + u'.' + format.section(u':', 0, 0);
        if (!QFile::exists(out)) {
            ADD_FAILURE() << "soffice wrote nothing: " << p.readAllStandardOutput().toStdString()
                          << p.readAllStandardError().toStdString();
            return {};
        }
        return out;
    }

    // A failed ASSERT_TRUE here returns only from Write, and the test goes on; the file is closed
    // when f goes out of scope.
    void Write(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_dir + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QString m_soffice;
    QString m_dir;
};

// Converts text to UTF-8 so it can be compared with the UTF-8 literals in the expectations.
std::string U8(const std::u16string& s)
{
    return CString(s).ToUtf8();
}

// Joins the text of every run whose format passes pred, across all paragraphs and with no
// separator; if only "Kessel" is bold, the result is "Kessel".
std::u16string Where(const CRtfText& t, bool (*pred)(const CRtfCharFormat&))
{
    std::u16string out;
    for (const auto& p : t.Paragraphs)
        for (const auto& r : p.Runs)
            if (pred(r.Format))
                out += r.Text;
    return out;
}

TEST_F(RtfOffice, RtfOfTheWordProcessorReadsCorrectly)
{
    // The HTML holds bold, italic and underlined words, a red centred paragraph and a two-item
    // list, so each of these must come back through soffice's RTF.
    Write(QStringLiteral("made.html"),
          QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>"
                         "<p>Vortext für die Heizung: <b>Kessel</b> und <i>Speicher</i>, <u>unten</u>, "
                         "20 m² à 5 € – Ω</p>"
                         "<p align=\"center\"><font color=\"#ff0000\">rot zentriert</font></p>"
                         "<ul><li>Punkt eins</li><li>Punkt zwei</li></ul><p>Ende</p></body></html>")
              .toUtf8());
    const QString rtfPath =
        Convert(QStringLiteral("made.html"), QStringLiteral("rtf"), {QStringLiteral("--infilter=HTML (StarWriter)")});
    ASSERT_FALSE(rtfPath.isEmpty());
    QFile f(rtfPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    const CRtfText t = RtfRead(std::string_view(rtf.constData(), static_cast<size_t>(rtf.size())));
    EXPECT_TRUE(t.Complete);

    // Empty paragraphs are left out, so only the five that have text are counted.
    std::vector<std::string> paras;
    for (const auto& p : t.Paragraphs)
        if (!p.Text().empty())
            paras.push_back(U8(p.Text()));
    ASSERT_EQ(paras.size(), 5u) << rtf.toStdString();
    EXPECT_EQ(paras[0], "Vortext für die Heizung: Kessel und Speicher, unten, 20 m² à 5 € – Ω");
    EXPECT_EQ(paras[1], "rot zentriert");
    EXPECT_EQ(paras[2], "Punkt eins");
    EXPECT_EQ(paras[3], "Punkt zwei");
    EXPECT_EQ(paras[4], "Ende");
    EXPECT_EQ(U8(Where(t, [](const CRtfCharFormat& c) { return c.Bold; })), "Kessel");
    EXPECT_EQ(U8(Where(t, [](const CRtfCharFormat& c) { return c.Italic; })), "Speicher");
    EXPECT_EQ(U8(Where(t, [](const CRtfCharFormat& c) { return c.Underline; })), "unten");
    // #ff0000 (red) is expected as 0x0000FF, which means red sits in the low byte of Color.
    EXPECT_EQ(U8(Where(t, [](const CRtfCharFormat& c) { return c.Color == 0x0000FF; })), "rot zentriert");
    for (const auto& p : t.Paragraphs) {
        const std::string text = U8(p.Text());
        if (text == "rot zentriert") {
            EXPECT_EQ(p.Align, RtfAlign::Center);
        }
        // rfind with start 0 is a test for the "Punkt" prefix.
        if (text.rfind("Punkt", 0) == 0) {
            EXPECT_TRUE(p.Bullet) << text;
        }
        if (text == "Ende") {
            EXPECT_FALSE(p.Bullet);
        }
    }
}

TEST_F(RtfOffice, OurRtfOpensInTheWordProcessor)
{
    // Every run derives from base (Arial, 10 pt), which is also passed to WriteRtfFrom.
    QTextCharFormat base;
    base.setFontFamilies({QStringLiteral("Arial")});
    base.setFontPointSize(10);
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("Grüße aus der Ausschreibung: "), base);
    QTextCharFormat bold = base;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("fett"), bold);
    c.insertText(QStringLiteral(" und "), base);
    QTextCharFormat italic = base;
    italic.setFontItalic(true);
    c.insertText(QStringLiteral("kursiv"), italic);
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centre, base);
    // Braces and the backslash are RTF control characters, so this paragraph only comes back
    // unchanged if the writer escapes them.
    c.insertText(QStringLiteral("20 m² für 5 € – Ω {Klammer} \\"), base);
    c.insertBlock(QTextBlockFormat(), base);
    c.insertText(QStringLiteral("Ende"), base);
    Write(QStringLiteral("ours.rtf"), QByteArray::fromStdString(WriteRtfFrom(doc, base)));

    // The RTF is converted to UTF-8 XHTML and read back through QTextDocument's HTML import, so
    // the check does not depend on our own RTF reader.
    const QString htmlPath = Convert(QStringLiteral("ours.rtf"), QStringLiteral("html:XHTML Writer File:UTF8"));
    ASSERT_FALSE(htmlPath.isEmpty());
    QFile f(htmlPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QTextDocument back;
    back.setHtml(QString::fromUtf8(f.readAll()));
    const CRtfText t = DocumentToRtfText(back);
    std::vector<std::string> paras;
    for (const auto& p : t.Paragraphs)
        if (!p.Text().empty())
            paras.push_back(U8(p.Text()));
    // Three paragraphs are expected: the mixed-format one, the centred one with special
    // characters, and "Ende".
    ASSERT_EQ(paras.size(), 3u);
    EXPECT_EQ(paras[0], "Grüße aus der Ausschreibung: fett und kursiv");
    EXPECT_EQ(paras[1], "20 m² für 5 € – Ω {Klammer} \\");
    EXPECT_EQ(paras[2], "Ende");
    EXPECT_EQ(U8(Where(t, [](const CRtfCharFormat& x) { return x.Bold; })), "fett");
    EXPECT_EQ(U8(Where(t, [](const CRtfCharFormat& x) { return x.Italic; })), "kursiv");
}

}  // namespace
