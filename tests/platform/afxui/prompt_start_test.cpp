// Where the file dialogs open: the folder handed in, with the proposed name; a proposed name that is already a
// whole path (as the exchange pages hand the last folder used, joined with a pattern) is not joined again.
#include <gtest/gtest.h>

#include "afxui/QtPromptHandler.h"

TEST(FileDialogStart, TheLastFolderUsedIsWhereTheDialogOpens)
{
    struct Case
    {
        const char16_t* folder;
        const char16_t* name;
        const char* start;
    };
    const Case cases[] = {
        {u"/home/a/Exchange/", u"/home/a/Exchange/*.D83", "/home/a/Exchange/*.D83"},
        {u"/home/a/Exchange", u"angebot.D84", "/home/a/Exchange/angebot.D84"},
        {u"/home/a/Exchange/", u"angebot.D84", "/home/a/Exchange/angebot.D84"},
        {u"/home/a/Exchange", u"", "/home/a/Exchange"},
        {u"", u"/tmp/lv.zlv", "/tmp/lv.zlv"},
        {u"", u"lv.zlv", "lv.zlv"},
    };
    for (const Case& c : cases) {
        CPromptRequest r;
        r.kind = PromptKind::FileOpen;
        r.strInitialDir = c.folder;
        r.strFileName = c.name;
        EXPECT_EQ(CQtPromptHandler::FileDialogStart(r).toStdString(), c.start)
            << CString(c.folder).ToUtf8() << " + " << CString(c.name).ToUtf8();
    }
}
