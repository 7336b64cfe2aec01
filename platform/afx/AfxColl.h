// All collection classes: arrays, lists, maps and their typed pointer faces.
#pragma once

#include "afx/CArray.h"
#include "afx/CList.h"
#include "afx/CMap.h"
#include "afx/CTypedPtr.h"
