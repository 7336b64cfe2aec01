// All DAO classes at once (as code written against the DAO classes expects one header).
#pragma once

#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"
#include "dao/CDaoWorkspace.h"
#include "dao/DaoDefs.h"
