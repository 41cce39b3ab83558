#pragma once
// Everything a translated routine needs: the register record, RDRAM accessors, the call
// kit with its resume prologue, MIPS arithmetic helpers, routine registration and the
// bounded display-list writes.
#include "dedara/calls.h"
#include "dedara/context.h"
#include "dedara/display_list.h"
#include "dedara/mips.h"
#include "dedara/rdram.h"
#include "dedara/registry.h"
#include "dedara/resume.h"
#include "dedara/tlb.h"
