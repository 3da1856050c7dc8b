#include "records/gallery.h"
