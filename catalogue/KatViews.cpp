#include "catalogue/zanKatalog.h"

CView* CzanKatalog::GetNavigator(CWnd*) { return nullptr; }
CView* CzanKatalog::GetEditor(CWnd*) { return nullptr; }
CView* CzanKatalog::GetList(CWnd*) { return nullptr; }
void CzanKatalog::FillNavigator() {}
