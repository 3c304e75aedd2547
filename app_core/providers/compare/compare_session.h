#pragma once

#include <QString>
#include <optional>

#include "app_core/providers/setup/setup.h"

namespace mix {

enum class CompareSide { a, b };

CompareSide otherSide(CompareSide side);
// "A" or "B", as the title, the menu and the bus spell a side.
QString sideName(CompareSide side);
// The side "A" or "B" names (either case), or none.
std::optional<CompareSide> sideNamed(const QString& name);

// One A/B comparison, as values only: the two mixes, the side the
// interface holds, and whether a switch stopped part-way. It decides what
// a toggle or a keep sends; the compare service sends it and reports back.
//
// A switch that stops part-way (the link went down) leaves the side as it
// was but marks it interrupted: the interface holds a mix of both, so the
// next switch neither keeps that mix as the side's own nor asks the user
// to toggle twice; it sends the rest of the side it was heading for.
class CompareSession {
public:
  // The plan for one switch: the side to send, and whether the mix on the
  // interface is first taken as the side being left (what the user changed
  // there stays that side's).
  struct Switch {
    CompareSide to;
    bool captureFirst;
  };

  // `a` is the live mix when the comparison started; `b` what it is
  // compared with, named `bName`. The interface holds A.
  CompareSession(MixerSetup a, MixerSetup b, QString bName);

  CompareSide side() const { return side_; }
  bool interrupted() const { return interrupted_; }
  const QString& bName() const { return bName_; }
  const MixerSetup& setupOf(CompareSide side) const { return side == CompareSide::a ? a_ : b_; }

  Switch toggle() const;
  // What ending on `keep` sends, or none when the interface holds it
  // already. Nothing is captured: the side left is dropped.
  std::optional<CompareSide> keep(CompareSide keep) const;

  // The mix taken from the interface as the side it holds.
  void captured(MixerSetup mix);
  // The interface now holds all of `side`.
  void arrived(CompareSide side);
  // The switch to the other side stopped part-way.
  void stopped() { interrupted_ = true; }

private:
  MixerSetup a_, b_;
  QString bName_;
  CompareSide side_ = CompareSide::a;
  bool interrupted_ = false;
};

}  // namespace mix
