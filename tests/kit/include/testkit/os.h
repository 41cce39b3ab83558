#pragma once
// The OS layer's part of the test kit (link bmk_testkit_os).
#include "testkit/event_threads.h"
#include "testkit/fake_clock.h"
#include "testkit/fake_renderer.h"
#include "testkit/game_threads.h"
