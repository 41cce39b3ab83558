// The RSP graphics state the renderer state owns lives with the RSP emulation.
#pragma once

#include "prism/rsp/rsp_state.h"
