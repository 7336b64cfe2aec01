// The wait cursor as an override cursor of the application.
#include "afxui/CWaitCursor.h"

#include <QApplication>
#include <QCursor>

CWaitCursor::CWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
CWaitCursor::~CWaitCursor() { QApplication::restoreOverrideCursor(); }
void CWaitCursor::Restore() { QApplication::changeOverrideCursor(QCursor(Qt::WaitCursor)); }
