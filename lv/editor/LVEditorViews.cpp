// The editor views of the program, each registered for its slot of the editor pane. A view class added to the
// LV editor gets its line here.
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVEditView.h"
#include "lv/editor/LVGridList.h"

void RegisterLVEditorViews()
{
    // Example: CLVEditorPanes::RegisterViewClass(LVPANE_EDIT, RUNTIME_CLASS(CLVEditView));
    CLVEditorPanes::RegisterViewClass(LVPANE_EDIT, RUNTIME_CLASS(CLVEditView));
    CLVEditorPanes::RegisterViewClass(LVPANE_TENDERER_EDIT, RUNTIME_CLASS(CLVEditView));
    // The edit views make their positions grid by class name: the class must be in the program.
    CLVGridList::RegisterClassName();
}
