#pragma once

// Every record of Parts 1.101 to 1.105 and its readers and writers.

#include "records/gallery.h"
#include "records/picture.h"
#include "records/requests.h"
#include "records/settings.h"
#include "records/values.h"
