// INI files of any content: sections, keys and values are read, and a write keeps the file readable.
#include <fstream>
#include <string>

#include "FuzzTarget.h"
#include "win32/Profile.h"

TV_FUZZ_TARGET(ini_file)
{
    const std::string path = fuzz::ScratchDir() + "/fuzz.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CIniFile ini(CString::FromUtf8(path));
    for (const CString& section : ini.SectionNames()) {
        for (const CString& key : ini.KeyNames(section)) {
            CString value;
            ini.GetString(section, key, value);
            ini.GetInt(section, key, 0);
        }
    }
    ini.WriteString(u"Fuzz", u"Key", u"Wert");
    CString back;
    if (!ini.GetString(u"Fuzz", u"Key", back) || back != u"Wert")
        std::abort();  // a value just written must read back
    return 0;
}
