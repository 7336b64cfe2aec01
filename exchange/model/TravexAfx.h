// The framework types the exchange records are built from, gathered in one place.
#pragma once

#include "afx/AfxTypes.h"
#include "afx/AfxException.h"
#include "afx/CString.h"
#include "afx/COleVariant.h"
#include "afx/COleDateTime.h"
#include "afx/CObject.h"
#include "afx/CArray.h"
#include "afx/CMap.h"
#include "afx/CArchive.h"
