#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/reactive/stream.h"
#include "runtime/reactive/subject.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "support/stream_recorder.h"

namespace mix::test {

// What the tests of the stream and of each of its operators share: virtual
// time, and a source fed by hand.
class StreamTest : public ::testing::Test {
protected:
  VirtualScheduler scheduler;
  ForwardingSubject<int> source;
};

}  // namespace mix::test
