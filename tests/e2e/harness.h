// Drives a real program on a real X server from outside, as a user and a window manager would.
#pragma once

#include "tests/e2e/child_process.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/image.h"
#include "tests/e2e/polling.h"
#include "tests/e2e/program.h"
#include "tests/e2e/x_server.h"
#include "tests/support/temp_dir.h"

namespace zephalin::e2e {

using testing::TempDir;

}  // namespace zephalin::e2e
