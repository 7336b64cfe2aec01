// VDI 3805 product data: any bytes are decoded as a product data file and imported into a data set's tree.
#include <string>

#include "FuzzTarget.h"
#include "VdiTestTree.h"
#include "material/vdi/VdiImport.h"

TV_FUZZ_TARGET(vdi_import)
{
    bool unicode = false;
    const std::u16string text = VdiDecodeFile(std::string(reinterpret_cast<const char*>(data), size), unicode);
    CVdiTestTree tree;
    CVdiImport import(tree);
    import.ImportText(text);
    import.Summary();
    return 0;
}
