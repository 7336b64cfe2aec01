// VDI 3805 product data: any bytes are decoded as a product data file and imported into a data set's tree; the
// function texts of every product imported are then compiled.
#include <string>

#include "FuzzTarget.h"
#include "VdiTestTree.h"
#include "material/vdi/VdiAccess.h"
#include "material/vdi/VdiImport.h"

TV_FUZZ_TARGET(vdi_import)
{
    bool unicode = false;
    const std::u16string text = VdiDecodeFile(std::string(reinterpret_cast<const char*>(data), size), unicode);
    CVdiTestTree tree;
    CVdiImport import(tree);
    import.ImportText(text);
    import.Summary();
    for (VdiRec part : tree.Children(0))
        for (VdiRec r100 : tree.Children(part))
            for (VdiRec r110 : tree.Children(r100))
                VdiBuildFunctions(tree, r110);
    return 0;
}
