// The fixed order of the setup's steps: installations, region, licence agreement, target folders, the run.
// A skipped step keeps the result of the step before it, so "back" keeps stepping back past skipped pages.
#pragma once

#include <vector>

// Page results.
constexpr int SETUP_CANCEL = 2;
constexpr int SETUP_BACK = 1200;
constexpr int SETUP_NEXT = 1204;

// What the sequence runs: the pages (windows, or scripted in tests) and the run.
class ISetupSteps
{
public:
    virtual ~ISetupSteps() = default;
    // The installations page; its result.
    virtual int ShowInstallationsPage() = 0;
    // After the installations page (or in its place when it is skipped): the installation order and the checks
    // of products that need a host; the result given (1204 goes on).
    virtual int AfterInstallationsPage(int pageResult) = 0;
    virtual int ChooseRegion(int previousResult) = 0;
    virtual int ShowLicensePage() = 0;
    virtual int ShowTargetDirsPage() = 0;
    virtual int PrepareAndRun() = 0;
};

class SetupSequence
{
public:
    static SetupSequence& Get();
    int PageResult = SETUP_NEXT;

    // Runs the steps until one cancels or the run ends. Returns the last result.
    int RunPageSequence(ISetupSteps& steps);
    // The steps that ran, in order (1 installations ... 5 run; negative: skipped), for tracing.
    std::vector<int> trace;
};
