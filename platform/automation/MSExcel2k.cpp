// Starting the spreadsheet application.
#include "automation/MSExcel2k.h"

#include "automation/Application.h"

BOOL CMSExcel2k::RunMSExcel(_Application& app)
{
    try {
        // A failure raised while creating is deleted here and the driver released, so the caller
        // only sees FALSE.
        return app.CreateDispatch(u"Excel.Application");
    } catch (COleDispatchException* e) {
        e->Delete();
        app.ReleaseDispatch();
        return FALSE;
    }
}
