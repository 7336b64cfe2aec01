// libxlsxwriter, loaded at the first workbook that is saved.
//
// libxlsxwriter brings in libcrypto and minizip (some 22,000 relocations); most runs of the tools and of the program
// never save a workbook, so it is no link of this library. The calls below have libxlsxwriter's names and meaning;
// without the library workbook_new_opt gives no workbook (Loaded() says why), and every other call needs one.
#pragma once

#include <xlsxwriter.h>

#include <utility>

#include "win32/LazyLibrary.h"

namespace lazyxlsx {

#define TV_XLSX_CALLS(X)                                                                                              \
    X(workbook_new_opt) X(workbook_add_format) X(workbook_add_worksheet) X(workbook_close)                             \
    X(format_set_bold) X(format_set_italic) X(format_set_text_wrap) X(format_set_font_size) X(format_set_font_name)    \
    X(format_set_font_color) X(format_set_pattern) X(format_set_bg_color) X(format_set_top) X(format_set_bottom)       \
    X(format_set_left) X(format_set_right) X(format_set_align) X(format_set_num_format) X(worksheet_set_column)        \
    X(worksheet_set_header) X(worksheet_print_area) X(worksheet_set_landscape) X(worksheet_activate)                   \
    X(worksheet_set_row) X(worksheet_write_number) X(worksheet_write_blank) X(worksheet_write_string)                  \
    X(worksheet_write_formula_num) X(worksheet_write_formula)

struct Api
{
#define TV_XLSX_POINTER(name) decltype(&::name) name = nullptr;
    TV_XLSX_CALLS(TV_XLSX_POINTER)
#undef TV_XLSX_POINTER
};

inline const CLazyLibrary<Api>& Lib()
{
    static const CLazyLibrary<Api> lib("libxlsxwriter.so.4", [](CLazyBinder& take, Api& a) {
#define TV_XLSX_TAKE(name) take(a.name, #name);
        TV_XLSX_CALLS(TV_XLSX_TAKE)
#undef TV_XLSX_TAKE
    });
    return lib;
}

inline bool Loaded()
{
    return Lib().Loaded();
}

// The first call of a save: no workbook without the library.
inline lxw_workbook* workbook_new_opt(const char* file, lxw_workbook_options* options)
{
    return Loaded() ? Lib()->workbook_new_opt(file, options) : nullptr;
}

// The other calls work on a workbook (or on what it made): the library is there.
#define TV_XLSX_FORWARD(name)                                                                                          \
    template <class... Args> inline auto name(Args&&... args) { return Lib()->name(std::forward<Args>(args)...); }
TV_XLSX_FORWARD(workbook_add_format) TV_XLSX_FORWARD(workbook_add_worksheet) TV_XLSX_FORWARD(workbook_close)
TV_XLSX_FORWARD(format_set_bold) TV_XLSX_FORWARD(format_set_italic)
TV_XLSX_FORWARD(format_set_text_wrap) TV_XLSX_FORWARD(format_set_font_size) TV_XLSX_FORWARD(format_set_font_name)
TV_XLSX_FORWARD(format_set_font_color) TV_XLSX_FORWARD(format_set_pattern) TV_XLSX_FORWARD(format_set_bg_color)
TV_XLSX_FORWARD(format_set_top) TV_XLSX_FORWARD(format_set_bottom) TV_XLSX_FORWARD(format_set_left)
TV_XLSX_FORWARD(format_set_right) TV_XLSX_FORWARD(format_set_align) TV_XLSX_FORWARD(format_set_num_format)
TV_XLSX_FORWARD(worksheet_set_column) TV_XLSX_FORWARD(worksheet_set_header) TV_XLSX_FORWARD(worksheet_print_area)
TV_XLSX_FORWARD(worksheet_set_landscape) TV_XLSX_FORWARD(worksheet_activate) TV_XLSX_FORWARD(worksheet_set_row)
TV_XLSX_FORWARD(worksheet_write_number) TV_XLSX_FORWARD(worksheet_write_blank) TV_XLSX_FORWARD(worksheet_write_string)
TV_XLSX_FORWARD(worksheet_write_formula_num) TV_XLSX_FORWARD(worksheet_write_formula)
#undef TV_XLSX_FORWARD
#undef TV_XLSX_CALLS

} // namespace lazyxlsx
