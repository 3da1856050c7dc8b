#pragma once

#include "base/unique_fd.h"

namespace vellomar::shell {

using base::UniqueFd;

}  // namespace vellomar::shell
