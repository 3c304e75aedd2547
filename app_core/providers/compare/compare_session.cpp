#include "app_core/providers/compare/compare_session.h"

#include <utility>

namespace mix {

CompareSide otherSide(CompareSide side) { return side == CompareSide::a ? CompareSide::b : CompareSide::a; }

QString sideName(CompareSide side) { return side == CompareSide::a ? QStringLiteral("A") : QStringLiteral("B"); }

std::optional<CompareSide> sideNamed(const QString& name) {
  if (name.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0) return CompareSide::a;
  if (name.compare(QLatin1String("B"), Qt::CaseInsensitive) == 0) return CompareSide::b;
  return std::nullopt;
}

CompareSession::CompareSession(MixerSetup a, MixerSetup b, QString bName)
    : a_(std::move(a)), b_(std::move(b)), bName_(std::move(bName)) {}

// After a switch that stopped, the interface holds neither side: taking it
// as the side left would lose that side's own mix.
CompareSession::Switch CompareSession::toggle() const { return {otherSide(side_), !interrupted_}; }

std::optional<CompareSide> CompareSession::keep(CompareSide keep) const {
  if (keep == side_ && !interrupted_) return std::nullopt;
  return keep;
}

void CompareSession::captured(MixerSetup mix) {
  (side_ == CompareSide::a ? a_ : b_) = std::move(mix);
}

void CompareSession::arrived(CompareSide side) {
  side_ = side;
  interrupted_ = false;
}

}  // namespace mix
