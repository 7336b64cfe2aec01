// Translation: German texts as they stand, translation keys to their short form, the same text every time.
#include <gtest/gtest.h>

#include "hollix/Translation.h"
#include "win32/Module.h"

TEST(Translation, KeysAndGermanTexts)
{
    // The manager comes from a single shared instance, and the module added for this executable's
    // handle does the translating here.
    CTranslationModule* module = CTranslationManager::GetInstance()->AddModule(GetModuleHandle(nullptr));
    struct Case
    {
        const char16_t* text;
        const char16_t* shown;
        const char16_t* longForm;
    } cases[] = {
        {u"Unbekannter Fehler.", u"Unbekannter Fehler.", u"Unbekannter Fehler."},
        {u"Änderungen übernehmen?", u"Änderungen übernehmen?", u"Änderungen übernehmen?"},
        {u"@K=Kalkulation@K", u"K", u"K=Kalkulation"},
        {u"@F=Frieren@F", u"F", u"F=Frieren"},
        {u"@Blanket@P", u"P", u"Blanket"},
        {u"@Stunde@h", u"h", u"Stunde"},
        {u"@Verpackungseinheit@VE", u"VE", u"Verpackungseinheit"},
        {u"@Nicht angeboten@NA", u"NA", u"Nicht angeboten"},
        {u"@Einheit@Einh.", u"Einh.", u"Einheit"},
        {u"@Kurztext/Langtext@K/L", u"K/L", u"Kurztext/Langtext"},
        {u"@nur lang@", u"nur lang", u"nur lang"},
        {u"%", u"%", u"%"},
        {u"@", u"@", u"@"},
        {u"@kein Schlüssel", u"@kein Schlüssel", u"@kein Schlüssel"},
        {u"Mail: a@b.de", u"Mail: a@b.de", u"Mail: a@b.de"},
        {u"", u"", u""},
    };
    // A text "@long@short" shows its short part and keeps its long part as LongForm; an empty
    // short part, as in "@nur lang@", shows the long part. A text that does not start with "@", or
    // has no second "@", stays unchanged in both forms, as do "" and "%".
    for (const Case& c : cases) {
        EXPECT_EQ(CString(module->TranslateText(c.text)), CString(c.shown)) << CString(c.text).ToUtf8();
        EXPECT_EQ(module->LongForm(c.text), CString(c.longForm)) << CString(c.text).ToUtf8();
    }
    // The stored forms fit the database columns they go into (calculation type: 10 characters, text type: 3).
    EXPECT_LE(CString(module->TranslateText(u"@K=Kalkulation@K")).GetLength(), 10);
    EXPECT_LE(CString(module->TranslateText(u"@K=Kurztext@K")).GetLength(), 3);
    // A null text gives an empty string instead of failing.
    EXPECT_EQ(CString(module->TranslateText(nullptr)), CString());
}

TEST(Translation, SameTextEveryTimeAndStablePointers)
{
    CTranslationManager* manager = CTranslationManager::GetInstance();
    HMODULE self = GetModuleHandle(nullptr);
    // AddModule hands back the existing module for a handle it has already seen, so a repeated
    // call and GetModule both return a, and a handle never added gives nullptr.
    CTranslationModule* a = manager->AddModule(self);
    EXPECT_EQ(manager->AddModule(self), a);
    EXPECT_EQ(manager->GetModule(self), a);
    int other = 0;
    CTranslationModule* b = manager->AddModule(&other);
    EXPECT_NE(a, b);
    EXPECT_EQ(manager->GetModule(reinterpret_cast<HMODULE>(&self)), nullptr);

    // The returned pointer must stay valid and unchanged while a thousand more keys are added to
    // the same module.
    LPCTSTR first = a->TranslateText(u"@K=Kalkulation@K");
    for (int i = 0; i < 1000; ++i) {
        CString key;
        key.Format(u"@Text %d@T%d", i, i);
        a->TranslateText(key); // many more entries must not move the first one
    }
    EXPECT_EQ(a->TranslateText(u"@K=Kalkulation@K"), first);
    EXPECT_EQ(CString(first), CString(u"K"));
    // A second module gives the same short form for the same key.
    EXPECT_EQ(CString(b->TranslateText(u"@K=Kalkulation@K")), CString(first));

    EXPECT_EQ(manager->GetActualLanguage(), CString(u"DE"));
    // The language is stored in upper case. Setting it back to DE afterwards leaves the shared
    // manager as the next test expects to find it.
    EXPECT_TRUE(manager->SetLanguage(u"en"));
    EXPECT_EQ(manager->GetActualLanguage(), CString(u"EN"));
    EXPECT_EQ(CString(a->TranslateText(u"Idealbieter")), CString(u"Idealbieter")); // only German texts exist
    manager->SetLanguage(u"DE");
}
