#pragma once

#include "commands/ahead.h"
