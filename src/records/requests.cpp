#include "records/requests.h"
