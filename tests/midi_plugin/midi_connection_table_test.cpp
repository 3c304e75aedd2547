/*
 * Runs scripted sequences of operations against a MidiConnectionTable and checks both of its
 * lookups after every step. A case is a list of steps; the one parameterized test applies them in
 * order to a table of its own, then compares find for the step's key, and sole, with what the step
 * expects. State carries over from step to step within a case, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "plugins/device_link/system/common/midi_connection_table.h"

namespace mix {
namespace {

MidiConnectionRef cell(std::uint32_t value) { return std::make_shared<const std::uint32_t>(value); }

// One step on the table, then what the lookups answer. `found` is the cell
// value find(key) gives, -1 for a null reference, nullopt for none.
struct Step {
  enum class Op { connect, connectNull, disconnect, clear } op;
  // Also the key looked up after the step, even for clear, which takes no key itself.
  MidiConnectionTable::Key key = 0;
  std::uint32_t value = 0;
  bool disconnected = false;  // what disconnect answers
  std::optional<long> found;
  std::optional<std::uint32_t> sole;
};

// Folds the two kinds of absence into one comparable value. The cells in these cases hold small
// positive numbers, so -1 can't be mistaken for one.
std::optional<long> valueOf(const std::optional<MidiConnectionRef>& found) {
  if (!found) return std::nullopt;
  return *found ? static_cast<long>(**found) : -1;
}

struct TableCase {
  std::string name;
  std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of its bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class MidiConnectionTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(MidiConnectionTableTest, AnswersEachLookupAfterEachStep) {
  using Op = Step::Op;
  MidiConnectionTable table;
  EXPECT_FALSE(table.find(1));
  EXPECT_EQ(table.sole(), nullptr);
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    switch (step.op) {
      case Op::connect: table.connect(step.key, cell(step.value)); break;
      case Op::connectNull: table.connect(step.key, nullptr); break;
      case Op::disconnect: EXPECT_EQ(table.disconnect(step.key), step.disconnected); break;
      case Op::clear: table.clear(); break;
    }
    EXPECT_EQ(valueOf(table.find(step.key)), step.found);
    auto sole = table.sole();
    // A null answer has several causes: no source, more than one, or a single source whose
    // reference is null.
    EXPECT_EQ(sole ? std::optional(*sole) : std::nullopt, step.sole);
  }
}

using Op = Step::Op;

// The values in a step run op, key, value, disconnected, found, sole. In the sole-cell case,
// connecting 1 gives 10, adding 2 gives none, and dropping 1 leaves 20; the null connection of 3
// then ends that again, since it counts as a source.
INSTANTIATE_TEST_SUITE_P(
    Cases, MidiConnectionTableTest,
    ::testing::Values(
        TableCase{"AReconnectReplacesTheCell",
                  {{Op::connect, 1, 10, false, 10, 10}, {Op::connect, 1, 11, false, 11, 11}}},
        TableCase{"ADisconnectAnswersWhetherTheSourceWasConnected",
                  {{Op::connect, 1, 10, false, 10, 10},
                   {Op::disconnect, 1, 0, true, std::nullopt, std::nullopt},
                   {Op::disconnect, 1, 0, false, std::nullopt, std::nullopt},
                   {Op::disconnect, 2, 0, false, std::nullopt, std::nullopt}}},
        // Found, unlike a source never connected: its data is still its own.
        TableCase{"ASourceConnectedWithANullReferenceIsConnected",
                  {{Op::connectNull, 1, 0, false, -1, std::nullopt},
                   {Op::disconnect, 1, 0, true, std::nullopt, std::nullopt}}},
        TableCase{"TheSoleCellOnlyWhileExactlyOneSourceIsConnected",
                  {{Op::connect, 1, 10, false, 10, 10},
                   {Op::connect, 2, 20, false, 20, std::nullopt},
                   {Op::disconnect, 1, 0, true, std::nullopt, 20},
                   {Op::connectNull, 3, 0, false, -1, std::nullopt}}},
        TableCase{"AClearLeavesNothing",
                  {{Op::connect, 1, 10, false, 10, 10},
                   {Op::connect, 2, 20, false, 20, std::nullopt},
                   {Op::clear, 1, 0, false, std::nullopt, std::nullopt},
                   {Op::disconnect, 2, 0, false, std::nullopt, std::nullopt}}}),
    [](const auto& instance) { return instance.param.name; });

}  // namespace
}  // namespace mix
