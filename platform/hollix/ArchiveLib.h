// libarchive, loaded at the first archive that is read or written.
//
// libarchive brings in its compressors and libcrypto/libxml2 (some 27,000 relocations); most runs of the tools
// never read or write an archive, so it is no link of our libraries. The calls below have libarchive's names and
// meaning; without the library each of them fails as libarchive fails on a reader or writer it cannot make (null
// archive, ARCHIVE_FATAL), and archive_error_string names the cause.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "win32/LazyLibrary.h"

namespace lazyarchive {

// Holds one function pointer for each libarchive function these wrappers reach, all null until the
// loader binds them. Each field is named after its libarchive function minus the "archive_" and
// "read_" or "write_" parts, except errno_of, which is bound to archive_errno.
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
    int (*errno_of)(struct archive*) = nullptr;
    const char* (*entry_pathname)(struct archive_entry*) = nullptr;
    const char* (*entry_pathname_utf8)(struct archive_entry*) = nullptr;
    mode_t (*entry_filetype)(struct archive_entry*) = nullptr;
    int (*entry_size_is_set)(struct archive_entry*) = nullptr;
    la_int64_t (*entry_size)(struct archive_entry*) = nullptr;
    const char* (*entry_hardlink)(struct archive_entry*) = nullptr;
    mode_t (*entry_perm)(struct archive_entry*) = nullptr;
    struct archive* (*write_new)() = nullptr;
    int (*write_set_format_zip)(struct archive*) = nullptr;
    int (*write_open_fd)(struct archive*, int) = nullptr;
    int (*write_header)(struct archive*, struct archive_entry*) = nullptr;
    la_ssize_t (*write_data)(struct archive*, const void*, size_t) = nullptr;
    int (*write_close)(struct archive*) = nullptr;
    int (*write_free)(struct archive*) = nullptr;
    struct archive_entry* (*entry_new)() = nullptr;
    void (*entry_free)(struct archive_entry*) = nullptr;
    void (*entry_set_pathname)(struct archive_entry*, const char*) = nullptr;
    void (*entry_set_perm)(struct archive_entry*, mode_t) = nullptr;
    void (*entry_set_filetype)(struct archive_entry*, unsigned int) = nullptr;
    void (*entry_set_size)(struct archive_entry*, la_int64_t) = nullptr;
};

// The function-local static is built on the first call, so the library is opened at the first
// archive call and not at program start; C++ initializes such a static once, even when several
// threads call here at the same time. The lambda pairs each field with the exported symbol it is
// bound to.
inline const CLazyLibrary<Api>& Lib()
{
    // The same library name appears in the message of archive_error_string, so a change here needs
    // the same change there.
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
        take(a.errno_of, "archive_errno");
        take(a.entry_pathname, "archive_entry_pathname");
        take(a.entry_pathname_utf8, "archive_entry_pathname_utf8");
        take(a.entry_filetype, "archive_entry_filetype");
        take(a.entry_size_is_set, "archive_entry_size_is_set");
        take(a.entry_size, "archive_entry_size");
        take(a.entry_hardlink, "archive_entry_hardlink");
        take(a.entry_perm, "archive_entry_perm");
        take(a.write_new, "archive_write_new");
        take(a.write_set_format_zip, "archive_write_set_format_zip");
        take(a.write_open_fd, "archive_write_open_fd");
        take(a.write_header, "archive_write_header");
        take(a.write_data, "archive_write_data");
        take(a.write_close, "archive_write_close");
        take(a.write_free, "archive_write_free");
        take(a.entry_new, "archive_entry_new");
        take(a.entry_free, "archive_entry_free");
        take(a.entry_set_pathname, "archive_entry_set_pathname");
        take(a.entry_set_perm, "archive_entry_set_perm");
        take(a.entry_set_filetype, "archive_entry_set_filetype");
        take(a.entry_set_size, "archive_entry_set_size");
    });
    return lib;
}

