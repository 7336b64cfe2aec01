// lvtool print: the print of an open LV through a mask into a PDF or a text file.
#pragma once

#include <string>
#include <vector>

#include "afx/CString.h"

class CLVPersistanceManager;

struct PrintRequest
{
    std::string mask;
    std::string pdf;
    std::string text;
    std::vector<std::string> options; // "Name=Value" as the print dialog's options
};

// 0 written; 1 after a message on standard error; 2 for arguments that do not fit.
int PrintLv(CLVPersistanceManager& pm, const CString& document, const PrintRequest& request);

// "lvtool print --help": the print's usage and every option --option sets, on standard output.
int PrintHelp();
