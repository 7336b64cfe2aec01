// libarchive, loaded at the first archive that is read.
//
// libarchive brings in its compressors and libcrypto/libxml2 (some 27,000 relocations); most runs of the tools
// never read an archive, so it is no link of our libraries. The calls below have libarchive's names and meaning;
// without the library each of them fails as libarchive fails on a reader it cannot make (null reader, ARCHIVE_FATAL),
// and archive_error_string names the cause.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "win32/LazyLibrary.h"

namespace lazyarchive {

struct Api
{
    struct archive* (*read_new)() = nullptr;
    int (*read_free)(struct archive*) = nullptr;
    int (*support_format_zip)(struct archive*) = nullptr;
    int (*support_format_cab)(struct archive*) = nullptr;
    int (*open_filename)(struct archive*, const char*, size_t) = nullptr;
    int (*open_memory)(struct archive*, const void*, size_t) = nullptr;
    int (*next_header)(struct archive*, struct archive_entry**) = nullptr;
    la_ssize_t (*read_data)(struct archive*, void*, size_t) = nullptr;
    int (*data_skip)(struct archive*) = nullptr;
    const char* (*error_string)(struct archive*) = nullptr;
    const char* (*entry_pathname)(struct archive_entry*) = nullptr;
    const char* (*entry_pathname_utf8)(struct archive_entry*) = nullptr;
    mode_t (*entry_filetype)(struct archive_entry*) = nullptr;
    int (*entry_size_is_set)(struct archive_entry*) = nullptr;
    la_int64_t (*entry_size)(struct archive_entry*) = nullptr;
    const char* (*entry_hardlink)(struct archive_entry*) = nullptr;
    mode_t (*entry_perm)(struct archive_entry*) = nullptr;
};

inline const CLazyLibrary<Api>& Lib()
{
    static const CLazyLibrary<Api> lib("libarchive.so.13", [](CLazyBinder& take, Api& a) {
        take(a.read_new, "archive_read_new");
        take(a.read_free, "archive_read_free");
        take(a.support_format_zip, "archive_read_support_format_zip");
        take(a.support_format_cab, "archive_read_support_format_cab");
        take(a.open_filename, "archive_read_open_filename");
        take(a.open_memory, "archive_read_open_memory");
        take(a.next_header, "archive_read_next_header");
        take(a.read_data, "archive_read_data");
        take(a.data_skip, "archive_read_data_skip");
        take(a.error_string, "archive_error_string");
        take(a.entry_pathname, "archive_entry_pathname");
        take(a.entry_pathname_utf8, "archive_entry_pathname_utf8");
        take(a.entry_filetype, "archive_entry_filetype");
        take(a.entry_size_is_set, "archive_entry_size_is_set");
        take(a.entry_size, "archive_entry_size");
        take(a.entry_hardlink, "archive_entry_hardlink");
        take(a.entry_perm, "archive_entry_perm");
    });
    return lib;
}

// Calls on a reader: only a reader the library made reaches them, so the library is there.
inline struct archive* archive_read_new()
{
    return Lib().Loaded() ? Lib()->read_new() : nullptr;
}
inline int archive_read_free(struct archive* a)
{
    return a ? Lib()->read_free(a) : ARCHIVE_OK;
}
inline int archive_read_support_format_zip(struct archive* a)
{
    return a ? Lib()->support_format_zip(a) : ARCHIVE_FATAL;
}
inline int archive_read_support_format_cab(struct archive* a)
{
    return a ? Lib()->support_format_cab(a) : ARCHIVE_FATAL;
}
inline int archive_read_open_filename(struct archive* a, const char* file, size_t block)
{
    return a ? Lib()->open_filename(a, file, block) : ARCHIVE_FATAL;
}
inline int archive_read_open_memory(struct archive* a, const void* buf, size_t size)
{
    return a ? Lib()->open_memory(a, buf, size) : ARCHIVE_FATAL;
}
inline int archive_read_next_header(struct archive* a, struct archive_entry** entry)
{
    return a ? Lib()->next_header(a, entry) : ARCHIVE_FATAL;
}
inline la_ssize_t archive_read_data(struct archive* a, void* buf, size_t size)
{
    return a ? Lib()->read_data(a, buf, size) : ARCHIVE_FATAL;
}
inline int archive_read_data_skip(struct archive* a)
{
    return a ? Lib()->data_skip(a) : ARCHIVE_FATAL;
}
inline const char* archive_error_string(struct archive* a)
{
    if (!a)
        return Lib().Loaded() ? nullptr : "libarchive.so.13 kann nicht geladen werden";
    return Lib()->error_string(a);
}
// Entries come from a reader: the library is loaded.
inline const char* archive_entry_pathname(struct archive_entry* e)
{
    return Lib()->entry_pathname(e);
}
inline const char* archive_entry_pathname_utf8(struct archive_entry* e)
{
    return Lib()->entry_pathname_utf8(e);
}
inline mode_t archive_entry_filetype(struct archive_entry* e)
{
    return Lib()->entry_filetype(e);
}
inline int archive_entry_size_is_set(struct archive_entry* e)
{
    return Lib()->entry_size_is_set(e);
}
inline la_int64_t archive_entry_size(struct archive_entry* e)
{
    return Lib()->entry_size(e);
}
inline const char* archive_entry_hardlink(struct archive_entry* e)
{
    return Lib()->entry_hardlink(e);
}
inline mode_t archive_entry_perm(struct archive_entry* e)
{
    return Lib()->entry_perm(e);
}

} // namespace lazyarchive
