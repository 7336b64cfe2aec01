// A private home for the LV benchmarks' settings and side files, made once per run and removed at its end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "lv/data/LvShell.h"

inline const std::string& LvBenchHome(const char* prefix)
{
    struct Home
    {
        explicit Home(const char* name)
        {
            path = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
            if (!mkdtemp(path.data()))
                std::abort();
            setenv("TENVARO_HOME", path.c_str(), 1);
            LvPlainShell().SetProgramFolder(CString::FromUtf8(path + "/program"));
        }
        ~Home()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
        std::string path;
    };
    static const Home home(prefix);
    return home.path;
}
