// ASD files as LVs: the import builds a new project from an ASD file's header fields and node tree; the
// order-list export writes an LV's order list as an ASD file of the same shape (docs/asd-format.md).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exchange/model/LvProject.h"

class CAsdFormat;
class CNode;

class AsdIO
{
public:
    AsdIO() = delete;

    // Reads the file into a new project handed out in project (the caller deletes it). topLevel 1 builds
    // lots, trades and titles, 2 trades and titles, 3 titles only; shortText 1 marks the positions' texts as
    // short texts, 0 as long texts. 1 when read; 0 (and nothing handed out) when the file cannot be read.
    // silent: no message box; the problems of the last read stay in LastProblems either way.
    static int ReadFromFile(const CString& path, CLvProject*& project, int topLevel, int shortText, int silent = 0);
    // The same from a read file; always 1.
    static int BuildProject(const CAsdFormat& asd, CLvProject*& project, int topLevel, int shortText);

    // Producer codes mapped to the producers of this installation: MappingFile, loaded on the first read while the
    // map is empty. Tests load their own.
    static std::map<CString, CString>& ProducerMapping();
    static void LoadProducerMapping(const CString& path);
    // The user's "Asd/asdmapping.ini" (kept with his settings, below TENVARO_HOME), which the program writes; and
    // the one read: the user's when it is there, else the installation's default in the program's data folder.
    static CString UserMappingFile();
    static CString MappingFile();

    static std::vector<CString>& LastProblems();
};

// Writes the order list in data (a CLvProject whose first top structure is the order list's title) as an ASD
// file. 1 when written (always 1 with quiet set); 0 otherwise, with a message unless quiet.
int WriteOrderListAsd(const CString& path, CzanExchangeData* data, int quiet);
// The bytes of that file: the header and the order list's nodes, written straight as lines (the same as
// CAsdFormat::WriteToBytes gives for WriteAsdHeader and BuildOrderListNodes).
std::string BuildOrderListBytes(const CLvProject& project);
// The steps of the writer as a CAsdFormat.
void WriteAsdHeader(const CLvProject& project, CAsdFormat& asd);
// false when the first top structure is no title: the file then carries only the header.
bool BuildOrderListNodes(const CLvProject& project, std::vector<std::unique_ptr<CNode>>& nodes);
void WriteOrderListPositions(const CLvStructure& title, CNode* titleNode);
