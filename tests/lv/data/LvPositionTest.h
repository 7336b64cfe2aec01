// Common ground of the position tests: a generated LV opened through the manager, contexts of a title for the
// project and for a bidder, and queries read back as text.
#pragma once

#include <memory>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "dao/CDaoDatabase.h"
#include "framework/GpContext.h"
#include "lv/data/LVPersistanceManager.h"

class LvPositionTest : public LvTest
{
protected:
    // Title 3 (1.1.1) holds positions 1 to 14: 1 ordinary, 2 a parent of 3 and 4 (kind U), 5 to 11 the kinds A,
    // B, C, D, E, H, M, 12 a text position, 13 kind F, 14 a surcharge on the title. Numbers 1..11 (text position
    // and sub-positions without). With bidders, the LV is locked unless unlock is set.
    void Open(const LvFixtureSpec& spec, bool unlock = true)
    {
        const CString path = PathOf("pos.zlv");
        ASSERT_TRUE(LvFixtureCreate(path, spec));
        pm = std::make_unique<CLVPersistanceManager>();
        pm->Init(nullptr);
        ASSERT_EQ(1, pm->OpenWorkspace(path));
        if (unlock)
            pm->UpdateProjectFlags(0);
    }
    static LvFixtureSpec Spec(int tenderers = 0, int positions = 14)
    {
        LvFixtureSpec spec;
        spec.tenderers = tenderers;
        spec.positionsPerTitle = positions;
        return spec;
    }
    static CGpContext TitleCtx(long title = 3, long tenderer = 0)
    {
        CGpContext ctx;
        ctx.Add(tenderer ? u"O" : u"P", CString::Formatted(u"%ld", tenderer));
        ctx.Add(u"L", u"1");
        ctx.Add(u"G", u"2");
        ctx.Add(u"T", CString::Formatted(u"%ld", title));
        ctx.m_nChangedNameLevel = 3;
        return ctx;
    }
    CDaoDatabase& Db() { return *pm->GetDatabase(); }
    void Exec(const CString& sql) { Db().Execute(sql, dbFailOnError); }
    CString Row(const CString& sql) { return LvTestRow(Db(), sql); }
    CString Col(const CString& sql) { return LvTestColumn(Db(), sql); }
    // A position's columns, for "nothing changed" checks.
    CString PositionRow(long id) { return Row(CString::Formatted(u"SELECT * FROM Position WHERE POS_ID = %ld", id)); }

    std::unique_ptr<CLVPersistanceManager> pm;
};