// Calls on a reader: only a reader the library made reaches them, so the library is there.
inline struct archive* archive_read_new()
{
    // This and archive_write_new are the only ways to a non-null archive, and both test Loaded
    // first. Every other call on an archive therefore either sees null and returns without
    // touching Lib(), or holds an archive the loaded library made.
    return Lib().Loaded() ? Lib()->read_new() : nullptr;
}
inline int archive_read_free(struct archive* a)
{
    // Freeing a null archive returns ARCHIVE_OK, so a caller's cleanup can free whatever
    // archive_read_new returned, even when the library is missing.
    return a ? Lib()->read_free(a) : ARCHIVE_OK;
}
inline int archive_read_support_format_zip(struct archive* a)
{
    // A null archive gives ARCHIVE_FATAL here and in the calls below, so a caller that never
    // checked archive_read_new still takes its usual error path.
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
    // ARCHIVE_FATAL is negative, so a read loop that stops at a result of zero or less also stops
    // on a null archive.
    return a ? Lib()->read_data(a, buf, size) : ARCHIVE_FATAL;
}
inline int archive_read_data_skip(struct archive* a)
{
    return a ? Lib()->data_skip(a) : ARCHIVE_FATAL;
}
inline const char* archive_error_string(struct archive* a)
{
    // For a null archive the text is chosen by Loaded. When the library is missing, a caller whose
    // archive_read_new returned null gets this message. When the library is loaded, null is
    // returned, and a caller that prints the result must handle that.
    if (!a)
        return Lib().Loaded() ? nullptr : "libarchive.so.13 kann nicht geladen werden";
    return Lib()->error_string(a);
}
// The system's error number of the last failure (0 when the failure was none of the system's).
inline int archive_errno(struct archive* a)
{
    // Returns 0 for a null archive, so code that maps the number to a system error finds none.
    return a ? Lib()->errno_of(a) : 0;
}
// Entries come from a reader: the library is loaded.
inline const char* archive_entry_pathname(struct archive_entry* e)
{
    // The entry accessors check neither the entry nor Loaded. They rely on the entry coming from
    // archive_read_next_header, which only succeeds on a reader the loaded library made. A null
    // entry goes straight to libarchive.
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

// Calls on a writer: only a writer the library made reaches them, so the library is there.
inline struct archive* archive_write_new()
{
    // Like archive_read_new, returns null when the library is missing, so the writer calls below
    // end with ARCHIVE_FATAL.
    return Lib().Loaded() ? Lib()->write_new() : nullptr;
}
inline int archive_write_set_format_zip(struct archive* a)
{
    return a ? Lib()->write_set_format_zip(a) : ARCHIVE_FATAL;
}
inline int archive_write_open_fd(struct archive* a, int fd)
{
    return a ? Lib()->write_open_fd(a, fd) : ARCHIVE_FATAL;
}
inline int archive_write_header(struct archive* a, struct archive_entry* e)
{
    return a ? Lib()->write_header(a, e) : ARCHIVE_FATAL;
}
inline la_ssize_t archive_write_data(struct archive* a, const void* buf, size_t size)
{
    return a ? Lib()->write_data(a, buf, size) : ARCHIVE_FATAL;
}
inline int archive_write_close(struct archive* a)
{
    return a ? Lib()->write_close(a) : ARCHIVE_FATAL;
}
inline int archive_write_free(struct archive* a)
{
    // A null writer frees as ARCHIVE_OK, like archive_read_free.
    return a ? Lib()->write_free(a) : ARCHIVE_OK;
}
// A new entry is made only where the library is; the other calls take one it made.
inline struct archive_entry* archive_entry_new()
{
    // Returns null without the library. The setters below call through without testing, so a
    // caller must check this result before setting fields.
    return Lib().Loaded() ? Lib()->entry_new() : nullptr;
}
inline void archive_entry_free(struct archive_entry* e)
{
    // A null entry is skipped, so cleanup can free whatever archive_entry_new returned.
    if (e)
        Lib()->entry_free(e);
}
inline void archive_entry_set_pathname(struct archive_entry* e, const char* name)
{
    Lib()->entry_set_pathname(e, name);
}
inline void archive_entry_set_perm(struct archive_entry* e, mode_t perm)
{
    Lib()->entry_set_perm(e, perm);
}
inline void archive_entry_set_filetype(struct archive_entry* e, unsigned int type)
{
    Lib()->entry_set_filetype(e, type);
}
inline void archive_entry_set_size(struct archive_entry* e, la_int64_t size)
{
    Lib()->entry_set_size(e, size);
}

} // namespace lazyarchive
