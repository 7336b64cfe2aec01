// The common runtime's starter of the spreadsheet application.
#pragma once

#include "afx/AfxTypes.h"

class _Application;

class CMSExcel2k
{
public:
    // Starts the spreadsheet application into app (its automation object); FALSE when it cannot be started.
    static BOOL RunMSExcel(_Application& app);
};
