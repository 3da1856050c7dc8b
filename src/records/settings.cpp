#include "records/settings.h"
