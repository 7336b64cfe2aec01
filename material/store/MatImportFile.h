// Reading a delivery file for an import (DATANORM, VDI 3805) whole into memory: only a regular file is taken, and
// only up to a size limit far above real deliveries, so that a device, a pipe or a runaway file cannot fill memory.
#pragma once

#include <cstdint>

#include "afx/CString.h"
#include "hollix/ZanStrUtil.h"

// Registry key and value (HKEY_CURRENT_USER, DWORD, megabytes) of the largest file an import reads.
inline constexpr const char16_t* kMatImportLimitKey = u"Software\\Zanvik GmbH\\MMDIMPORT";
inline constexpr const char16_t* kMatImportLimitValue = u"MaxFileMB";
inline constexpr uint64_t kMatImportLimitDefaultMB = 1024;

// The largest file an import reads, in bytes: the setting above, 1024 MB when it is missing or 0.
uint64_t MatImportLimit();

struct CMatImportText
{
    CString text; // decoded, without a byte-order mark
    zanStrUtil::Encoding encoding = zanStrUtil::Encoding::Cp1252;
};

// Whether the path names a regular file no larger than the limit; false with a user text in problem.
bool MatCheckImportFile(const CString& path, uint64_t limit, CString& problem);
// The text that refuses a file larger than the limit.
CString MatImportTooLarge(const CString& path, uint64_t limit);

// Reads and decodes the file (the character set as zanStrUtil::DetectEncoding decides it for the code page).
// False with a user text in problem when the path names no regular file, the file is larger than the limit or
// cannot be read. The memory taken is a small multiple of the file's size.
bool MatReadImportFile(const CString& path, UINT codePage, CMatImportText& out, CString& problem);
