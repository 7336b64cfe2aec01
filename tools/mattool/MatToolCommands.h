// The commands of mattool: each family of commands lists its own, main dispatches by name.
#pragma once
#include <string>
#include <vector>

struct MatToolCommand
{
    const char* name;
    const char* usage; // the arguments, as the usage text shows them
    const char* what;  // what the command does, for the usage text
    int minArgs;       // arguments after the command name
    int maxArgs;       // -1: any number
    int (*run)(const std::vector<std::string>& args);
};

std::vector<MatToolCommand> StoreCommands();
std::vector<MatToolCommand> VdiCommands();
std::vector<MatToolCommand> TextBookCommands();
std::vector<MatToolCommand> LibraryCommands();

// A wrong call of the command name: what was wrong (the wrong number of arguments unless said), then the command's
// usage, on standard error; exit status 2.
int MatToolRefuseCall(const char* name, const std::string& what = std::string());

// Makes a new empty data set current; the material store is otherwise untouched.
void MatToolNewDataSet();
// Opens a data-set file and makes it current; false (with a message on stderr) when it cannot be read.
bool MatToolOpenDataSet(const std::string& path);
