// The page sequence: each step stores its result; 2 ends, 1200 goes back a step, anything else goes on.
#include "setup/SetupSequence.h"

#include "setup/SetupData.h"

SetupSequence& SetupSequence::Get()
{
    // A function-local static: built on the first call, and every later call returns the same
    // sequence with its PageResult and trace.
    static SetupSequence sequence;
    return sequence;
}

int SetupSequence::RunPageSequence(ISetupSteps& steps)
{
    SetupData& data = SetupData::Get();
    int step = 0;
    trace.clear();
    while (true) {
        // PageResult is not reset by this method, so the first step of a later run starts from the
        // last run's result. A skipped step keeps the previous result: BACK (1200) from step 3
        // into a skipped step 2 leaves 1200, so the sequence steps back again to step 1.
        int result = PageResult;
        bool skipped = false;
        switch (step) {
        case 0:
            if (data.packagesMode || data.silent) {
                skipped = true;
                // With no installations page, the checks after it still run, as if the page had
                // answered NEXT (1204).
                result = steps.AfterInstallationsPage(SETUP_NEXT);
            } else {
                result = steps.ShowInstallationsPage();
                if (result == SETUP_NEXT)
                    result = steps.AfterInstallationsPage(result);
            }
            break;
        case 1:
            result = steps.ChooseRegion(PageResult);
            break;
        case 2:
            if (data.debug || data.silent || !data.AnyOrderedOwnInstaller())
                skipped = true;
            else
                result = steps.ShowLicensePage();
            break;
        case 3:
            if (data.silent || !data.AnyOrderedOwnInstaller())
                skipped = true;
            else
                result = steps.ShowTargetDirsPage();
            break;
        default:
            result = steps.PrepareAndRun();
            break;
        }
        // Steps 0 to 4 are traced as 1 to 5. Skipped steps are negated, so a skipped licence page
        // is -3.
        trace.push_back(skipped ? -(step + 1) : step + 1);
        PageResult = result;
        if (result == SETUP_CANCEL)
            return result;
        if (step == 4) {
            // Without pages nobody could mend what sent the run back: a silent run ends there.
            if (result == SETUP_BACK && !data.silent) {
                step = 0;
                continue;
            }
            return result;
        }
        if (result == SETUP_BACK) {
            // A silent run has no page before step 0 to return to, so going back ends it.
            if (step == 0 && data.silent)
                return result;
            // Outside a silent run, going back from step 0 stays at step 0 and shows the
            // installations page again.
            step = step > 0 ? step - 1 : 0;
        } else {
            ++step;
        }
    }
}
