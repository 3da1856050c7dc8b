#include "records/picture.h"
