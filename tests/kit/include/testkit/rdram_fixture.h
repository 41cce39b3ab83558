#pragma once
// RDRAM fixture: one reservation per process, cleared for every test, with the TLB,
// the function map, the call overrides and the calling thread's call chain reset.
#include <gtest/gtest.h>

#include <cstdint>

#include "dedara/kit.h"

namespace testkit {

// The process's RDRAM base (reserved on first use).
uint8_t* rdram();

// Clears the writable RDRAM, the TLB, the sections and function map, call overrides,
// the registered games and this thread's resume record.
void reset_runtime_state();

class RdramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    uint8_t* rdram_ = nullptr;
};

}  // namespace testkit
