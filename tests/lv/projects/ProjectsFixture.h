// LV files for the project-tool tests: one small LV made by the persistence manager, copied and given the
// project data of each test file through a connection of its own.
#pragma once

#include <string>
#include <utility>

#include "afx/CString.h"

struct LvProjectData
{
    LvProjectData(std::string n = {}, double amount = 0, std::string b = {}, std::string d = {})
        : name(std::move(n)), net(amount), builder(std::move(b)), date(std::move(d))
    {
    }
    std::string name;
    double net = 0;
    std::string builder;    // search term of the builder address ("BH")
    std::string date;       // "YYYY-MM-DD", empty for none
    long offerNr = -1;      // -1: the column is left as it is
    std::string projectNo;
};

// A small LV (one title of positions) made once per test folder; its path.
std::string LvTemplate(const std::string& folder);
// A copy of the template at path with the project data set; the folders on the way are made.
void MakeLv(const std::string& templ, const std::string& path, const LvProjectData& data);
// Runs SQL on a file through the SQLite library (as another program would), and one value of a query.
void SqlOn(const std::string& path, const std::string& sql);
std::string SqlValue(const std::string& path, const std::string& sql);
