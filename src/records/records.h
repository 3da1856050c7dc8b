#pragma once

// Every record of the studio and its readers and writers.

#include "records/gallery.h"
#include "records/picture.h"
#include "records/requests.h"
#include "records/settings.h"
#include "records/values.h"
