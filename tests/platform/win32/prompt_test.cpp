// Prompt service: default answers without a person, scripted answers, the log and unexpected prompts.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "win32/PromptService.h"

TEST(PromptService, HeadlessAnswerIsTheDefaultButton)
{
    struct Case
    {
        unsigned int style;
        int expected;
    } cases[] = {
        {MB_OK | MB_ICONERROR, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        int answer = CPromptService::Instance().MessageBox(u"Frage?", u"Titel", c.style);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.expected) << "style " << c.style;
        EXPECT_NE(err.find("Titel: Frage?"), std::string::npos) << err;
    }
    // A line as the program's own lines are: its name first, no kind in brackets, the title not said twice.
    testing::internal::CaptureStderr();
    CPromptService::Instance().MessageBox(u"Fehlender Parameter 'Manufacturer' !", u"Fehlender Parameter", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": Fehlender Parameter 'Manufacturer' !\n");
    // A text over several lines (and paragraphs) is one line of the program's, its name first.
    testing::internal::CaptureStderr();
    CPromptService::Instance().MessageBox(u"Keine Schreibrechte im Verzeichnis:\r\n/opt/tenvaro \n\nBitte als root starten.\n",
                                          u"", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) +
                  ": Keine Schreibrechte im Verzeichnis: /opt/tenvaro Bitte als root starten.\n");
    // Nobody can choose a file: the dialog is cancelled.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CPromptService::Instance().FileDialog(true, u"Öffnen", u"", u"LV (*.zlv)|*.zlv||").IsEmpty());
    testing::internal::GetCapturedStderr();
}

TEST(PromptService, ScriptAnswersInOrderAndLogsEverything)
{
    CPromptScript script;
    script.Answer(IDNO, u"speichern").AnswerPath(u"/tmp/x.zlv").Answer(IDCANCEL);

    EXPECT_EQ(PromptMessageBox(u"Änderungen speichern?", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(CPromptService::Instance().FileDialog(false, u"Speichern", u"neu.zlv", u"LV|*.zlv||", u"zlv"),
              CString(u"/tmp/x.zlv"));
    EXPECT_EQ(CPromptService::Instance().MessageBox(u"Weiter?", u"", MB_OKCANCEL), IDCANCEL);

    ASSERT_EQ(script.Count(), 3u);
    std::vector<CPromptRequest> shown = script.Shown();
    EXPECT_EQ(shown[0].strCaption, CString(u"Tenvaro")); // no caption given: the application's title
    EXPECT_EQ(shown[0].nStyle, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(shown[1].kind, PromptKind::FileSave);
    EXPECT_EQ(shown[1].strFileName, CString(u"neu.zlv"));
    EXPECT_EQ(shown[1].strDefExt, CString(u"zlv"));
    EXPECT_EQ(script.Texts().size(), 2u);
    EXPECT_TRUE(script.Unexpected().empty());
    EXPECT_EQ(script.Pending(), 0u);
}

TEST(PromptService, UnmatchedPromptsAreRecordedAndGetTheDefault)
{
    CPromptScript script;
    script.Answer(IDYES, u"löschen");
    // A box whose text does not match the queued answer is unexpected; the queued answer stays for later.
    EXPECT_EQ(PromptMessageBox(u"Datei fehlt.", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(PromptMessageBox(u"Position löschen?", MB_YESNO | MB_DEFBUTTON2), IDYES);
    // Nothing queued any more.
    EXPECT_EQ(PromptMessageBox(u"Wirklich?", MB_YESNO | MB_DEFBUTTON2), IDNO);
    ASSERT_EQ(script.Unexpected().size(), 2u);
    EXPECT_EQ(script.Unexpected()[0].strText, CString(u"Datei fehlt."));
    EXPECT_EQ(script.Unexpected()[1].strText, CString(u"Wirklich?"));
}

TEST(PromptService, ScriptsNestAndRestoreTheHandler)
{
    IPromptHandler* before = CPromptService::Instance().GetHandler();
    {
        CPromptScript outer;
        {
            CPromptScript inner;
            inner.AnswerWith(PromptKind::Custom, CPromptAnswer{IDOK, u"Los 1", {}}, u"CLVNewNode");
            CPromptRequest request;
            request.kind = PromptKind::Custom;
            request.strId = u"CLVNewNode";
            CPromptAnswer answer = CPromptService::Instance().Ask(request);
            EXPECT_EQ(answer.nResult, IDOK);
            EXPECT_EQ(answer.strPath, CString(u"Los 1"));
        }
        EXPECT_EQ(CPromptService::Instance().GetHandler(), &outer);
        EXPECT_EQ(outer.Count(), 0u);
    }
    EXPECT_EQ(CPromptService::Instance().GetHandler(), before);
}
