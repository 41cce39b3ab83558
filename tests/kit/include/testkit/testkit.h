#pragma once
#include "testkit/cartridge.h"
#include "testkit/context_builder.h"
#include "testkit/display_list.h"
#include "testkit/fakes.h"
#include "testkit/rdram_fixture.h"
#include "testkit/temp_dir.h"
