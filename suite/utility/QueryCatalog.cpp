#include "QueryCatalog.h"
